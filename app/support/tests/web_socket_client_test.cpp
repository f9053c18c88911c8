// The WebSocket client against a scripted TCP server on 127.0.0.1: the opening request and the
// checks of the reply, frames of every length form and in fragments, pings, the server's close,
// and each protocol error failing the connection with the close code it deserves. Every script
// runs delivered at once and delivered a byte at a time, so that the reply head, frame headers
// and extended lengths arrive split.
#include "app/foundation/crypto.h"
#include "app/foundation/checked_json.h"
#include "app/support/tv/web_socket_client.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

using namespace vosk;
using namespace vosk::test;
using websocket::Opcode;

namespace {

// Returns whether the condition came true, and callers assert on it, because sockets progress only
// while events run, whatever the fake clock says.
bool spin(const std::function<bool()>& done) { return detail::spinUntil(done, 10'000); }

// Takes ints so that byte values above 0x7F, such as 0xC1, can be listed without a narrowing error
// where char is signed. Each value is cut to its low eight bits.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

// Passing no mask key leaves the frame unmasked, as the protocol demands of a server. With `fin`
// false the frame opens or continues a fragmented message. The masked case has to call encodeFrame
// itself.
QByteArray serverFrame(Opcode opcode, QByteArrayView payload, bool fin = true) {
  return websocket::encodeFrame(opcode, payload, fin, std::nullopt);
}

// A code is required here, so the close cases with an empty or a one-byte payload build their
// frames by other means.
QByteArray closeFrame(quint16 code, QByteArrayView reason = {}) {
  return serverFrame(Opcode::close, websocket::closePayload(code, reason));
}

// A frame as the client sent it, unmasked. The client sends whole control frames only, always
// masked.
struct SentFrame {
  // The low four bits of the first header byte: 0x8 is a close, 0xA a pong.
  quint8 opcode;
  QByteArray payload;
  // True by default so that expected frames can leave it out. The defaulted comparison includes
  // it, so a client frame that is unmasked or not final differs from the expected one even when
  // opcode and payload agree.
  bool finalAndMasked = true;
  bool operator==(const SentFrame&) const = default;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SentFrame. Hex keeps the binary close codes readable in a failure message.
void PrintTo(const SentFrame& frame, std::ostream* os) {
  *os << "opcode " << int(frame.opcode) << " payload " << frame.payload.toHex().toStdString()
      << (frame.finalAndMasked ? "" : " (not final or not masked)");
}

// Parses the whole stream anew on each call and keeps no state, so a test can poll it while bytes
// still arrive. It reads only the 7-bit length form: 126 and 127 would count as plain lengths,
// which is enough for control frames of at most 125 bytes.
std::vector<SentFrame> readClientFrames(const QByteArray& stream) {
  std::vector<SentFrame> frames;
  qsizetype pos = 0;
  while (stream.size() - pos >= 2) {
    const quint8 b0 = quint8(stream[pos]), b1 = quint8(stream[pos + 1]);
    const bool masked = b1 & 0x80;
    const qsizetype length = b1 & 0x7F;
    // Two fixed bytes, plus the four-byte key when masked. A masked pong carrying "p1" starts 0x8A
    // 0x82, so header is 6, length is 2 and pos moves on by 8.
    const qsizetype header = masked ? 6 : 2;
    // A frame cut off at the end of the stream is left out; a later call sees it once the rest is
    // there.
    if (stream.size() - pos < header + length) break;
    QByteArray payload = stream.mid(pos + header, length);
    // Masking is an XOR with the key byte at i modulo 4, so applying it again restores the
    // payload. The key sits right after the two fixed bytes.
    if (masked)
      for (qsizetype i = 0; i < length; ++i) payload[i] = char(payload[i] ^ stream[pos + 2 + i % 4]);
    frames.push_back({quint8(b0 & 0x0F), payload, (b0 & 0x80) && masked});
    pos += header + length;
  }
  return frames;
}

// One connection at a time: records the client's bytes and writes what the script says.
class ScriptedServer {
 public:
  // Port 0 lets the system choose a free port, so several servers can run in one test. The
  // handlers capture `this`, so the object must stay where it was built.
  ScriptedServer() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      peer_.reset(server_.nextPendingConnection());
      QObject::connect(peer_.get(), &QTcpSocket::readyRead, [this] { received_ += peer_->readAll(); });
      QObject::connect(peer_.get(), &QTcpSocket::disconnected, [this] { peerClosed_ = true; });
    });
  }
  // Aborting in the body, before members are destroyed, means a disconnected signal it raises
  // still finds peerClosed_ alive.
  ~ScriptedServer() {
    if (peer_) peer_->abort();
  }

  QUrl url(const char* path = "/ws") const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path)));
  }
  bool requestArrived() const { return received_.contains("\r\n\r\n"); }
  // Call only after requestArrived(). Without the blank line indexOf gives -1, and the result
  // would be the first three bytes received.
  QByteArray request() const { return received_.left(received_.indexOf("\r\n\r\n") + 4); }
  // Lines are split at '\n', so each keeps its '\r' until trimmed() drops it. The header name, 18
  // characters with its colon, is matched in exact case; the result is empty when the header is
  // missing.
  QByteArray key() const {
    for (const QByteArray& line : request().split('\n'))
      if (line.startsWith("Sec-WebSocket-Key:")) return line.mid(18).trimmed();
    return {};
  }
  // The accept value is computed from the recorded request, so the request must have arrived
  // first. Each line in `extraHeaders` brings its own "\r\n", because the last one added here is
  // the blank line that ends the head.
  QByteArray reply(const QByteArray& extraHeaders = {}) const {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           websocket::acceptFor(key()) + "\r\n" + extraHeaders + "\r\n";
  }
  // What the client sent after its opening request.
  std::vector<SentFrame> clientFrames() const { return readClientFrames(received_.mid(request().size())); }
  bool peerClosed() const { return peerClosed_; }

  // Writes the script; with `split`, its first bytes go one write at a time with the events in
  // between, so the client reads them one by one.
  void send(const QByteArray& script, bool split) {
    qsizetype pos = 0;
    if (split) {
      for (; pos < std::min<qsizetype>(script.size(), kSplitBytes); ++pos) {
        // A client that fails on an early byte closes while the script is still going out; the
        // rest is then dropped.
        if (!peer_ || peer_->state() != QAbstractSocket::ConnectedState) return;
        peer_->write(script.mid(pos, 1));
        peer_->flush();
        pumpEvents(2);
      }
    }
    // Sends the whole script when not split, or whatever follows the bytes sent singly, in one
    // write.
    if (peer_ && pos < script.size()) {
      peer_->write(script.mid(pos));
      peer_->flush();
    }
  }
  // disconnectFromHost() first writes out what is still pending, so a script sent just before
  // reaches the client ahead of the close.
  void closePeer() { peer_->disconnectFromHost(); }

 private:
  // The plain reply head is 129 bytes, so 260 covers it and the first 131 bytes of the frames
  // behind it, more than the longest server frame header of 10 bytes. Large payloads then go out
  // in bulk, which keeps the split runs short.
  static constexpr qsizetype kSplitBytes = 260;
  QTcpServer server_;
  // The socket is also a QObject child of server_. Declared after it, this pointer is destroyed
  // first and takes the socket off the parent's list, so it is deleted once.
  std::unique_ptr<QTcpSocket> peer_;
  QByteArray received_;
  // Set whichever side closes, and never reset.
  bool peerClosed_ = false;
};

