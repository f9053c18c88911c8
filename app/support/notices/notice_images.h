#pragma once
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QSslConfiguration>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace vosk {

// The remote images of notice bodies: fetched once per run, only over https (a redirect to a
// less safe address is refused), at most kMaxBytes each, decoded only up to kMaxPixels and
// kept scaled to at most kMaxKeptWidth. The body's text layout loads them from here through
// the image provider "notice" (image://notice/<n>). Failures are final for the run: the body
// goes on without the image.
class NoticeImages : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
  static constexpr qint64 kMaxPixels = 4096LL * 4096LL;
  static constexpr int kMaxKeptWidth = 1600;
  static constexpr int kTimeoutMs = 20'000;
  static constexpr int kMaxEntries = 64;
  static constexpr const char* kProviderId = "notice";

  static NoticeImages& instance();

  // The size of an image that has arrived; none while it is loading, after a failure, or before
  // it was asked for.
  std::optional<QSize> size(const QString& url) const;
  // The address the text layout loads an arrived image from.
  QString source(const QString& url) const;
  // For the image provider (any thread): the image behind a source's id.
  QImage imageById(const QString& id) const;
  // Starts fetching unless the image is known (arrived, loading or failed).
  void request(const QString& url);
  bool failed(const QString& url) const;

  // Tests: the TLS configuration of the fetches (default: the system's), and a fresh cache.
  void setSslConfiguration(const QSslConfiguration& config);
  void clear();
  // Tests: an image as if it had arrived from `url`.
  void insertForTest(const QString& url, const QImage& image);

 signals:
  void arrived(const QString& url);
  void failedUrl(const QString& url);

 private:
  explicit NoticeImages(QObject* parent = nullptr);
  enum class State { loading, ready, failed };
  struct Entry {
    int id = 0;
    State state = State::loading;
    QImage image;
  };
  void finish(QNetworkReply* reply, const QString& url);
  void fail(const QString& url);
  void evictIfFull();

  QNetworkAccessManager* network_;
  std::optional<QSslConfiguration> ssl_;
  mutable QMutex mutex_;
  QHash<QString, Entry> entries_;
  QList<QString> order_;  // oldest first, for eviction
  int nextId_ = 1;
};

}  // namespace vosk
