/*
 * Turns a typed gift-card code into a request and its reward into a dialog row. The form's
 * redeemTask checks the code locally, then awaits the redeem and refresh ports in that order,
 * closes the sheet and hands the reward to the showReward port. Ports left empty by the caller are
 * filled with ones that go through the service registry. The static show owns the model for as
 * long as the sheet is open, so code running after a wait must allow for the model being gone.
 */
#include "app/store/giftcard_sheet.h"

#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>

#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "app/store/store_feedback.h"

namespace vosk {
namespace {

QString glyph(char16_t code) { return QString(QChar(code)); }

// The services are looked up inside the lambdas, at the time of the call, so one registered after
// the sheet was built is still found. The lambdas capture nothing, because a coroutine does not
// keep its lambda's captures alive across a wait. A missing repository fails the redemption, while
// a missing user service just skips the refresh.
GiftcardSheet::Ports registeredPorts() {
  GiftcardSheet::Ports ports;
  ports.redeem = [](QString code) -> QCoro::Task<GiftcardReward> {
    auto* users = ServiceRegistry::instance().find<UserRepository>();
    if (!users) throw std::runtime_error("gift cards are not available");
    co_return co_await users->redeemGiftcard(code);
  };
  ports.refresh = []() -> QCoro::Task<void> {
    if (auto* users = ServiceRegistry::instance().find<UserService>()) co_await users->refresh(false);
  };
  ports.showReward = &GiftcardSheet::showReward;
  return ports;
}

}  // namespace

GiftcardSheet::GiftcardSheet(Ports ports, QObject* parent) : SheetModel(parent), ports_(std::move(ports)) {
  const Ports defaults = registeredPorts();
  if (!ports_.redeem) ports_.redeem = defaults.redeem;
  if (!ports_.refresh) ports_.refresh = defaults.refresh;
  if (!ports_.showReward) ports_.showReward = defaults.showReward;
}

void GiftcardSheet::setCode(const QString& code) {
  // An equal code returns before the error is cleared, so a message stays until the text really
  // changes.
  if (code == code_) return;
  code_ = code;
  emit codeChanged();
  setErrorKey({});
}

void GiftcardSheet::setErrorKey(const QString& key) {
  if (key == errorKey_) return;
  errorKey_ = key;
  emit errorChanged();
}

std::optional<QString> GiftcardSheet::normalized(const QString& typed) {
  static const QRegularExpression separators(QStringLiteral("[\\s\\-]"));
  static const QRegularExpression format(QStringLiteral("^[a-zA-Z0-9]+$"));
  QString code = typed.trimmed();
  code.remove(separators);
  // The length counts after the separators are gone: " ab12-CD 34 " becomes "ab12CD34", 8
  // characters with the case kept.
  if (code.isEmpty() || code.size() > kMaxLength || !format.match(code).hasMatch()) return std::nullopt;
  return code;
}

QVariantMap GiftcardSheet::rewardRow(const GiftcardReward& reward) {
  // Both text fields start out empty, so the row has them for a kind that sets neither, such as
  // unknown.
  QVariantMap row{{QStringLiteral("value"), QString()}, {QStringLiteral("valueKey"), QString()},
                  {QStringLiteral("days"), false},      {QStringLiteral("accent"), false}};
  const auto set = [&row](char16_t icon, const char* label, bool accent) {
    row.insert(QStringLiteral("icon"), glyph(icon));
    row.insert(QStringLiteral("labelKey"), QString::fromLatin1(label));
    row.insert(QStringLiteral("accent"), accent);
  };
  switch (reward.kind) {
    case GiftcardKind::balance:
      set(0xe850, "plans.redeem.reward.balance", true);
      row.insert(QStringLiteral("value"), QLatin1Char('+') + Format::currency(reward.value));
      break;
    case GiftcardKind::expireDays:
      set(0xe8b5, "plans.redeem.reward.expire", true);
      row.insert(QStringLiteral("value"), QLatin1Char('+') + QString::number(reward.value));
      row.insert(QStringLiteral("days"), true);
      break;
    case GiftcardKind::trafficGB:
      set(0xea0b, "plans.redeem.reward.traffic", false);
      row.insert(QStringLiteral("value"), QLatin1Char('+') + QString::number(reward.value) + QStringLiteral(" GB"));
      break;
    case GiftcardKind::trafficReset:
      set(0xe5d5, "plans.redeem.reward.reset", false);
      row.insert(QStringLiteral("valueKey"), QStringLiteral("plans.redeem.reward.resetDone"));
      break;
    case GiftcardKind::plan:
      set(0xe7af, "plans.redeem.reward.plan", true);
      // A plan value of 0 means no end and uses a translated text; 30 gives "30" with days set,
      // without the plus sign that expireDays puts in front.
      if (reward.value == 0) {
        row.insert(QStringLiteral("valueKey"), QStringLiteral("plans.redeem.reward.planForever"));
      } else {
        row.insert(QStringLiteral("value"), QString::number(reward.value));
        row.insert(QStringLiteral("days"), true);
      }
      break;
    case GiftcardKind::unknown: set(0xe8f6, "plans.redeem.reward.generic", false); break;
  }
  return row;
}

void GiftcardSheet::redeem() { detachTask(redeemTask(), QStringLiteral("gift card redemption")); }

QCoro::Task<void> GiftcardSheet::redeemTask() {
  if (busy()) co_return;
  // Only blank input counts as empty here. A code such as "---" passes this test, loses its
  // hyphens in normalized and is reported as invalid.
  if (code_.trimmed().isEmpty()) {
    setErrorKey(QString::fromLatin1("plans.redeem.empty"));
    co_return;
  }
  const std::optional<QString> code = normalized(code_);
  if (!code) {
    setErrorKey(QString::fromLatin1("plans.redeem.invalid"));
    co_return;
  }
  QPointer<GiftcardSheet> self(this);
  setBusy(true);
  setErrorKey({});
  const Ports ports = ports_;  // the sheet may close while the requests run
  // The exception is kept rather than handled in the catch block, so that success and failure both
  // pass the check for a closed sheet first.
  std::exception_ptr failure;
  GiftcardReward reward;
  try {
    reward = co_await ports.redeem(*code);
    co_await ports.refresh();
  } catch (...) {
    failure = std::current_exception();
  }
  // After the waits the sheet may be deleted or hidden; neither an error nor a reward is then
  // shown.
  if (!self || !self->shown()) co_return;
  if (failure) {
    setBusy(false);
    StoreFeedback::showError(failure);
    co_return;
  }
  // Closing lets show finish and schedule the model's deletion, so from here on only the local
  // ports and reward are used, no members.
  closeSheet();
  co_await ports.showReward(reward);
}

QCoro::Task<void> GiftcardSheet::show() {
  auto* model = new GiftcardSheet();
  // The model has no parent, so ownership is pinned to C++ to keep the QML engine from collecting
  // it while the sheet is in use.
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  QPointer<GiftcardSheet> guard(model);
  const SheetOptions options{StoreFeedback::text("plans.redeem.title"), true};
  // Built before the wait: a braced list inside a co_await expression breaks this compiler.
  QVariantMap properties;
  properties.insert(QString::fromLatin1("model"), QVariant::fromValue<QObject*>(model));
  co_await UiHost::instance().sheet(QString::fromLatin1(kUrl), properties, options);
  // Deletion waits for the event loop, since redeemTask or the sheet's own handlers may still be
  // on the stack.
  if (guard) guard->deleteLater();
}

QCoro::Task<void> GiftcardSheet::showReward(GiftcardReward reward) {
  UiHost& host = UiHost::instance();
  if (!host.hasNavigator()) co_return;
  ConfirmOptions options;
  options.title = StoreFeedback::text("plans.redeem.reward.title");
  options.confirmLabel = StoreFeedback::text("common.ok");
  options.hideCancel = true;
  options.contentUrl = QString::fromLatin1(kRewardUrl);
  options.contentProperties.insert(QString::fromLatin1("row"), rewardRow(reward));
  options.bare = true;
  co_await host.confirm(std::move(options));
}

}  // namespace vosk
