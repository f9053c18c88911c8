#pragma once
// A download endpoint on one loopback address for the probe and optimizer tests: answers every
// GET with a body of `bytes` bytes (200), or accepts and stays silent, or ends the body early.
// Served from Qt's event loop, so the test must spin it while a client downloads.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace vosk::test {

class LoopbackDownload : public QObject {
 public:
  enum class Mode { full, silent, shortBody, partThenSilent };

  explicit LoopbackDownload(qint64 bytes = 2'000'000, Mode mode = Mode::full,
                            const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0)
      : bytes_(bytes), mode_(mode) {
    listening_ = server_.listen(address, port);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, s, [this, s] { onRequest(s); });
      }
    });
  }

  bool listening() const { return listening_; }
  quint16 port() const { return server_.serverPort(); }
  int requests() const { return requests_; }
  QString lastRequest() const { return lastRequest_; }
  QString url(const QString& path = QStringLiteral("/down")) const {
    return QStringLiteral("http://%1:%2%3").arg(server_.serverAddress().toString()).arg(port()).arg(path);
  }

 private:
  void onRequest(QTcpSocket* s) {
    buffer_ += s->readAll();
    if (!buffer_.contains("\r\n\r\n")) return;
    ++requests_;
    lastRequest_ = QString::fromLatin1(buffer_);
    buffer_.clear();
    if (mode_ == Mode::silent) return;
    const qint64 sent = mode_ == Mode::full ? bytes_ : bytes_ / 2;
    s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bytes_) + "\r\nConnection: close\r\n\r\n");
    const QByteArray chunk(64 * 1024, 'x');
    for (qint64 left = sent; left > 0; left -= chunk.size()) s->write(chunk.left(int(std::min<qint64>(left, chunk.size()))));
    if (mode_ != Mode::partThenSilent) s->disconnectFromHost();
  }

  QTcpServer server_;
  qint64 bytes_;
  Mode mode_;
  bool listening_ = false;
  int requests_ = 0;
  QByteArray buffer_;
  QString lastRequest_;
};

}  // namespace vosk::test
