/*
 * Records the navigation, dialogs and toasts that code under test asks for and lets the test
 * decide the answers. confirm() and sheet() first use up a scripted answer; without one, and for
 * alert() in any case, they park an entry in pending_ and suspend. A later complete call takes out
 * the oldest entry of its kind and resumes the waiting coroutine inside that call. While navigator
 * is not set, requests are not recorded and dialogs end at once.
 */
#include "test_support/fake_ui_host.h"

#include <QCoro/QCoroTask>
#include <coroutine>

namespace vosk::test {

// One dialog or sheet waiting for the test to answer it.
struct FakeUiHost::Pending {
  enum class Kind { alert, confirm, sheet } kind;
  std::optional<QVariant> value;
  std::coroutine_handle<> waiter;
  // The first answer wins and later ones are ignored. value is set before the resume because
  // await_resume() reads it, and the handle is cleared first so that it is resumed only once.
  void complete(QVariant v) {
    if (value) return;
    value = std::move(v);
    if (auto h = std::exchange(waiter, nullptr)) h.resume();
  }
};

namespace {
// Shares ownership of the entry, which keeps it alive for await_resume() after it has left
// pending_.
struct PendingAwaiter {
  std::shared_ptr<FakeUiHost::Pending> pending;
  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<> h);
  QVariant await_resume();
};
}  // namespace

FakeUiHost::FakeUiHost() = default;

FakeUiHost::~FakeUiHost() {
  if (&UiHost::instance() == this) UiHost::setInstance(nullptr);
}

void FakeUiHost::replaceAll(const QString& route, const QVariantMap&) {
  if (!navigator) return;
  replaced.append(route);
  routes = QStringList{route};
}

void FakeUiHost::push(const QString& route, const QVariantMap&) {
  if (!navigator) return;
  routes.append(route);
}

void FakeUiHost::pop() {
  // The last route stays, so a pop at the root changes nothing.
  if (!navigator || routes.size() <= 1) return;
  routes.removeLast();
}

void FakeUiHost::answerConfirm(bool answer, bool runAction) { confirmScripts_.push_back({answer, runAction}); }
void FakeUiHost::answerSheet(QVariant value) { sheetScripts_.push_back(std::move(value)); }

int FakeUiHost::pendingDialogs() const {
  int n = 0;
  for (const auto& p : pending_) n += p->value ? 0 : 1;
  return n;
}

namespace {
bool completeOldest(std::deque<std::shared_ptr<FakeUiHost::Pending>>& pending, FakeUiHost::Pending::Kind kind,
                    QVariant value) {
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    // Entries of another kind are passed over, so an older alert does not block the answer to a
    // confirm.
    if ((*it)->kind != kind || (*it)->value) continue;
    auto p = *it;
    // Erased before completing, because the resumed coroutine may open another dialog and change
    // pending_, which would make the iterator invalid.
    pending.erase(it);
    p->complete(std::move(value));
    return true;
  }
  return false;
}
}  // namespace

bool FakeUiHost::completeConfirm(bool answer) { return completeOldest(pending_, Pending::Kind::confirm, answer); }
bool FakeUiHost::completeAlert() { return completeOldest(pending_, Pending::Kind::alert, QVariant(true)); }
bool FakeUiHost::completeSheet(QVariant value) {
  return completeOldest(pending_, Pending::Kind::sheet, std::move(value));
}

QCoro::Task<void> FakeUiHost::alert(const QString& message, const QString& title, const QString& confirmLabel) {
  if (!navigator) co_return;
  alerts.push_back({title, message, confirmLabel});
  auto p = std::make_shared<Pending>();
  p->kind = Pending::Kind::alert;
  pending_.push_back(p);
  PendingAwaiter awaiter{p};  // named: GCC 12 mishandles a temporary awaiter holding a shared_ptr
  co_await awaiter;
}

QCoro::Task<bool> FakeUiHost::confirm(ConfirmOptions options) {
  if (!navigator) co_return false;
  confirms.push_back(options);
  if (!confirmScripts_.empty()) {
    const Script script = confirmScripts_.front();
    confirmScripts_.pop_front();
    // The action runs only for a scripted yes that also asks for it; a scripted no skips it.
    if (script.answer && script.runAction && options.action) {
      try {
        co_await options.action();
      } catch (...) {
        co_return false;  // the real dialog would stay open; the script ends it as cancelled
      }
    }
    co_return script.answer;
  }
  auto p = std::make_shared<Pending>();
  p->kind = Pending::Kind::confirm;
  pending_.push_back(p);
  PendingAwaiter awaiter{p};  // named: GCC 12 mishandles a temporary awaiter holding a shared_ptr
  const QVariant v = co_await awaiter;
  co_return v.toBool();
}

QCoro::Task<QVariant> FakeUiHost::sheet(const QString& componentUrl, const QVariantMap& properties,
                                        SheetOptions options) {
  if (!navigator) co_return QVariant();
  sheets.push_back({componentUrl, properties, options});
  if (!sheetScripts_.empty()) {
    QVariant v = sheetScripts_.front();
    sheetScripts_.pop_front();
    co_return v;
  }
  auto p = std::make_shared<Pending>();
  p->kind = Pending::Kind::sheet;
  pending_.push_back(p);
  PendingAwaiter awaiter{p};  // named: GCC 12 mishandles a temporary awaiter holding a shared_ptr
  QVariant value = co_await awaiter;
  co_return value;
}

void FakeUiHost::toast(AppToastType type, const QString& text) {
  if (!navigator || text.trimmed().isEmpty()) return;
  toasts.push_back({type, text});
}

QStringList FakeUiHost::toastTexts() const {
  QStringList out;
  for (const auto& t : toasts) out << t.text;
  return out;
}

namespace {
// If the answer is already there, the coroutine goes on without suspending.
bool PendingAwaiter::await_ready() const noexcept { return pending->value.has_value(); }
void PendingAwaiter::await_suspend(std::coroutine_handle<> h) { pending->waiter = h; }
QVariant PendingAwaiter::await_resume() { return *pending->value; }
}  // namespace

}  // namespace vosk::test