// Everything the client said, in order.
struct Recorder {
  QStringList texts;
  QList<QByteArray> binaries;
  // Counters instead of flags, so that a signal raised twice shows up as 2.
  int connected = 0, errors = 0, disconnected = 0;
  QString lastError;

  // The connections have no context object and last as long as the client, so a recorder must not
  // be copied, moved or destroyed while its client can still emit.
  explicit Recorder(WebSocketClient& client) {
    QObject::connect(&client, &WebSocketClient::connected, [this] { ++connected; });
    QObject::connect(&client, &WebSocketClient::textMessageReceived, [this](const QString& t) { texts << t; });
    QObject::connect(&client, &WebSocketClient::binaryMessageReceived, [this](const QByteArray& b) { binaries << b; });
    QObject::connect(&client, &WebSocketClient::errorOccurred, [this, &client] {
      ++errors;
      // Read inside the signal, so the text is the one in place when the error was announced.
      lastError = client.errorString();
      EXPECT_EQ(disconnected, 0) << "the error comes before the end";
    });
    QObject::connect(&client, &WebSocketClient::disconnected, [this] { ++disconnected; });
  }
};

// One client against one scripted server, on a clock of its own.
struct Session {
  // The member order matters. The clock and its scope come before the client, so they are in place
  // when it is built and outlive it; the recorder comes last because it binds to the client.
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  ScriptedServer server;
  WebSocketClient client;
  Recorder recorder{client};

