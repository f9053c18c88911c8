#pragma once
#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QJSValue>
#include <QVariantList>
#include <functional>
#include <memory>

namespace vosk {

class AppSettings;
class LocalStorage;

// What the profile tab shows: the account header, the balances, the two-factor state, the
// language, the footer, and the page's actions (refresh, language, links). Until the user
// record arrives every value is a placeholder ("—"), never a sample value.
class ProfileController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasUser READ hasUser NOTIFY userChanged)
  Q_PROPERTY(QString email READ email NOTIFY userChanged)
  Q_PROPERTY(QString planLine READ planLine NOTIFY planChanged)
  Q_PROPERTY(bool showBadge READ showBadge NOTIFY userChanged)
  Q_PROPERTY(QString balanceText READ balanceText NOTIFY userChanged)
  Q_PROPERTY(QString commissionText READ commissionText NOTIFY userChanged)
  Q_PROPERTY(bool totpEnabled READ totpEnabled NOTIFY userChanged)
  Q_PROPERTY(QString localeMode READ localeMode NOTIFY localeModeChanged)
  Q_PROPERTY(QString localeLabel READ localeLabel NOTIFY localeModeChanged)
  Q_PROPERTY(QVariantList localeOptions READ localeOptions NOTIFY localeModeChanged)
  Q_PROPERTY(QString versionLine READ versionLine NOTIFY footerChanged)
  Q_PROPERTY(QString ruleSetLine READ ruleSetLine NOTIFY footerChanged)
  Q_PROPERTY(bool unseenReply READ unseenReply NOTIFY unseenReplyChanged)

 public:
  static constexpr const char* kLanguageSheetUrl = "qrc:/account/qml/LanguageSheet.qml";

  // The page's links to the services around it; every member may be left empty.
  struct Hooks {
    std::function<QCoro::Task<bool>()> refreshUser;     // UserService.refresh (not forced)
    std::function<QCoro::Task<bool>()> refreshTickets;  // only when a ticket service exists
    std::function<void()> openWebsite, openTerms, openPrivacy;
  };

  explicit ProfileController(QObject* parent = nullptr);

  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  void setUser(std::shared_ptr<const UserInfo> user);
  void setSubscription(std::shared_ptr<const Subscription> subscription);
  void setSettings(AppSettings* settings);
  void setStorage(LocalStorage* storage);
  void setUnseenReply(bool unseen);
  // The version and build of the package, and the built-in invitation code, for the footer.
  void setPackageInfo(QString version, QString build, QString inviteCode);

  bool hasUser() const { return user_ != nullptr; }
  QString email() const;
  QString planLine() const;
  bool showBadge() const;
  QString balanceText() const;
  QString commissionText() const;
  bool totpEnabled() const { return user_ && user_->totpEnabled; }
  QString localeMode() const;
  QString localeLabel() const;
  QVariantList localeOptions() const;
  QString versionLine() const;
  QString ruleSetLine() const;
  bool unseenReply() const { return unseenReply_; }

  // The language sheet's rows: stored name ("system", "zh_CN" …) → label.
  static QString localeLabelOf(const QString& storedMode);

  Q_INVOKABLE void refresh();
  QCoro::Task<void> refreshTask();
  Q_INVOKABLE void openLanguageSheet();
  // Applies a language (stored name); the current one only closes the sheet. onDone() after.
  Q_INVOKABLE void chooseLocale(const QString& storedMode, const QJSValue& onDone = QJSValue());
  Q_INVOKABLE void openWebsite();
  Q_INVOKABLE void openTerms();
  Q_INVOKABLE void openPrivacy();
  // Re-reads the rule-set time (the footer).
  Q_INVOKABLE void reloadFooter() { emit footerChanged(); }

 signals:
  void userChanged();
  void planChanged();
  void localeModeChanged();
  void footerChanged();
  void unseenReplyChanged();

 private:
  std::shared_ptr<const UserInfo> user_;
  std::shared_ptr<const Subscription> subscription_;
  AppSettings* settings_ = nullptr;
  LocalStorage* storage_ = nullptr;
  Hooks hooks_;
  QString version_, build_, inviteCode_;
  bool unseenReply_ = false;
};

}  // namespace vosk
