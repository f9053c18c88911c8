// The pictures of notice bodies: fetched only over https (here from a TLS server on loopback),
// refused beyond their size cap or when they are no picture, and served to the text layout
// by the image provider once they have arrived.
#include "app/service/tests/local_http_server.h"
#include "app/service/tests/tls_fixture.h"
#include "app/support/notices/notice_image_provider.h"
#include "app/support/notices/notice_images.h"
#include "test_support/task_runner.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

// The buffer writes straight into the returned byte array. PNG is lossless, so a test can compare
// a pixel with plain red after encoding, transfer and decoding.
QByteArray png(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class NoticePictures : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: the TLS front takes the certificate and the
  // backend's port, so both have to stand before it.
  SelfSigned identity = SelfSigned::make();
  LocalHttpServer backend;
  TlsFront front{identity, backend.port()};
  NoticeImages& images = NoticeImages::instance();

  // The picture store is one instance for the whole process. It is emptied before and after each
  // test, and its TLS settings, which here accept the self-signed certificate, go back to the
  // default in TearDown.
  void SetUp() override {
    images.clear();
    images.setSslConfiguration(trusting(identity.certificate));
    backend.handler = [](const SeenRequest& r) {
      CannedReply reply;
      reply.contentType = "image/png";
      if (r.target.startsWith("/small.png")) reply.body = png(QSize(800, 200));
      else if (r.target.startsWith("/wide.png")) reply.body = png(QSize(3200, 400));
      else if (r.target.startsWith("/huge.png")) reply.body = QByteArray(NoticeImages::kMaxBytes + 1, 'x');
      else if (r.target.startsWith("/text")) reply.body = "<html>not a picture</html>";
      else reply.status = 404;
      return reply;
    };
  }
  void TearDown() override {
    images.clear();
    images.setSslConfiguration(QSslConfiguration::defaultConfiguration());
  }
  QString url(const char* path) const { return front.baseUrl() + QLatin1String(path); }
  // True as soon as the picture has a size or has failed, so callers still have to check which of
  // the two happened. False means neither came within 10 s.
  bool settled(const QString& u) {
    return detail::spinUntil([&] { return images.size(u).has_value() || images.failed(u); }, 10'000);
  }
};

TEST_F(NoticePictures, ArriveOverHttpsAndReachTheTextLayout) {
  QSignalSpy arrived(&images, &NoticeImages::arrived);
  const QString small = url("/small.png");
  images.request(small);
  images.request(small);  // asked twice, fetched once
  ASSERT_TRUE(settled(small));
  EXPECT_EQ(images.size(small), QSize(800, 200));
  EXPECT_EQ(arrived.count(), 1);
  EXPECT_EQ(backend.requests().size(), 1);
  const QString source = images.source(small);
  ASSERT_TRUE(source.startsWith(QLatin1String("image://notice/")));
  NoticeImageProvider provider;
  QSize size;
  // The provider is asked with the id alone, so the scheme and host part of the source is cut off
  // first.
  const QImage served = provider.requestImage(source.mid(QStringLiteral("image://notice/").size()), &size, QSize());
  EXPECT_EQ(size, QSize(800, 200));
  EXPECT_EQ(served.pixelColor(10, 10), QColor(Qt::red));

  // A wide picture is kept at most 1600 px wide.
  const QString wide = url("/wide.png");
  images.request(wide);
  ASSERT_TRUE(settled(wide));
  // Both sides shrink by the same factor: 3200x400 is halved to 1600x200.
  EXPECT_EQ(images.size(wide), QSize(1600, 200));
}

TEST_F(NoticePictures, RefusedBeyondTheCapNotPicturesOrNotHttps) {
  // The huge body is one byte longer than the cap and so tests the limit itself; the text arrives
  // labelled image/png, so its label alone must not make it a picture.
  for (const QString& u : {url("/huge.png"), url("/text"), url("/missing.png")}) {
    images.request(u);
    ASSERT_TRUE(settled(u)) << u.toStdString();
    EXPECT_TRUE(images.failed(u)) << u.toStdString();
  }
  const qsizetype asked = backend.requests().size();
  for (const QString& u : {QStringLiteral("http://127.0.0.1:9/p.png"), QStringLiteral("data:image/png;base64,AAAA"),
                           QStringLiteral("file:///etc/passwd")}) {
    // No waiting here: an address that is not https has to count as failed by the time request()
    // returns.
    images.request(u);
    EXPECT_TRUE(images.failed(u)) << u.toStdString();
  }
  EXPECT_EQ(backend.requests().size(), asked) << "nothing but https is fetched";
}

}  // namespace
