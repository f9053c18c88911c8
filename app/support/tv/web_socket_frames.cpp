/*
 * Builds and checks the bytes of a client's WebSocket connection. newKey() makes the key that
 * openingRequest() sends, and checkOpeningReply() hashes the same key to test the answer, so the
 * caller has to keep it between the two. Outgoing frames go through encodeClientFrame(), which
 * adds the mask. Incoming bytes go into FrameReader::append(), and next() is called until it
 * returns nothing; the reader keeps the unread bytes and the half-built message between calls. The
 * first violation sets a close code that stops the reader for good, so a new connection needs a
 * new reader.
 */
#include "app/support/tv/web_socket_frames.h"

#include "app/foundation/checked_json.h"
#include "app/foundation/crypto.h"

#include <QCryptographicHash>
#include <QList>
#include <QUrl>
#include <QtEndian>

namespace vosk::websocket {
namespace {

constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool isControl(quint8 opcode) { return opcode & 0x8; }

bool isKnownOpcode(quint8 opcode) {
  switch (opcode) {
    case 0x0: case 0x1: case 0x2: case 0x8: case 0x9: case 0xA: return true;
    default: return false;
  }
}

// Codes a peer may put on the wire (1005, 1006 and 1015 only ever stand for a missing code).
bool isSendableCloseCode(quint16 code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

bool hasToken(QByteArrayView list, QByteArrayView token) {
  // Whole items are compared, so "keep-alive, Upgrade" has the token "upgrade" and "upgraded" does
  // not.
  for (const QByteArray& item : list.toByteArray().split(','))
    if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

QByteArray encodeFrame(Opcode opcode, QByteArrayView payload, bool fin, std::optional<std::array<char, 4>> maskKey) {
  QByteArray frame;
  const qsizetype length = payload.size();
  // 14 is the longest header: 2 fixed bytes, 8 of extended length and 4 of mask key.
  frame.reserve(length + 14);
  frame.append(char((fin ? 0x80 : 0x00) | quint8(opcode)));
  const quint8 maskBit = maskKey ? 0x80 : 0x00;
  // The shortest length form that fits is used: 125 fits the second byte itself, 200 becomes 126
  // and then 00 C8, and 70000 becomes 127 and then eight bytes ending in 01 11 70.
  if (length <= 125) {
    frame.append(char(maskBit | quint8(length)));
  } else if (length <= 0xFFFF) {
    frame.append(char(maskBit | 126));
    char extended[2];
    qToBigEndian<quint16>(quint16(length), extended);
    frame.append(extended, 2);
  } else {
    frame.append(char(maskBit | 127));
    char extended[8];
    qToBigEndian<quint64>(quint64(length), extended);
    frame.append(extended, 8);
  }
  if (!maskKey) {
    frame.append(payload);
    return frame;
  }
  frame.append(maskKey->data(), 4);
  const qsizetype start = frame.size();
  frame.append(payload);
  // The four key bytes repeat over the payload, so byte 5 is XORed with key byte 1. The key itself
  // stays readable in front, as the server needs it to undo the mask.
  for (qsizetype i = 0; i < length; ++i) frame[start + i] = char(frame[start + i] ^ (*maskKey)[size_t(i % 4)]);
  return frame;
}

QByteArray encodeClientFrame(Opcode opcode, QByteArrayView payload) {
  // The key must be unpredictable to the network, so that nothing in between can make the
  // masked bytes spell what it likes.
  const QByteArray random = crypto::randomBytes(4);
  std::array<char, 4> key{random[0], random[1], random[2], random[3]};
  return encodeFrame(opcode, payload, true, key);
}

QByteArray closePayload(std::optional<quint16> code, QByteArrayView reason) {
  if (!code) return {};
  char bytes[2];
  qToBigEndian<quint16>(*code, bytes);
  QByteArray payload(bytes, 2);
  // Two of the 125 bytes a control frame may carry are taken by the code, so a longer reason is
  // cut to 123.
  payload.append(reason.first(std::min<qsizetype>(reason.size(), kMaxControlPayload - 2)));
  return payload;
}

QByteArray newKey() { return crypto::base64Encode(crypto::randomBytes(16)); }

QByteArray acceptFor(QByteArrayView key) {
  QByteArray input(key.data(), key.size());
  // The key is hashed as the base64 text that was sent, not as the 16 bytes behind it.
  input.append(kAcceptGuid);
  return QCryptographicHash::hash(input, QCryptographicHash::Sha1).toBase64();
}

QByteArray openingRequest(const QUrl& url, QByteArrayView key) {
  // Built from host and port alone, so a user name or password in the URL stays out of the Host
  // header, and QUrl puts the brackets around an IPv6 address.
  QUrl authority;
  authority.setHost(url.host());
  if (url.port() >= 0) authority.setPort(url.port());
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  QByteArray request = "GET " + target + " HTTP/1.1\r\n";
  request += "Host: " + authority.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
  request += "Upgrade: websocket\r\n";
  request += "Connection: Upgrade\r\n";
  request += "Sec-WebSocket-Key: " + QByteArray(key.data(), key.size()) + "\r\n";
  request += "Sec-WebSocket-Version: 13\r\n\r\n";
  return request;
}

QString checkOpeningReply(QByteArrayView head, QByteArrayView key) {
  QList<QByteArray> lines = head.toByteArray().split('\n');
  for (QByteArray& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  const QList<QByteArray> status = lines.value(0).split(' ');
  if (status.size() < 2 || !status[0].startsWith("HTTP/1.")) return QStringLiteral("not an HTTP reply");
  if (status[1] != "101")
    return QStringLiteral("the server refused the upgrade (HTTP %1)").arg(QString::fromLatin1(status[1].left(3)));

  QByteArray upgrade, connection, accept, extensions, protocol;
  bool repeatedAccept = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // A line without a colon, or with no name before it, is skipped rather than refused.
    if (colon <= 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed().toLower();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    // Repeated headers read as one comma-separated list.
    auto add = [&](QByteArray& into) { into = into.isEmpty() ? value : into + ',' + value; };
    if (name == "upgrade") add(upgrade);
    else if (name == "connection") add(connection);
    else if (name == "sec-websocket-accept") {
      // A second value is refused even when it equals the first.
      repeatedAccept = !accept.isEmpty();
      add(accept);
    } else if (name == "sec-websocket-extensions") add(extensions);
    else if (name == "sec-websocket-protocol") add(protocol);
  }
  if (upgrade.compare("websocket", Qt::CaseInsensitive) != 0) return QStringLiteral("the reply does not upgrade to websocket");
  if (!hasToken(connection, "upgrade")) return QStringLiteral("the reply's Connection header does not name Upgrade");
  if (accept.isEmpty()) return QStringLiteral("the reply has no Sec-WebSocket-Accept");
  if (repeatedAccept || !crypto::constantTimeEquals(accept, acceptFor(key)))
    return QStringLiteral("the reply's Sec-WebSocket-Accept does not match the key");
  // Nothing was offered, so nothing may be agreed.
  if (!extensions.isEmpty()) return QStringLiteral("the reply agrees to an extension that was not offered");
  if (!protocol.isEmpty()) return QStringLiteral("the reply agrees to a subprotocol that was not offered");
  return {};
}

void FrameReader::append(QByteArrayView bytes) {
  if (failed()) return;
  // What was read is dropped from the front only now and then, not on every frame.
  if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
    // At least half of the buffer has been read here, so no more bytes are kept than dropped: with
    // pos_ at 100 of 150, 50 stay.
    buffer_.remove(0, pos_);
    pos_ = 0;
  }
  buffer_.append(bytes);
}

// The code must not be 0, since failed() tests for that. Returning nullopt lets next() fail in one
// statement.
std::nullopt_t FrameReader::fail(quint16 code, const QString& reason) {
  failCode_ = code;
  failReason_ = reason;
  buffer_.clear();
  message_.clear();
  pos_ = 0;
  return std::nullopt;
}

std::optional<Incoming> FrameReader::next() {
  while (!failed()) {
    const qsizetype available = buffer_.size() - pos_;
    // pos_ moves only past a complete frame, so a header seen too early is simply parsed again on
    // the next call.
    if (available < 2) return std::nullopt;
    const auto* head = reinterpret_cast<const quint8*>(buffer_.constData() + pos_);
    const bool fin = head[0] & 0x80;
    const quint8 opcode = head[0] & 0x0F;
    const quint8 length7 = head[1] & 0x7F;
    // Everything the first two bytes can tell fails at once, before the rest arrives.
    if (head[0] & 0x70) return fail(kCloseProtocolError, QStringLiteral("reserved bits set in a frame"));
    if (!isKnownOpcode(opcode)) return fail(kCloseProtocolError, QStringLiteral("reserved opcode %1").arg(opcode));
    if (head[1] & 0x80) return fail(kCloseProtocolError, QStringLiteral("masked frame from the server"));
    if (isControl(opcode) && !fin) return fail(kCloseProtocolError, QStringLiteral("fragmented control frame"));
    if (isControl(opcode) && length7 > kMaxControlPayload)
      return fail(kCloseProtocolError, QStringLiteral("control frame longer than 125 bytes"));
    if (opcode == 0x0 && !inMessage_) return fail(kCloseProtocolError, QStringLiteral("continuation frame without a message"));
    if ((opcode == 0x1 || opcode == 0x2) && inMessage_)
      return fail(kCloseProtocolError, QStringLiteral("new message before the last one ended"));

    // 2, 4 or 10 bytes. No mask key is counted, because masked frames were refused above.
    const qsizetype headerSize = 2 + (length7 == 126 ? 2 : length7 == 127 ? 8 : 0);
    if (available < headerSize) return std::nullopt;
    quint64 length = length7;
    if (length7 == 126) length = qFromBigEndian<quint16>(head + 2);
    if (length7 == 127) length = qFromBigEndian<quint64>(head + 2);
    if (length >> 63) return fail(kCloseProtocolError, QStringLiteral("frame length with its top bit set"));
    // Checked before the payload arrives, so an oversized message is never collected. Each
    // fragment passes here, which keeps the difference from going negative: with a limit of
    // 1048576 and 1000000 bytes joined, a fragment of 48576 still fits. Together with the 125-byte
    // limit on control frames, this also keeps the casts to qsizetype below in range.
    if (!isControl(opcode) && length > quint64(maxMessageBytes_ - message_.size()))
      return fail(kCloseTooBig, QStringLiteral("message larger than %1 bytes").arg(maxMessageBytes_));
    if (quint64(available - headerSize) < length) return std::nullopt;

    const QByteArray payload = buffer_.mid(pos_ + headerSize, qsizetype(length));
    pos_ += headerSize + qsizetype(length);
    if (pos_ == buffer_.size()) {
      buffer_.clear();
      pos_ = 0;
    }

    // Control frames may come between the fragments of a message, so this branch leaves message_
    // and inMessage_ alone.
    if (isControl(opcode)) {
      Incoming control{Opcode(opcode), payload, std::nullopt};
      if (control.opcode == Opcode::close) {
        // A close payload is either empty or starts with a two-byte code, so a single byte cannot
        // be read.
        if (payload.size() == 1) return fail(kCloseProtocolError, QStringLiteral("close frame with a one-byte payload"));
        if (payload.size() >= 2) {
          const quint16 code = qFromBigEndian<quint16>(payload.constData());
          if (!isSendableCloseCode(code)) return fail(kCloseProtocolError, QStringLiteral("close code %1 is not allowed").arg(code));
          control.closeCode = code;
          control.payload = payload.mid(2);
        }
        if (!CheckedJson::isValidUtf8(control.payload)) return fail(kCloseInvalidData, QStringLiteral("close reason is not UTF-8"));
      }
      return control;
    }

    // The first frame sets the type of the whole message; its continuation frames carry opcode 0
    // and leave it as it is.
    if (opcode != 0x0) {
      messageOpcode_ = Opcode(opcode);
      inMessage_ = true;
    }
    message_.append(payload);
    // The next fragment may already be in the buffer, so the loop goes on instead of returning.
    if (!fin) continue;
    inMessage_ = false;
    Incoming message{messageOpcode_, std::move(message_), std::nullopt};
    // Empty again after the move, so the next message's size is counted from zero.
    message_ = QByteArray();
    // Checked on the joined message, because a character may be split between fragments: C3 can
    // end one and A9 begin the next.
    if (message.opcode == Opcode::text && !CheckedJson::isValidUtf8(message.payload))
      return fail(kCloseInvalidData, QStringLiteral("text message is not UTF-8"));
    return message;
  }
  return std::nullopt;
}

}  // namespace vosk::websocket
