#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>
#include <stdexcept>

#include "app/service/models/server_node.h"
#include "app/service/transport/json_text.h"

namespace vosk {

class TvHttp;
class WebSocketClient;

// One TV's address as the user typed it and the public key its status named.
struct TvEndpoint {
  QString host;
  int port = 0;
  QByteArray publicKey;
};

enum class PairRejectReason { none, tvTooOld, appTooOld };

struct TvPairResult {
  PairRejectReason reason = PairRejectReason::none;
  std::optional<QString> channel, tvVersion, tvId, tvModel, tvOs;
};

struct SealedBody {
  QByteArray nonce;
  QByteArray data;  // ciphertext followed by the tag
};

// A failure of the TV protocol with its own message ("Not paired", "TV did not provide public
// key", "Less than minimum length (12 + 16)", "TV pairing rejected: <error>", ...).
class TvProtocolError : public std::runtime_error {
 public:
  explicit TvProtocolError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

class TvEventStream;

// One opened event as a signal carries it. Not the JSON type itself: for a signal argument Qt
// probes for a debug-stream operator, and on Windows that probe walks the JSON type's implicit
// conversions into an incomplete Win32 type, which does not compile.
struct TvEvent {
  Json body;
};

// The application's client of one paired TV: pairing over X25519 with HKDF-SHA256, requests
// sealed under the pairing key with AES-256-GCM, replies opened when the TV seals them, and the
// event socket. Nothing of a pairing is stored. Within one pairing a nonce the TV already used
// (in a reply or a frame) is refused: a replayed message is no proof of a live TV.
class TvPushClient : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kNotPaired = "Not paired";

  explicit TvPushClient(QObject* parent = nullptr);
  ~TvPushClient() override;

  QCoro::Task<TvEndpoint> fetchEndpoint(QString host, int port);
  // Throws on a refusal other than the two version refusals (which come back as reasons).
  QCoro::Task<TvPairResult> pair(TvEndpoint endpoint, QString appVersion);
  QCoro::Task<Json> status();
  QCoro::Task<Json> connect(ServerNode node, QString baseConfig);
  // Never fails.
  QCoro::Task<void> unpair(bool disconnectVpn = false);
  QCoro::Task<void> pushUpgradeInfo(Json versions);
  // The built-in rule sets (a file that cannot be read is left out); nothing is sent when none
  // could be read.
  QCoro::Task<void> syncRuleSets();

  SealedBody seal(const QByteArray& plaintext) const;
  // Opens a sealed reply or frame ("n", "d") into its JSON object.
  Json open(const QString& n, const QString& d);
  // A reply body as the caller reads it: a sealed one opened (with "_auth": true), anything
  // else that is an object as it came, the rest an empty object.
  Json readResponse(const std::optional<Json>& body);
  // One text frame of the event socket: its event, or none (with a warning) when the frame is
  // not a sealed object that opens under the pairing key.
  std::optional<Json> openFrame(const QString& text);
  // Tests and fuzzing: pairs with a known key, as if the pairing had derived it.
  void adoptKeyForTest(const QByteArray& key) { key_ = key; }

  // The event socket of the paired TV; null without an endpoint. Opening a new one closes the
  // one before.
  TvEventStream* events();
  void closeSocket();
  // Forgets the pairing: socket, key, endpoint, HTTP client.
  void reset();

  bool paired() const;
  bool encryptedResponses() const { return encryptedResponses_; }
  const std::optional<TvEndpoint>& endpoint() const { return endpoint_; }
  // Where the rule-set files are read from (tests).
  void setRuleSetRoot(const QString& root) { ruleSetRoot_ = root; }

 private:
  void forgetKey();
  Json sealedBody(const Json& inner) const;
  TvHttp& requireHttp() const;

  std::optional<QByteArray> key_;
  std::optional<TvEndpoint> endpoint_;
  QPointer<TvHttp> http_;
  bool encryptedResponses_ = false;
  QSet<QByteArray> seenNonces_;
  QPointer<TvEventStream> socket_;
  QString ruleSetRoot_ = QStringLiteral(":/assets/rule_sets");
};

// The TV's events as a stream: one `event` per sealed text frame that opens, then one `ended`
// (the socket closed, failed, or never connected). Frames that do not open are dropped with a
// warning and the stream goes on.
class TvEventStream : public QObject {
  Q_OBJECT
 public:
  static constexpr int kConnectTimeoutMs = 5'000;

  TvEventStream(TvPushClient* client, const QString& host, int port, QObject* parent = nullptr);
  ~TvEventStream() override;
  void close();
  // Handles one text frame as it would arrive (tests and the socket).
  void onTextFrame(const QString& text);

 signals:
  void event(const vosk::TvEvent& event);
  void ended();

 private:
  void finish();

  QPointer<TvPushClient> client_;
  WebSocketClient* socket_;
  bool ended_ = false;
  bool connected_ = false;
};

}  // namespace vosk
