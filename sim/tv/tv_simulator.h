#pragma once
// The companion TV app's stand-in: the local protocol of the TV (status, pairing with a verify
// code, sealed requests, the event socket with sealed frames), a scripted VPN that runs a pushed
// node through its states, and faults a test or the run command arms: refusals (403, "not
// paired", paired:false, old versions), bad keys, plain replies, silence, and short, plain,
// wrong-key, replayed or garbage frames. Loopback only; its clock is vosk::Clock::instance().
#include "app/foundation/clock.h"
#include "sim/tv/tv_listener.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

class QWebSocket;

namespace vosk::sim {

class TvSimulator : public QObject {
  Q_OBJECT
 public:
  using json = nlohmann::ordered_json;

  // One step of the VPN after a push: the state it reaches `afterMs` after the previous step.
  struct Step {
    QString state;
    qint64 afterMs = 0;
    QString error;  // for "error"
  };

  enum class Fault {
    forbidden,          // any request: 403 {"error": "forbidden"}
    notPaired,          // status: {"paired": false}; other requests: {"ok": false, "error": "not paired"} (plain)
    notPairedSealed,    // the same, sealed when a key is held
    noPublicKey,        // status without "pk"
    badPublicKey,       // "pk" that is not base64
    shortPublicKey,     // "pk" of 16 bytes
    plainReply,         // the reply goes plain even when the TV seals
    silent,             // no reply at all (the client times out)
    drop,               // the connection closes without a reply
    pushRefused,        // connect: {"ok": false, "error": "node refused"} sealed
    late,               // status: the answer as of the request, sent only on releaseLate()
  };

  enum class FrameFault { shortFrame, plainFrame, wrongKeyFrame, replayFrame, garbageFrame, binaryFrame, closeSocket };

  struct Identity {
    QString tvVersion = QStringLiteral("5.3.0");
    bool sendVersion = true;
    QString channel = QStringLiteral("direct");
    QString tvId = QStringLiteral("tv-7f3a9c21");
    QString model = QStringLiteral("Vosk TV Box");
    QString os = QStringLiteral("Android TV 12");
    QString minAppVersion = QStringLiteral("5.0.0");
    bool sealReplies = true;
  };

  struct Received {
    QString path;
    json body;   // as sent (the envelope for sealed requests)
    json inner;  // the opened inner object of a sealed request, null otherwise
    bool sealed = false;
  };

  explicit TvSimulator(QObject* parent = nullptr);
  ~TvSimulator() override;

  bool listen(quint16 port = 0);
  quint16 port() const;
  QString address() const;  // 127.0.0.1:PORT

  QByteArray publicKey() const { return public_; }
  QString verifyCode() const;
  Identity& identity() { return identity_; }
  bool paired() const { return key_.has_value(); }

  // The VPN's script after a push (default: preparing, establishing after 0.6 s, connected
  // after 1.2 s more).
  void setConnectScript(QList<Step> steps) { script_ = std::move(steps); }
  // Periodic "status" and "ping_results" events (0: none; the default).
  void setEventPeriodMs(qint64 ms);

  // Arms a fault for the next `times` requests to `path` ("" = any path; negative: until cleared).
  void injectFault(Fault fault, const QString& path = {}, int times = 1);
  void clearFaults();
  // Sends the status answers the `late` fault held back.
  void releaseLate();
  // A frame fault for the next event sent (or, for closeSocket, at once).
  void injectFrameFault(FrameFault fault);

  // Sends a sealed event to every socket; "unpaired" is sent by dropPairing().
  void sendEvent(const json& event);
  void sendRawFrame(const QString& text);
  // The TV drops the pairing: an "unpaired" event, then the key is gone.
  void dropPairing();
  // The TV forgets the key silently (restarted app).
  void forgetKey();
  void setVpnState(const QString& state, std::optional<qint64> nodeId = std::nullopt, const QString& nodeName = {},
                   const QString& error = {});
  void closeSockets();
  int socketCount() const;
  // The TV is switched off: the port refuses connections, the sockets are gone.
  void stopListening();

  const QList<Received>& received() const { return received_; }
  QList<Received> receivedAt(const QString& path) const;
  json status() const;  // the TV's status object (with pk)
  const json& upgradeInfo() const { return upgradeInfo_; }
  const json& ruleFiles() const { return ruleFiles_; }

 signals:
  void requestHandled(const QString& path);
  void stateChanged(const QString& state);

 private:
  void handle(const TvRequest& request, TvReplier replier);
  void reply(const TvReplier& replier, int status, const json& body, bool seal);
  std::optional<json> openRequest(const json& body);
  json sealed(const json& inner, const QByteArray& key) const;
  std::optional<Fault> takeFault(const QString& path);
  void runScript(qint64 nodeId, const QString& nodeName);
  void onSocket(QWebSocket* socket);
  void sendFrame(const QString& text);
  void tick();

  TvListener listener_;
  Identity identity_;
  QByteArray private_;
  QByteArray public_;
  std::optional<QByteArray> key_;
  QSet<QByteArray> seenNonces_;
  QString state_ = QStringLiteral("stopped");
  std::optional<qint64> nodeId_;
  QString nodeName_;
  QString error_;
  QList<Step> script_;
  int scriptGeneration_ = 0;
  qint64 eventPeriodMs_ = 0;
  TimerHandle ticker_;
  QList<qint64> pushedIds_;
  QList<QPair<QString, int>> faults_;  // (path, remaining) per fault kind
  QList<Fault> faultKinds_;
  QList<FrameFault> frameFaults_;
  QString lastFrame_;
  QList<QPointer<QWebSocket>> sockets_;
  QList<Received> received_;
  QList<QPair<TvReplier, QByteArray>> late_;
  json upgradeInfo_;
  json ruleFiles_;
};

}  // namespace vosk::sim
