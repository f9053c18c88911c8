#pragma once
// The provider stand-in's time server: answers SNTP requests on a loopback UDP port with the
// server clock's time plus a chosen skew, so that the client's clock check can be driven to
// "in tolerance" and "skewed" without reaching a real time server.
#include "app/foundation/clock.h"

#include <QHostAddress>
#include <QObject>

class QUdpSocket;

namespace vosk::sim {

class NtpResponder : public QObject {
  Q_OBJECT
 public:
  explicit NtpResponder(QObject* parent = nullptr);
  ~NtpResponder() override;

  // Loopback only: any other address is refused.
  bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
  void close();
  quint16 port() const;
  // "127.0.0.1:PORT", the form the client's "ntp.servers" setting takes.
  QString serverAddress() const;

  // How far the reported time is ahead of the clock (negative: behind).
  void setSkewMs(qint64 skewMs) { skewMs_ = skewMs; }
  // While set, requests are read and dropped (a server that does not answer).
  void setSilent(bool silent) { silent_ = silent; }
  // Time source (default: Clock::instance()).
  void setClock(vosk::Clock* clock) { clock_ = clock; }

  int requestCount() const { return requests_; }

  // Adds "ntp.servers": [serverAddress()] to the client settings file, keeping its other keys.
  bool writeSettingsFile(const QString& path, QString* error = nullptr) const;

  // The reply to one request datagram at server time nowMs; empty when it is not a client request.
  static QByteArray answer(const QByteArray& request, qint64 nowMs);

 private:
  void onReadyRead();

  QUdpSocket* socket_;
  vosk::Clock* clock_ = nullptr;
  qint64 skewMs_ = 0;
  bool silent_ = false;
  int requests_ = 0;
};

}  // namespace vosk::sim
