#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/account/invite_api.h"
#include "app/service/data/account_ports.h"

namespace vosk {

class DeepLinkReceiver;
class LocalStorage;

// Takes in the links of the application's scheme. A link never opens a screen: it stores an
// invitation code (pending until it is bound to the signed-in account, with the user's consent)
// and the installation's channel tag (sent with the device registration), and logs.
class DeepLinkController : public QObject, public PendingInvitePort {
  Q_OBJECT
  Q_PROPERTY(QString pendingCode READ pendingCodeText NOTIFY pendingCodeChanged)
 public:
  static constexpr const char* kInviteCodeKey = "deep_link.invite_code";
  static constexpr const char* kChannelKey = "deep_link.channel";
  // Longer links are refused unread (a command line holds at most 32767 characters).
  static constexpr qsizetype kMaxLinkLength = 32768;
  static constexpr const char* kBindBodyUrl = "qrc:/referral/qml/links/BindInviteBody.qml";

  using BindRequest = std::function<QCoro::Task<InviteBindResult>(QString code)>;
  // D (console only) and W lines; tests read them.
  using LogSink = std::function<void(char level, const QString& message)>;

  DeepLinkController(LocalStorage* storage, DeepLinkReceiver* receiver, QObject* parent = nullptr);
  ~DeepLinkController() override;

  // Waits until the screen is free for the binding's question (another first-run flow, the
  // feature tour, goes first) and keeps it free while the returned token lives. Must end.
  using ScreenTurn = std::function<QCoro::Task<std::shared_ptr<void>>()>;

  // The binding's request (default: `invite/bind` on the registered main API client).
  void setBindRequest(BindRequest request) { bind_ = std::move(request); }
  void setScreenTurn(ScreenTurn turn) { turn_ = std::move(turn); }
  void setLogSink(LogSink sink) { log_ = std::move(sink); }

  // Registration: publishes the stored pending code and takes in the initial and later links.
  void onInit();
  void onClose();
  void initLinks();
  void handleLink(const QString& link);

  std::optional<QString> pendingCode() const { return pendingCode_; }
  QString pendingCodeText() const { return pendingCode_.value_or(QString()); }
  // Read from the store each time; empty reads as none.
  std::optional<QString> pendingInviteCode() const;
  void storeInviteCode(const QString& code);
  void storeChannel(const QString& channel);
  void clearPendingInvite() override;
  void clearPendingInviteIf(const QString& code);
  QCoro::Task<void> bindPendingInvite() override;
  bool bindingBusy() const { return busy_; }

 signals:
  void pendingCodeChanged();

 private:
  QCoro::Task<bool> confirmBind(QString code);
  QCoro::Task<void> attempt(QString code);
  void handleInvite(const std::optional<QString>& code);
  void setPendingCode(std::optional<QString> code);
  void log(char level, const QString& message) const;
  // The service answered the request with an error (rather than the request failing on its way).
  static bool serviceAnswered(const std::exception_ptr& error);

  LocalStorage* storage_;
  QPointer<DeepLinkReceiver> receiver_;
  BindRequest bind_;
  ScreenTurn turn_;
  LogSink log_;
  std::optional<QString> pendingCode_;
  bool busy_ = false;
  bool listening_ = false;
};

}  // namespace vosk
