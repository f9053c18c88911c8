#pragma once
#include "app/foundation/async_result.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAbstractSocket;

namespace vosk {

class Clock;

// One download from a candidate address, as the optimizer measures it: a raw HTTP/1.1 GET (over
// TLS for https, with the URL's host as server name) sent to the address instead of the URL's
// host; the first 2 MiB warm the connection up, the speed counts what follows. It ends at
// 20 MiB, after 3 s below 1 MiB, after 8 s, when the server closes, or when aborted; any
// failure before the request went out gives 0.
class CdnSpeedTest : public QObject {
 public:
  static constexpr qint64 kMaxHeaderBytes = 65'536;

  struct Target {
    QString host;    // for the Host header and the TLS server name
    bool tls = false;
    quint16 port = 80;
    QString path;  // path, "?" and query; "/" when empty
  };
  static std::optional<Target> parseUrl(const QString& url);

  explicit CdnSpeedTest(Clock& clock, QObject* parent = nullptr);
  ~CdnSpeedTest() override;

  // Mbps, not tripled. `cancelled` is asked once more right before the request goes out.
  QCoro::Task<double> run(QString address, QString url, std::function<bool()> cancelled);
  // Settles a running test with the speed measured so far.
  void abort();

  // Connects the socket (plain TCP) within `ms` on the clock; false on failure or time-out.
  static QCoro::Task<bool> connectWithin(QAbstractSocket* socket, QString address, quint16 port, Clock& clock, qint64 ms);

 private:
  void onData();
  double computed() const;
  void settle(double mbps);

  Clock& clock_;
  QPointer<QAbstractSocket> socket_;
  std::optional<AsyncResult<double>> result_;
  QElapsedTimer watch_;
  QByteArray header_;
  bool settled_ = false;
  bool headerDone_ = false;
  bool warmed_ = false;
  qint64 total_ = 0;
  qint64 afterWarmUp_ = 0;
  qint64 warmStartNs_ = 0;
};

}  // namespace vosk
