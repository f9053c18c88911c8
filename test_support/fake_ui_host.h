#pragma once
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "app/foundation/ui_host.h"

namespace vosk::test {

// A scriptable UiHost: records navigation, dialogs, sheets and toasts. Answers come from
// queued scripts (answerConfirm, answerSheet) or, when none is queued, stay pending until the
// test calls completeConfirm / completeSheet / completeAlert. Without a navigator it answers
// like the real host before the application root exists.
class FakeUiHost final : public UiHost {
 public:
  struct Toast {
    AppToastType type;
    QString text;
  };
  struct Alert {
    QString title, message, confirmLabel;
  };
  struct Sheet {
    QString componentUrl;
    QVariantMap properties;
    SheetOptions options;
  };

  FakeUiHost();
  ~FakeUiHost() override;

  bool navigator = true;
  QStringList routes;    // the page stack, oldest first
  QStringList replaced;  // every replaceAll target, in order
  QStringList prepared;  // every prepare hint, in order
  std::vector<Toast> toasts;
  std::vector<Alert> alerts;
  std::vector<ConfirmOptions> confirms;
  std::vector<Sheet> sheets;

  // Queues the answer of the next confirm. With runAction the confirm's action runs first (as a
  // tap on the confirm button would); a failing action answers per failedActionAnswer.
  void answerConfirm(bool answer, bool runAction = true);
  void answerSheet(QVariant value);
  // Completes the oldest pending dialog or sheet.
  bool completeConfirm(bool answer);
  bool completeAlert();
  bool completeSheet(QVariant value);
  int pendingDialogs() const;

  bool hasNavigator() const override { return navigator; }
  QString currentRoute() const override { return routes.isEmpty() ? QString() : routes.last(); }
  void replaceAll(const QString& route, const QVariantMap& args = {}) override;
  void push(const QString& route, const QVariantMap& args = {}) override;
  void pop() override;
  void prepare(const QString& route) override { prepared << route; }
  QCoro::Task<void> alert(const QString& message, const QString& title, const QString& confirmLabel = {}) override;
  QCoro::Task<bool> confirm(ConfirmOptions options) override;
  QCoro::Task<QVariant> sheet(const QString& componentUrl, const QVariantMap& properties = {},
                              SheetOptions options = {}) override;
  void toast(AppToastType type, const QString& text) override;

  QStringList toastTexts() const;

  class Scope {
   public:
    explicit Scope(FakeUiHost& host) { UiHost::setInstance(&host); }
    ~Scope() { UiHost::setInstance(nullptr); }
  };

  struct Pending;  // one dialog or sheet waiting for an answer

 private:
  struct Script {
    bool answer;
    bool runAction;
  };
  std::deque<Script> confirmScripts_;
  std::deque<QVariant> sheetScripts_;
  std::deque<std::shared_ptr<Pending>> pending_;
};

}  // namespace vosk::test
