// The quick links' icons: their format told from the data, and fetched through the provider
// without loading the image-format plugins a PNG does not need.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QQuickItem>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdlib>

#include "app/shell/components/link_icon_provider.h"
#include "qml_scene.h"
#include "test_support/task_runner.h"

namespace vosk::test {
namespace {

QByteArray pngOf(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A loopback server answering every request with `body` (status 200) or a 404.
class IconServer {
 public:
  explicit IconServer(QByteArray body, int status = 200) : body_(std::move(body)), status_(status) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          if (!socket->readAll().contains("\r\n\r\n")) return;
          ++requests;
          socket->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Type: image/png\r\nContent-Length: " +
                        QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/s2/favicons?domain=example.com&sz=64").arg(server_.serverPort()); }
  int requests = 0;

 private:
  QTcpServer server_;
  QByteArray body_;
  int status_;
};

// A 32 px PNG as a favicon service sends it, made without an image writer (writing one looks
// through the image-format plugins).
QByteArray fixedPng() {
  return QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAU0lEQVR42u3XwQkAIAxD0U7j0A7gmnrzooJCaQr+QM95x8bskNJq9zy7iXfpEyaqfIuILl8QfwNU5RMBAAAAAAAAAAAAQA7gK04BkE+zFONUNc8HvXUOcH80HooAAAAASUVORK5CYII=");
}

bool imageFormatPluginLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// An Image showing `source`; its status once it is no longer loading.
struct ShownIcon {
  QmlScene scene{QSize(100, 100)};
  QQuickItem* image = nullptr;
  bool load(const QString& source) {
    QQuickItem* root = scene.load(QByteArrayLiteral("import QtQuick\nItem { Image { objectName: \"icon\"; asynchronous: true; source: \"") +
                                  source.toUtf8() + "\" } }");
    if (!root) return false;
    image = QmlScene::findByProperty(root, "objectName", QStringLiteral("icon"));
    return image && detail::spinUntil([this] { return image->property("status").toInt() != 2; }, 10000);
  }
  int status() const { return image->property("status").toInt(); }  // 1 ready, 3 error
};

TEST(LinkIconProvider, NamesTheFormatFromTheDataSignature) {
  const struct {
    QByteArray data;
    QByteArray format;
  } cases[] = {
      {pngOf(QSize(4, 4), Qt::red), "png"},
      {QByteArray("\xFF\xD8\xFF\xE0", 4) + "JFIF", "jpeg"},
      {"GIF89a\x01\x00", "gif"},
      {QByteArray("\0\0\1\0\1\0", 6), "ico"},
      {"BM\x46\x00", "bmp"},
      {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
      {"  <svg xmlns=\"http://www.w3.org/2000/svg\"/>", "svg"},
      {"<?xml version=\"1.0\"?>\n<svg/>", "svg"},
      {"<?xml version=\"1.0\"?>\n<html/>", ""},
      {"<!DOCTYPE html><html>", ""},
      {"", ""},
      {QByteArray("\x89PN", 3), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkIconProvider::formatOf(c.data), c.format) << c.data.toHex().toStdString();
}

TEST(LinkIconProvider, DecodesAndScalesDownOnlyWhatFitsTheRequest) {
  QString error;
  EXPECT_EQ(LinkIconProvider::decode(pngOf(QSize(64, 32), Qt::blue), QSize(), &error).size(), QSize(64, 32));
  EXPECT_EQ(LinkIconProvider::decode(pngOf(QSize(64, 32), Qt::blue), QSize(32, 32), &error).size(), QSize(32, 16));
  EXPECT_EQ(LinkIconProvider::decode(pngOf(QSize(16, 16), Qt::blue), QSize(32, 32), &error).size(), QSize(16, 16));
  EXPECT_TRUE(error.isEmpty());
  // A page of HTML where an icon was expected (a portal, a service's error page) is no image.
  EXPECT_TRUE(LinkIconProvider::decode("<html><body>Sign in</body></html>", QSize(), &error).isNull());
  EXPECT_FALSE(error.isEmpty());
}

TEST(LinkIconProvider, TheIdCarriesTheWholeAddress) {
  const QString url = QStringLiteral("https://icons.example/s2/favicons?domain=b%C3%BCcher.example&sz=64#x");
  EXPECT_EQ(LinkIconProvider::urlOf(LinkIconProvider::idFor(url)).toString(QUrl::FullyEncoded), url);
}

// Through an Image, as the home tab shows it: the icon arrives, a failed fetch or an address
// that is not http(s) ends in an error (the tile shows the letter instead).
TEST(LinkIconProvider, AnImageShowsTheFetchedIconOrFails) {
  IconServer good(pngOf(QSize(32, 32), Qt::green));
  IconServer missing("not found", 404);
  IconServer html("<html>portal</html>");
  const struct {
    const char* name;
    QString url;
    int status;
  } cases[] = {{"icon", good.url(), 1}, {"404", missing.url(), 3}, {"not an image", html.url(), 3},
               {"not http", QStringLiteral("file:///etc/passwd"), 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShownIcon icon;
    ASSERT_TRUE(icon.load(QStringLiteral("image://linkicon/") + LinkIconProvider::idFor(c.url))) << icon.scene.errors().toStdString();
    EXPECT_EQ(icon.status(), c.status);
    if (c.status == 1) EXPECT_EQ(icon.image->property("implicitWidth").toInt(), 32);
  }
  EXPECT_EQ(good.requests, 1);
}

#if defined(Q_OS_LINUX)
// The reason for the provider: the same PNG given to an Image by its address loads every
// image-format plugin; through the provider none. Each case runs in a fresh process, since a
// loaded plugin stays loaded.
TEST(LinkIconProvider, APngIconLoadsNoImageFormatPlugin) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        IconServer server(fixedPng());
        ShownIcon icon;
        const bool shown = icon.load(QStringLiteral("image://linkicon/") + LinkIconProvider::idFor(server.url())) && icon.status() == 1;
        std::exit(shown && !imageFormatPluginLoaded() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (QImageWriter::supportedImageFormats().contains("gif") || QImageWriter::supportedImageFormats().contains("jpeg")) {
    EXPECT_EXIT(
        {
          IconServer server(fixedPng());
          ShownIcon icon;
          const bool shown = icon.load(server.url()) && icon.status() == 1;
          std::exit(shown && imageFormatPluginLoaded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}
#endif

}  // namespace
}  // namespace vosk::test
