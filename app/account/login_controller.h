/*
 * Declares the state and steps of the sign-in form. QML reads the properties, writes the text
 * fields through their setters and starts work through void invokables, while the signals tell
 * bindings what to read again. Coroutine tasks carry the steps that wait, and failures pass
 * between the private ones as std::exception_ptr values. The services and two callbacks come in
 * through one struct.
 */
#pragma once
#include "app/shell/common/base_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace vosk {

class AuthSession;
class CredentialsStore;
class InviteApi;
class LocalStorage;
class SiteConfigService;
struct DeviceLimitInfo;

// The modes of the sign-in screen, in this order.
enum class AuthMode { login = 0, registerAccount = 1, quickRegister = 2, forget = 3 };

// The sign-in screen's controller ("/login"): sign in, register, quick registration and the
// password reset, with the three login answers that need the user (migration, second factor,
// device limit). Success signs the session in, remembers the sign-in and moves to "/shell".
class LoginController : public BaseController {
  Q_OBJECT
  Q_PROPERTY(int mode READ mode NOTIFY modeChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
  Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
  Q_PROPERTY(QString inviteCode READ inviteCode WRITE setInviteCode NOTIFY inviteCodeChanged)
  Q_PROPERTY(QString emailCode READ emailCode WRITE setEmailCode NOTIFY emailCodeChanged)
  Q_PROPERTY(bool passwordVisible READ passwordVisible NOTIFY passwordVisibleChanged)
  Q_PROPERTY(bool canRevealPassword READ canRevealPassword NOTIFY passwordChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
  Q_PROPERTY(QString confirmError READ confirmError NOTIFY errorsChanged)
  Q_PROPERTY(QString inviteError READ inviteError NOTIFY errorsChanged)
  Q_PROPERTY(QString codeError READ codeError NOTIFY errorsChanged)
  Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY resendCountdownChanged)
  Q_PROPERTY(bool sendingCode READ sendingCode NOTIFY sendingCodeChanged)
  Q_PROPERTY(bool builtInInviteUsable READ builtInInviteUsable NOTIFY builtInInviteUsableChanged)
  Q_PROPERTY(bool emailVerify READ emailVerify NOTIFY siteChanged)
  Q_PROPERTY(bool inviteForce READ inviteForce NOTIFY siteChanged)
  Q_PROPERTY(bool anonymousRegister READ anonymousRegister NOTIFY siteChanged)

 public:
  static constexpr const char* kLastEmailKey = "last_email";
  static constexpr const char* kIpMatchKey = "invite.ip_match_code";
  static constexpr const char* kBuiltInInvalidKey = "built_in_invite_invalid";
  static constexpr int kResendSeconds = 60;
  static constexpr int kUnfocusWaitMs = 150;

  // The pointers default to null and nothing in the struct frees them, so whoever fills it must
  // keep the objects alive as long as the controller uses them.
  struct Dependencies {
    LocalStorage* storage = nullptr;
    AuthSession* session = nullptr;
    SiteConfigService* site = nullptr;
    CredentialsStore* credentials = nullptr;
    InviteApi* invites = nullptr;
    // Removes a device with a management token (the device repository in the application).
    std::function<QCoro::Task<bool>(QString deviceId, QString managementToken)> kickDevice;
    // This installation's device id (marks the current device in the device-limit sheet).
    std::function<QString()> currentDeviceId;
    QString builtInInviteCode;
  };

  explicit LoginController(Dependencies deps, QObject* parent = nullptr);
  ~LoginController() override;

  // Fills the form and starts the built-in invitation check (without waiting).
  void init();

  // QML sees the enumerator's number, for example 3 for AuthMode::forget, and setMode takes the
  // same numbering. Reordering AuthMode would therefore change what existing QML means.
  int mode() const { return int(mode_); }
  AuthMode authMode() const { return mode_; }
  QString email() const { return email_; }
  void setEmail(const QString& v);
  QString password() const { return password_; }
  // An edit by the user; it ends the protection of a prefilled remembered password.
  void setPassword(const QString& v);
  QString confirmPassword() const { return confirmPassword_; }
  void setConfirmPassword(const QString& v);
  QString inviteCode() const { return inviteCode_; }
  void setInviteCode(const QString& v);
  QString emailCode() const { return emailCode_; }
  void setEmailCode(const QString& v);
  bool passwordVisible() const { return passwordVisible_; }
  // Shares passwordChanged with the text, so a change of passwordPrefilled_ needs that signal even
  // when the password itself stays the same; otherwise a bound reveal control keeps its old state.
  bool canRevealPassword() const { return !passwordPrefilled_; }
  // No error and an empty message both read as an empty string, so QML only has to test for text.
  QString emailError() const { return emailError_.value_or(QString()); }
  QString passwordError() const { return passwordError_.value_or(QString()); }
  QString confirmError() const { return confirmError_.value_or(QString()); }
  QString inviteError() const { return inviteError_.value_or(QString()); }
  QString codeError() const { return codeError_.value_or(QString()); }
  int resendCountdown() const { return resendCountdown_; }
  bool sendingCode() const { return sendingCode_; }
  bool builtInInviteUsable() const { return builtInInviteUsable_; }
  // These three have no field in this class; siteChanged is the signal that makes bindings read
  // them again.
  bool emailVerify() const;
  bool inviteForce() const;
  bool anonymousRegister() const;

  void prefill();
  Q_INVOKABLE void setMode(int mode);
  // A mode switch from the form: after the keyboard focus settled when a field held it.
  Q_INVOKABLE void switchMode(int mode, bool fieldHadFocus = false);
  Q_INVOKABLE void togglePasswordVisible();
  Q_INVOKABLE void submit();
  Q_INVOKABLE void sendEmailCode();
  Q_INVOKABLE void chooseRegistration(bool fieldHadFocus = false);

  bool validate(bool confirm = false);
  QString effectiveInviteCode() const;

  // These tasks are not invokable: QML enters through the void methods above, while C++ callers
  // can await the end of the work here.
  QCoro::Task<void> submitAsync();
  QCoro::Task<void> sendEmailCodeAsync();
  QCoro::Task<void> login(bool confirmMigrate = false);
  QCoro::Task<void> registerAccount();
  QCoro::Task<void> quickRegister();
  QCoro::Task<void> resetPassword();
  QCoro::Task<void> chooseRegistrationAsync(bool fieldHadFocus = false);
  QCoro::Task<void> checkBuiltInInvite();

 signals:
  void modeChanged();
  void emailChanged();
  void passwordChanged();
  void confirmPasswordChanged();
  void inviteCodeChanged();
  void emailCodeChanged();
  void passwordVisibleChanged();
  // One signal serves all five error properties, so several errors can be changed together and
  // announced with a single emit.
  void errorsChanged();
  void resendCountdownChanged();
  void sendingCodeChanged();
  void builtInInviteUsableChanged();
  void siteChanged();

 private:
  // Takes the failure as a value because co_await is not allowed inside a catch block: the
  // exception has to be captured there and dealt with after the block ends.
  QCoro::Task<void> handleLoginFailure(std::exception_ptr failure, bool migrationAllowed);
  QCoro::Task<void> confirmMigration();
  QCoro::Task<void> promptTotp();
  QCoro::Task<void> handleDeviceLimit(std::exception_ptr deviceLimit);
  QCoro::Task<void> finishLogin();
  // Both texts are taken by value, so the task keeps the pair it was started with even if the form
  // fields change while it is suspended.
  QCoro::Task<void> rememberSignIn(QString email, QString password);
  QCoro::Task<void> clearInviteTraces();
  void startUserRefresh();
  void leaveForShell();
  void showError(std::exception_ptr failure);
  // Runs the step under the busy flag; its failure is handed back, not thrown.
  struct Attempt {
    // Null when the step ended without throwing, so callers test this before going on.
    std::exception_ptr failure;
  };
  // The step is taken by value and so lives in this task's frame. A capturing lambda that is
  // itself a coroutine needs that, because its captures stay in the closure and must outlast each
  // suspension.
  QCoro::Task<Attempt> runBusyCatching(std::function<QCoro::Task<void>()> step);
  // The action can run after this call has returned, so it must not capture the caller's locals by
  // reference.
  void runAfterUnfocus(bool fieldHadFocus, std::function<void()> action);
  void startResendCountdown();
  void tickResend();
  void clearErrors();
  // The signal must belong to the field passed with it, such as inviteCode_ with
  // inviteCodeChanged; a mismatched pair still compiles but leaves the wrong bindings stale.
  void setField(QString& field, const QString& value, void (LoginController::*signal)());
  void setPasswordText(const QString& v, bool prefilled);
  void setPasswordVisibleFlag(bool v);
  void setSendingCode(bool v);
  void setResendCountdown(int v);
  void setBuiltInInviteUsable(bool v);

  Dependencies deps_;
  AuthMode mode_ = AuthMode::login;
  QString email_, password_, confirmPassword_, inviteCode_, emailCode_;
  bool passwordPrefilled_ = false;
  bool passwordVisible_ = false;
  // An unset optional means no error; the public getters turn it into an empty string.
  std::optional<QString> emailError_, passwordError_, confirmError_, inviteError_, codeError_;
  int resendCountdown_ = 0;
  bool sendingCode_ = false;
  // Starts out true, so the built-in invitation counts as usable until a setter call says
  // otherwise.
  bool builtInInviteUsable_ = true;
};

}  // namespace vosk
