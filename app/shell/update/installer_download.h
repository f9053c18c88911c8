#pragma once
// One installer download over the client's HTTP stack (Qt's network access manager under our own
// phase timers): a GET written straight into an open file as the bytes arrive, with a connect
// time-out, a receive time-out that restarts with every chunk, progress when the size is known,
// and a hard stop for replies larger than announced (or than the cap when none is announced).
// Only https addresses are fetched, and redirects are followed only to https; loopback http is
// let through when the caller allows it (the tests' and the local stand-in's setting).
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <stdexcept>

class QIODevice;
class QNetworkAccessManager;

namespace vosk {

class InstallerDownload : public QObject {
  Q_OBJECT
 public:
  enum class FailureKind {
    insecureAddress,  // not https (and not allowed loopback http)
    connection,       // connect time-out, refused, reset, cut short
    timeout,          // nothing received for the receive limit
    notFound,         // 404
    status,           // another status below 500
    server,           // 500 and above
    noResponse,       // no HTTP reply at all
    tooLarge,         // more bytes than announced, or than the cap
    file,             // the file could not be written
    cancelled,
  };
  class Failure : public std::runtime_error {
   public:
    Failure(FailureKind kind, const QString& message) : std::runtime_error(message.toStdString()), kind_(kind) {}
    FailureKind kind() const { return kind_; }

   private:
    FailureKind kind_;
  };

  struct Options {
    qint64 connectMs = 30'000;
    qint64 receiveMs = 600'000;
    qint64 maxBytes = 1024LL * 1024 * 1024;  // without an announced size
    bool allowLoopbackHttp = false;
  };
  using Progress = std::function<void(qint64 received, qint64 total)>;

  explicit InstallerDownload(Options options, QObject* parent = nullptr);
  ~InstallerDownload() override;

  // Whether the address may be fetched under these options.
  static bool isAllowedAddress(const QUrl& url, bool allowLoopbackHttp);

  // Writes the body into `file` (open for writing, positioned at its start); `total` is 0 while
  // the size is unknown. Throws Failure. The bytes written so far stay in the file: the caller
  // deletes it.
  QCoro::Task<qint64> fetch(QUrl url, QIODevice* file, Progress progress);
  // Ends a running fetch with FailureKind::cancelled.
  void cancel();

 private:
  Options options_;
  QNetworkAccessManager* nam_;
  bool cancelRequested_ = false;
};

}  // namespace vosk
