/*
 * Turns the user record, subscription, settings and storage handed in by the setters into the
 * display text of the profile page. The setters replace a source and emit a change signal; the
 * getters cache no text and build it anew on each read, so a missed signal leaves the page showing
 * an old value. Refresh, language and link actions run the other way, through hooks_, AppSettings
 * and UiHost, and the asynchronous ones are detached so that calls from QML do not wait for them.
 */
#include "app/account/profile_controller.h"

#include "app/account/relative_time.h"
#include "app/foundation/app_settings.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

#include <utility>
#include <QPointer>

namespace vosk {
namespace {

QString t(const QString& key, const TextLookup::Params& params = {}) { return TextLookup::text(key, params); }

// The order here is the order of localeOptions. A new mode also needs an entry in localeLabelOf,
// or it shows the system label.
const QStringList kLocaleModes = {"system", "zh_CN", "zh_TW", "en_US", "ja_JP", "ko_KR"};

}  // namespace

ProfileController::ProfileController(QObject* parent) : QObject(parent) {
  // planLine reads the expiry from the user record and the plan from the subscription, so a new
  // user must also announce a plan change.
  connect(this, &ProfileController::userChanged, this, &ProfileController::planChanged);
}

void ProfileController::setUser(std::shared_ptr<const UserInfo> user) {
  user_ = std::move(user);
  emit userChanged();
}

void ProfileController::setSubscription(std::shared_ptr<const Subscription> subscription) {
  subscription_ = std::move(subscription);
  emit planChanged();
}

void ProfileController::setSettings(AppSettings* settings) {
  // The old settings must stop signalling to this object first, and must still exist when they are
  // replaced. Passing null detaches the controller, and localeMode then reads "system".
  if (settings_) disconnect(settings_, nullptr, this, nullptr);
  settings_ = settings;
  if (settings_) connect(settings_, &AppSettings::localeModeChanged, this, &ProfileController::localeModeChanged);
  emit localeModeChanged();
}

void ProfileController::setStorage(LocalStorage* storage) {
  storage_ = storage;
  emit footerChanged();
}

void ProfileController::setUnseenReply(bool unseen) {
  if (unseen == unseenReply_) return;
  unseenReply_ = unseen;
  emit unseenReplyChanged();
}

void ProfileController::setPackageInfo(QString version, QString build, QString inviteCode) {
  // An empty version leaves all three earlier values in place, so the build and the invitation
  // code do not change without a version.
  if (version.isEmpty()) return;
  version_ = std::move(version);
  build_ = std::move(build);
  inviteCode_ = std::move(inviteCode);
  emit footerChanged();
}

// Version 1.2.0, build 45 and code AB give the wordmark followed by " V1.2.0+45 AB".
QString ProfileController::versionLine() const {
  if (version_.isEmpty()) return {};
  // The wordmark is read in the language of the moment: a language change re-reads the line.
  QString line = t(QStringLiteral("brand.wordmark")) + QStringLiteral(" V") + version_ + QLatin1Char('+') + build_;
  if (!inviteCode_.isEmpty()) line += QLatin1Char(' ') + inviteCode_;
  return line;
}

QString ProfileController::email() const {
  if (!user_ || user_->email.isEmpty()) return QStringLiteral("—");
  return user_->email;
}

QString ProfileController::planLine() const {
  if (!user_) return QStringLiteral("—");
  const bool hasPlan = subscription_ && subscription_->plan;
  if (!hasPlan) return t(QStringLiteral("home.no_subscription"));
  const QString name = subscription_->plan->name;
  const std::optional<qint64> expiry = user_->expiredAt;
  // A plan without an expiry says so; no date is made up for it.
  if (!expiry || *expiry <= 0) return name + QStringLiteral(" · ") + t(QStringLiteral("home.sub.noExpiry"));
  const qint64 left = *expiry - Clock::instance().nowMs() / 1000;
  // Both times are in seconds by now, and the days are rounded up: 1 second left gives 86400 /
  // 86400 = 1, 86401 seconds give 172800 / 86400 = 2, and an expiry already passed gives 0.
  const qint64 days = left > 0 ? (left + 86'399) / 86'400 : 0;
  return name + QStringLiteral(" · ") +
         t(QStringLiteral("profile.expires.short"),
           {{QStringLiteral("date"), Format::date(*expiry)}, {QStringLiteral("days"), QString::number(days)}});
}

bool ProfileController::showBadge() const {
  return user_ && user_->isPromoter == 1 && user_->promoterPlanId && *user_->promoterPlanId >= 1;
}

QString ProfileController::balanceText() const { return user_ ? Format::money(user_->balance) : QStringLiteral("—"); }

QString ProfileController::commissionText() const {
  return user_ ? Format::money(user_->commissionBalance) : QStringLiteral("—");
}

QString ProfileController::localeMode() const {
  return settings_ ? AppSettings::storedForm(settings_->localeMode()) : QStringLiteral("system");
}

QString ProfileController::localeLabelOf(const QString& storedMode) {
  static const QHash<QString, QString> keys = {{"system", "profile.language.system"}, {"zh_CN", "profile.language.zhCN"},
                                               {"zh_TW", "profile.language.zhTW"},   {"en_US", "profile.language.enUS"},
                                               {"ja_JP", "profile.language.jaJP"},   {"ko_KR", "profile.language.koKR"}};
  return t(keys.value(storedMode, QStringLiteral("profile.language.system")));
}

QString ProfileController::localeLabel() const { return localeLabelOf(localeMode()); }

QVariantList ProfileController::localeOptions() const {
  QVariantList out;
  const QString current = localeMode();
  for (const QString& mode : kLocaleModes)
    out.append(QVariantMap{{QStringLiteral("value"), mode},
                           {QStringLiteral("label"), localeLabelOf(mode)},
                           {QStringLiteral("current"), mode == current}});
  return out;
}

QString ProfileController::ruleSetLine() const {
  // Without storage the time is 0, which the check below treats as the built-in rule set.
  const qint64 ms = storage_ ? storage_->readInt(QStringLiteral("rule_set.last_updated")) : 0;
  const QString head = t(QStringLiteral("profile.ruleSetUpdated"));
  if (ms < 1) return head + QLatin1Char(' ') + t(QStringLiteral("profile.ruleSetBuiltIn"));
  return head + QLatin1Char(' ') + RelativeTime::format(ms / 1000);
}

void ProfileController::refresh() { detachTask(refreshTask(), QStringLiteral("profile refresh")); }

QCoro::Task<void> ProfileController::refreshTask() {
  bool ok = true;
  std::optional<QCoro::Task<bool>> user;
  std::optional<QCoro::Task<bool>> tickets;
  // Both hooks are called before either is awaited; a QCoro task starts at once, so the two
  // refreshes can overlap. hooks_ is not touched after the first await.
  if (hooks_.refreshUser) user.emplace(hooks_.refreshUser());
  if (hooks_.refreshTickets) tickets.emplace(hooks_.refreshTickets());
  // co_await stands left of && so that a failed first refresh does not skip the wait for the
  // second. One toast covers both.
  if (user) ok = (co_await std::move(*user)) && ok;
  if (tickets) ok = (co_await std::move(*tickets)) && ok;
  if (!ok) UiHost::instance().toast(AppToastType::error, t(QStringLiteral("error.network")));
}

void ProfileController::openLanguageSheet() {
  // The lambda captures nothing and takes its values as parameters: those are kept in the
  // coroutine's frame, while captures would die with the temporary closure at the first
  // suspension.
  detachTask(
      [](QString title, QVariant controller) -> QCoro::Task<void> {
        QVariantMap properties;
        properties.insert(QStringLiteral("controller"), controller);
        const QString url = QString::fromLatin1(kLanguageSheetUrl);
        const SheetOptions options{title, false};
        QCoro::Task<QVariant> shown = UiHost::instance().sheet(url, properties, options);
        co_await std::move(shown);
      }(t(QStringLiteral("profile.language")), QVariant::fromValue<QObject*>(this)),
      QStringLiteral("language sheet"));
}

void ProfileController::chooseLocale(const QString& storedMode, const QJSValue& onDone) {
  detachTask(
      [](QPointer<ProfileController> self, QString mode, QJSValue done) -> QCoro::Task<void> {
        // The current language is not written again. The settings pointer is copied out so that
        // self is not used after the await, and onDone runs whether or not anything was changed.
        if (self && self->settings_ && mode != self->localeMode()) {
          AppSettings* settings = self->settings_;
          co_await settings->setLocaleMode(AppSettings::modeFromStored(mode));
        }
        if (done.isCallable()) done.call();
      }(this, storedMode, onDone),
      QStringLiteral("language change"));
}

void ProfileController::openWebsite() {
  // An empty hook makes the link do nothing.
  if (hooks_.openWebsite) hooks_.openWebsite();
}
void ProfileController::openTerms() {
  if (hooks_.openTerms) hooks_.openTerms();
}
void ProfileController::openPrivacy() {
  if (hooks_.openPrivacy) hooks_.openPrivacy();
}

}  // namespace vosk
