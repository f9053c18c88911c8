#pragma once
// The client side of the WebSocket wire format (RFC 6455), free of sockets so that it can be fed
// arbitrary bytes: the opening request and the check of the server's reply, frames as a client
// writes them, and a reader that turns the server's bytes, split anywhere, into whole messages
// and control frames, failing on anything a server may not send.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

class QUrl;

namespace vosk::websocket {

enum class Opcode : quint8 { continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xA };

// Status codes this client sends in its close frames.
enum CloseCode : quint16 {
  kCloseNormal = 1000,
  kCloseProtocolError = 1002,
  kCloseInvalidData = 1007,
  kCloseTooBig = 1009,
};

inline constexpr int kMaxControlPayload = 125;

// One frame's bytes. A client masks every frame it sends (with a fresh key from the secure
// random generator when none is given); a server never does.
QByteArray encodeFrame(Opcode opcode, QByteArrayView payload, bool fin, std::optional<std::array<char, 4>> maskKey);
QByteArray encodeClientFrame(Opcode opcode, QByteArrayView payload);
// A close frame's payload: the code in network order and the reason; none without a code.
QByteArray closePayload(std::optional<quint16> code, QByteArrayView reason = {});

// A fresh Sec-WebSocket-Key: 16 random bytes in base64.
QByteArray newKey();
// The Sec-WebSocket-Accept the server must answer a key with.
QByteArray acceptFor(QByteArrayView key);
// The opening GET of ws://host[:port]/path[?query].
QByteArray openingRequest(const QUrl& url, QByteArrayView key);
// Checks the server's reply head (its status line and headers, up to the blank line): empty
// when it accepts the key, or why the connection fails.
QString checkOpeningReply(QByteArrayView head, QByteArrayView key);

// What the reader hands on: a whole message (fragments joined) or one control frame.
struct Incoming {
  Opcode opcode = Opcode::text;  // text, binary, close, ping or pong
  QByteArray payload;            // close: the reason only
  std::optional<quint16> closeCode;
};

class FrameReader {
 public:
  explicit FrameReader(qint64 maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

  void append(QByteArrayView bytes);
  // The next complete message or control frame; none while more bytes are needed or once the
  // stream failed. A failure is final: failCode() is the close code to send, failReason() why.
  std::optional<Incoming> next();
  bool failed() const { return failCode_ != 0; }
  quint16 failCode() const { return failCode_; }
  const QString& failReason() const { return failReason_; }

 private:
  std::nullopt_t fail(quint16 code, const QString& reason);

  qint64 maxMessageBytes_;
  QByteArray buffer_;
  qsizetype pos_ = 0;
  bool inMessage_ = false;
  Opcode messageOpcode_ = Opcode::text;
  QByteArray message_;
  quint16 failCode_ = 0;
  QString failReason_;
};

}  // namespace vosk::websocket
