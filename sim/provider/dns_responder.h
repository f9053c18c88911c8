#pragma once
// A plain DNS server on a loopback UDP port for the client's own packet code: it answers A
// queries from a small zone and, when a test asks, answers badly.
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>

class QUdpSocket;

namespace vosk::sim {

class DnsResponder : public QObject {
  Q_OBJECT
 public:
  enum class Mode {
    answer,           // the zone's A records (none: an empty answer)
    wrongId,          // the answer carries another ID
    shortPacket,      // 7 bytes
    compressionLoop,  // an answer whose name points at itself
    cnameThenA,       // a CNAME record before the A records
    silent,           // no reply at all
  };

  explicit DnsResponder(QObject* parent = nullptr);
  ~DnsResponder() override;

  bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
  quint16 port() const;
  QString server() const;  // "127.0.0.1:PORT"

  void setRecords(const QString& name, const QStringList& ips) { zone_.insert(name.toLower(), ips); }
  void setMode(Mode mode) { mode_ = mode; }
  int queryCount() const { return queries_; }

  // The reply to one query datagram (empty: none). Public for the responder's own tests.
  QByteArray reply(const QByteArray& query) const;

 private:
  void onReadyRead();
  QUdpSocket* socket_;
  QHash<QString, QStringList> zone_;
  Mode mode_ = Mode::answer;
  int queries_ = 0;
};

}  // namespace vosk::sim