  // Opens the client; true once its request arrived.
  bool open() {
    // The limit runs on the fake clock, so a slow machine can't trip it: only clock.advance()
    // brings the 5'000 closer.
    client.open(server.url(), 5'000);
    return spin([&] { return server.requestArrived(); });
  }
};

// Inheriting from Session gives each TEST_F its own client and server as plain members. Tests that
// loop over cases build a Session per case instead.
class WebSocketClientTest : public ::testing::Test, public Session {
 protected:
  // ASSERT_ macros work only in functions returning void, hence this wrapper around open(). A
  // failure leaves this helper and marks the test failed, but the calling test body carries on.
  void openAndAwaitRequest() { ASSERT_TRUE(open()); }
};

TEST_F(WebSocketClientTest, TheOpeningRequestAsksForAnUpgradeWithAFreshKey) {
  // The worked example of the protocol's own definition.
  EXPECT_EQ(websocket::acceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

  openAndAwaitRequest();
  const QList<QByteArray> lines = server.request().split('\n');
  // The '\r' is expected because the split was at '\n' alone.
  EXPECT_EQ(lines.value(0), "GET /ws HTTP/1.1\r");
  const QByteArray request = server.request();
  // The port has to be in the Host header, since it is not the default one for the scheme.
  EXPECT_TRUE(request.contains(QStringLiteral("\r\nHost: 127.0.0.1:%1\r\n").arg(server.url().port()).toLatin1())) << request.toStdString();
  EXPECT_TRUE(request.contains("\r\nUpgrade: websocket\r\n"));
  EXPECT_TRUE(request.contains("\r\nConnection: Upgrade\r\n"));
  EXPECT_TRUE(request.contains("\r\nSec-WebSocket-Version: 13\r\n"));
  const QByteArray firstKey = server.key();
  const std::optional<QByteArray> decoded = crypto::base64Decode(firstKey);
  ASSERT_TRUE(decoded.has_value()) << firstKey.toStdString();
  // The protocol asks for a 16-byte nonce in base64, so the decoded size is checked, not the text
  // length.
  EXPECT_EQ(decoded->size(), 16);

  // A second connection draws a new key.
  ScriptedServer second;
  WebSocketClient other;
  other.open(second.url(), 5'000);
  ASSERT_TRUE(spin([&] { return second.requestArrived(); }));
  EXPECT_NE(second.key(), firstKey);
}

struct FrameCase {
  const char* name;
  // Leaves out the reply head because that depends on the key, which is known only once a
  // session's request has arrived.
  std::function<QByteArray()> script;  // what follows the reply head
  QStringList texts;
  QList<QByteArray> binaries;
  std::vector<SentFrame> answers;  // what the client sends back
  // With `fails` and `ends` both false, the connection must still be open after the script.
  bool fails = false;              // errorOccurred, then the end
  bool ends = false;               // the end without an error
};

// Holds the code and no reason: the client answers the 1001 "going away" close with the bare code.
SentFrame closeAnswer(quint16 code) { return {0x8, websocket::closePayload(code)}; }

std::vector<FrameCase> frameCases() {
  // Above 65'535, so the length needs the 64-bit form.
  const QByteArray big(70'000, 'b');
  // Above 125 and within 65'535, so the length takes the 16-bit form.
  const QByteArray mid(300, 'm');
  // One such fragment fits under the cap, but two exceed it by 20 bytes, or by 19 if the cap is
  // odd, so only a running total over the fragments can catch it.
  const QByteArray over(WebSocketClient::kMaxMessageBytes / 2 + 10, 'o');
  // Expected close codes are 1002 for broken framing, 1007 for text that is not UTF-8 and 1009 for
  // a message too big. Among the raw headers, 0xC1 is a final text frame with a reserved bit set,
  // and 0x83 and 0x8B carry the undefined opcodes 3 and 0xB. Code 1005 stands for "no code
  // received" and is barred from the wire, so receiving it is an error.
  return {
      {"short text", [] { return serverFrame(Opcode::text, "hello"); }, {"hello"}, {}, {}},
      {"16-bit length", [=] { return serverFrame(Opcode::text, mid); }, {QString::fromLatin1(mid)}, {}, {}},
      {"64-bit length binary", [=] { return serverFrame(Opcode::binary, big); }, {}, {big}, {}},
      {"empty text", [] { return serverFrame(Opcode::text, ""); }, {""}, {}, {}},
      {"fragments with a ping between them",
       [] {
         // The ping must be answered without disturbing the message being assembled: "hel", "lo "
         // and "world" still join up. The extra "next" shows that the assembly buffer starts empty
         // for the following message.
         return serverFrame(Opcode::text, "hel", false) + serverFrame(Opcode::continuation, "lo ", false) +
                serverFrame(Opcode::ping, "p1") + serverFrame(Opcode::continuation, "world") +
                serverFrame(Opcode::text, "next");
       },
       {"hello world", "next"}, {}, {{0xA, "p1"}}},
      {"a character split over two fragments",
       [] { return serverFrame(Opcode::text, "\xE2\x82", false) + serverFrame(Opcode::continuation, "\xAC"); },
       {QString::fromUtf8("\xE2\x82\xAC")}, {}, {}},
      {"ping answered with a masked pong", [] { return serverFrame(Opcode::ping, "are you there"); }, {}, {},
       {{0xA, "are you there"}}},
      {"pong ignored", [] { return serverFrame(Opcode::pong, "x") + serverFrame(Opcode::text, "after"); }, {"after"}, {}, {}},
      {"close echoed", [] { return serverFrame(Opcode::text, "last") + closeFrame(1001, "going away") + serverFrame(Opcode::text, "late"); },
       {"last"}, {}, {closeAnswer(1001)}, false, true},
      {"close without a code", [] { return serverFrame(Opcode::close, ""); }, {}, {}, {{0x8, ""}}, false, true},

      {"masked frame", [] { return websocket::encodeFrame(Opcode::text, "hi", true, std::array<char, 4>{1, 2, 3, 4}); },
       {}, {}, {closeAnswer(1002)}, true},
      {"reserved bit", [] { return bytes({0xC1, 0x02, 'h', 'i'}); }, {}, {}, {closeAnswer(1002)}, true},
      {"reserved data opcode", [] { return bytes({0x83, 0x00}); }, {}, {}, {closeAnswer(1002)}, true},
      {"reserved control opcode", [] { return bytes({0x8B, 0x00}); }, {}, {}, {closeAnswer(1002)}, true},
      {"control frame over 125 bytes", [] { return serverFrame(Opcode::ping, QByteArray(126, 'p')); }, {}, {},
       {closeAnswer(1002)}, true},
      {"fragmented control frame", [] { return serverFrame(Opcode::ping, "p", false); }, {}, {}, {closeAnswer(1002)}, true},
      {"continuation without a message", [] { return serverFrame(Opcode::continuation, "x"); }, {}, {}, {closeAnswer(1002)}, true},
      {"new message inside a fragmented one",
       [] { return serverFrame(Opcode::text, "a", false) + serverFrame(Opcode::text, "b"); }, {}, {}, {closeAnswer(1002)}, true},
      {"length with its top bit set", [] { return bytes({0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 1}); }, {}, {},
       {closeAnswer(1002)}, true},
      {"close with a one-byte payload", [] { return bytes({0x88, 0x01, 0x03}); }, {}, {}, {closeAnswer(1002)}, true},
      {"close with a code never sent", [] { return closeFrame(1005); }, {}, {}, {closeAnswer(1002)}, true},
      {"invalid UTF-8", [] { return serverFrame(Opcode::text, "ok \xC3\x28"); }, {}, {}, {closeAnswer(1007)}, true},
      {"overlong UTF-8", [] { return serverFrame(Opcode::text, "\xC0\xAF"); }, {}, {}, {closeAnswer(1007)}, true},
      {"UTF-8 surrogate", [] { return serverFrame(Opcode::text, "\xED\xA0\x80"); }, {}, {}, {closeAnswer(1007)}, true},
      {"close reason not UTF-8", [] { return closeFrame(1000, "\xFF"); }, {}, {}, {closeAnswer(1007)}, true},
      // Refused on the header, before any of the payload is waited for.
      {"message over the cap",
       [] {
         // 0x82 is a final binary frame; 0x7F means unmasked with an eight-byte length to follow.
         // That length, big-endian, announces one byte more than the cap.
         QByteArray head = bytes({0x82, 0x7F});
         char length[8];
         qToBigEndian<quint64>(quint64(WebSocketClient::kMaxMessageBytes + 1), length);
         return head + QByteArray(length, 8);
       },
       {}, {}, {closeAnswer(1009)}, true},
      {"fragments adding up over the cap",
       [=] { return serverFrame(Opcode::binary, over, false) + serverFrame(Opcode::continuation, over, true); }, {}, {},
       {closeAnswer(1009)}, true},
  };
}

// The parameter is the `split` argument of ScriptedServer::send().
class WebSocketFrames : public ::testing::TestWithParam<bool> {};

TEST_P(WebSocketFrames, MessagesControlFramesAndProtocolErrors) {
  const bool split = GetParam();
  for (const FrameCase& c : frameCases()) {
    SCOPED_TRACE(c.name);
    // A fresh session per case, since a failed or closed connection and its counters can't serve
    // the next one.
    Session s;
    ASSERT_TRUE(s.open());
    // Head and frames form one script, so in the undivided run the first frame can reach the
    // client in the same read as the head.
    s.server.send(s.server.reply() + c.script(), split);

    if (c.fails || c.ends) {
      // Waits for both ends: the client's signal alone would not show that the socket was closed
      // too.
      ASSERT_TRUE(spin([&] { return s.recorder.disconnected > 0 && s.server.peerClosed(); }));
    } else {
      // Compares with >= so that a surplus message ends the wait at once and is reported by the
      // exact comparisons below, instead of running into the time limit.
      ASSERT_TRUE(spin([&] {
        return s.recorder.texts.size() >= c.texts.size() && s.recorder.binaries.size() >= c.binaries.size() &&
               s.server.clientFrames().size() >= c.answers.size();
      }));
      // One more round of events gives an unwanted extra message, answer or disconnect the chance
      // to show before the counts are checked.
      pumpEvents();
      EXPECT_TRUE(s.client.isConnected());
    }
    // Holds for failing cases too: the reply head is good in each, and the error comes only with
    // the frames.
    EXPECT_EQ(s.recorder.connected, 1);
    // An exact match also proves what must not arrive, such as the "late" text sent behind the
    // server's close.
    EXPECT_EQ(s.recorder.texts, c.texts);
    EXPECT_EQ(s.recorder.binaries, c.binaries);
    EXPECT_EQ(s.server.clientFrames(), c.answers);
    EXPECT_EQ(s.recorder.errors, c.fails ? 1 : 0) << s.recorder.lastError.toStdString();
    EXPECT_EQ(s.recorder.disconnected, (c.fails || c.ends) ? 1 : 0);
    if (c.fails) EXPECT_TRUE(s.recorder.lastError.startsWith("WebSocket protocol error: ")) << s.recorder.lastError.toStdString();
  }
}

// The suffix names each run in test output and filters; googletest accepts only letters, digits
// and underscores here.
INSTANTIATE_TEST_SUITE_P(Delivery, WebSocketFrames, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ByteByByte" : "AtOnce"; });

struct ReplyCase {
  const char* name;
  // Takes the server because a matching accept value can be computed only from the key in its
  // recorded request.
  std::function<QByteArray(const ScriptedServer&)> reply;
  const char* error;  // what errorString() contains; null when the reply is good
};

TEST(WebSocketHandshake, OnlyAReplyThatAcceptsTheKeyConnects) {
  // Only the first case connects. Header names and the upgrade tokens are matched without regard
  // to case, and "Upgrade" may be one of several items in the Connection list.
  const ReplyCase cases[] = {
      {"header names and values in any case",
       [](const ScriptedServer& s) {
         return "HTTP/1.1 101 Switching Protocols\r\nupgrade: WebSocket\r\nCONNECTION: keep-alive, Upgrade\r\n"
                "sec-websocket-accept: " + websocket::acceptFor(s.key()) + "\r\n\r\n";
       },
       nullptr},
      {"another key's accept", [](const ScriptedServer&) {
         // Well formed, but computed from a fixed key the client did not send, so a check of its
         // form alone would let it pass.
         return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                websocket::acceptFor("dGhlIHNhbXBsZSBub25jZQ==") + "\r\n\r\n";
       },
       "does not match"},
      {"no accept", [](const ScriptedServer&) {
         return QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
       },
       "no Sec-WebSocket-Accept"},
      {"accept twice", [](const ScriptedServer& s) { return s.reply("Sec-WebSocket-Accept: " + websocket::acceptFor(s.key()) + "\r\n"); },
       "does not match"},
      {"not switching", [](const ScriptedServer&) { return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); },
       "HTTP 200"},
      {"no upgrade", [](const ScriptedServer& s) {
         return "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                websocket::acceptFor(s.key()) + "\r\n\r\n";
       },
       "does not upgrade"},
      {"connection without upgrade", [](const ScriptedServer& s) {
         return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: keep-alive\r\nSec-WebSocket-Accept: " +
                websocket::acceptFor(s.key()) + "\r\n\r\n";
       },
       "Connection header"},
      {"an extension never offered", [](const ScriptedServer& s) { return s.reply("Sec-WebSocket-Extensions: permessage-deflate\r\n"); },
       "extension"},
      {"a subprotocol never offered", [](const ScriptedServer& s) { return s.reply("Sec-WebSocket-Protocol: chat\r\n"); },
       "subprotocol"},
      {"not HTTP", [](const ScriptedServer&) { return QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n"); }, "not an HTTP reply"},
      {"a head that never ends",
       [](const ScriptedServer&) {
         // Padding is added until the head is just past the limit, by at most one line. No blank
         // line follows, so the client has to give up on size and can't wait for the end.
         QByteArray head = "HTTP/1.1 101 Switching Protocols\r\n";
         while (head.size() <= WebSocketClient::kMaxReplyHeadBytes) head += "X-Padding: aaaaaaaaaaaaaaaaaaaaaaaa\r\n";
         return head;
       },
       "too long"},
  };
  for (const bool split : {false, true}) {
    for (const ReplyCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (split ? ", byte by byte" : ", at once"));
      Session s;
      ASSERT_TRUE(s.open());
      // A frame right behind the head: read only once the head was accepted.
      s.server.send(c.reply(s.server) + serverFrame(Opcode::text, "first"), split);
      if (!c.error) {
        // The text can arrive only after the upgrade, so waiting for it covers the connected
        // signal as well.
        ASSERT_TRUE(spin([&] { return !s.recorder.texts.isEmpty(); }));
        EXPECT_EQ(s.recorder.connected, 1);
        EXPECT_EQ(s.recorder.texts, QStringList{"first"});
        EXPECT_EQ(s.recorder.errors, 0);
        continue;
      }
      ASSERT_TRUE(spin([&] { return s.recorder.disconnected > 0 && s.server.peerClosed(); }));
      EXPECT_EQ(s.recorder.connected, 0);
      // The frame behind a refused head must be discarded, even if it came in the same read.
      EXPECT_TRUE(s.recorder.texts.isEmpty());
      EXPECT_EQ(s.recorder.errors, 1);
      EXPECT_EQ(s.recorder.disconnected, 1);
      EXPECT_TRUE(s.recorder.lastError.contains(QLatin1String(c.error))) << s.recorder.lastError.toStdString();
      EXPECT_TRUE(s.server.clientFrames().empty()) << "no frame goes out on a connection that never opened";
    }
  }
}

TEST_F(WebSocketClientTest, ConnectionsThatNeverOpenFail) {
  // Silence after the request: the limit on the application's clock ends it.
  openAndAwaitRequest();
  // One unit short of the limit given to open(), to pin the boundary: 4'999 must not fail and
  // 5'000 must.
  clock.advance(4'999);
  pumpEvents();
  EXPECT_EQ(recorder.errors, 0);
  clock.advance(1);
  // Checked with no wait in between, so the timeout has to be raised inside advance() itself. The
  // server learns of the close through the socket, which is why that check below does wait.
  EXPECT_EQ(recorder.errors, 1);
  EXPECT_EQ(recorder.disconnected, 1);
  EXPECT_EQ(recorder.lastError, "Connection timed out");
  ASSERT_TRUE(spin([&] { return server.peerClosed(); }));

  // The server hangs up on the request.
  WebSocketClient hungUp;
  Recorder hangUp(hungUp);
  ScriptedServer closing;
  hungUp.open(closing.url(), 5'000);
  ASSERT_TRUE(spin([&] { return closing.requestArrived(); }));
  // Ending before any reply counts as an error, unlike the same hang-up on an open connection in
  // the next test.
  closing.closePeer();
  ASSERT_TRUE(spin([&] { return hangUp.disconnected > 0; }));
  EXPECT_EQ(hangUp.errors, 1);
  EXPECT_EQ(hangUp.connected, 0);

  // Nobody listens on the port.
  quint16 freePort;
  {
    // The probe finds a port the system considers free and releases it at the end of this block,
    // so the connection attempt must come after it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    freePort = probe.serverPort();
  }
  WebSocketClient refused;
  Recorder refusal(refused);
  refused.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(freePort)), 5'000);
  ASSERT_TRUE(spin([&] { return refusal.disconnected > 0; }));
  EXPECT_EQ(refusal.errors, 1);
  EXPECT_EQ(refusal.connected, 0);
  EXPECT_FALSE(refusal.lastError.isEmpty());

  // Not a ws:// address: failed from the event loop, after the caller listens.
  WebSocketClient wrongScheme;
  Recorder wrong(wrongScheme);
  wrongScheme.open(QUrl(QStringLiteral("wss://127.0.0.1:1/ws")), 5'000);
  EXPECT_EQ(wrong.errors, 0);
  ASSERT_TRUE(spin([&] { return wrong.disconnected > 0; }));
  EXPECT_EQ(wrong.errors, 1);
  // Covers the four attempts above: timing out, being hung up on, being refused and a wrong scheme
  // each have to cancel their limit.
  EXPECT_EQ(clock.pendingTimers(), 0) << "no connection left a limit armed";
}

TEST_F(WebSocketClientTest, TheServerHangingUpEndsWithoutAnErrorAndAnAbortEndsSilently) {
  openAndAwaitRequest();
  server.send(server.reply() + serverFrame(Opcode::text, "bye"), false);
  // The TCP connection ends without a close frame. On an open connection that must give
  // disconnected and no error, and the text already sent has to be delivered first.
  server.closePeer();
  ASSERT_TRUE(spin([&] { return recorder.disconnected > 0; }));
  EXPECT_EQ(recorder.texts, QStringList{"bye"}) << "what came with the end still counts";
  EXPECT_EQ(recorder.errors, 0);
  EXPECT_EQ(recorder.disconnected, 1);

  ScriptedServer second;
  WebSocketClient aborted;
  Recorder quiet(aborted);
  aborted.open(second.url(), 5'000);
  ASSERT_TRUE(spin([&] { return second.requestArrived(); }));
  second.send(second.reply(), false);
  ASSERT_TRUE(spin([&] { return quiet.connected == 1; }));
  aborted.abort();
  // Written after the client has aborted, so a text signal here would mean it still reads.
  second.send(serverFrame(Opcode::text, "unheard"), false);
  ASSERT_TRUE(spin([&] { return second.peerClosed(); }));
  // Lets a late signal come through before the checks that nothing was raised.
  pumpEvents();
  EXPECT_TRUE(quiet.texts.isEmpty());
  // Neither count can be negative, so a zero sum proves both are zero.
  EXPECT_EQ(quiet.errors + quiet.disconnected, 0);
  EXPECT_TRUE(second.clientFrames().empty());
}

// Calls the validator directly, so its edges are tested without a connection.
TEST(WebSocketText, OnlyStrictUtf8IsText) {
  struct Case {
    const char* name;
    QByteArray text;
    bool valid;
  };
  // The entries sit on the edges of the encoding. F4 8F BF BF is U+10FFFF, the last code point,
  // and F4 90 80 80 would be U+110000. C1 BF, E0 9F BF and F0 8F BF BF spell U+007F, U+07FF and
  // U+FFFF with one byte too many, each the largest overlong value of its length. ED BF BF is
  // U+DFFF, the last surrogate.
  const Case cases[] = {
      {"ASCII", "plain", true},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"above the highest", "\xF4\x90\x80\x80", false},
      {"overlong two bytes", "\xC1\xBF", false},
      {"overlong three bytes", "\xE0\x9F\xBF", false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
      {"surrogate", "\xED\xBF\xBF", false},
      {"lone continuation", "\x80", false},
      {"cut short", "ok\xE2\x82", false},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
      {"FF", "\xFF", false},
  };
  // EXPECT with the case name lets the remaining cases run after a mismatch and says which one
  // failed.
  for (const Case& c : cases) EXPECT_EQ(vosk::CheckedJson::isValidUtf8(c.text), c.valid) << c.name;
}

}  // namespace
