/*
 * Lets service code run without a real interface or real frames. Routes passed to replaceAll are
 * recorded and the last one serves as the current route, while dialogs finish at once. Frame
 * callbacks wait in a queue until the test runs a frame.
 */
#pragma once
#include "app/foundation/ui_host.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace vosk::test {

// Records navigation; dialogs answer their negative value.
class ServiceUiRecorder : public UiHost {
 public:
  QStringList replaced;
  bool hasNavigator() const override { return true; }
  QString currentRoute() const override { return replaced.isEmpty() ? QString() : replaced.last(); }
  void replaceAll(const QString& route, const QVariantMap&) override { replaced << route; }
  void push(const QString&, const QVariantMap&) override {}
  void pop() override {}
  QCoro::Task<void> alert(const QString&, const QString&, const QString&) override { co_return; }
  QCoro::Task<bool> confirm(ConfirmOptions) override { co_return false; }
  QCoro::Task<QVariant> sheet(const QString&, const QVariantMap&, SheetOptions) override { co_return QVariant(); }
  void toast(AppToastType, const QString&) override {}
};

// Frames run when the test says so.
class ServiceFrames : public FrameClock {
 public:
  std::vector<std::function<void()>> pending;
  // Both kinds of callback share one queue, so a single runFrame runs them in the order they were
  // added.
  void afterCurrentFrame(std::function<void()> fn) override { pending.push_back(std::move(fn)); }
  void afterNextFrame(std::function<void()> fn) override { pending.push_back(std::move(fn)); }
  void runFrame() {
    // The queue is moved out first: a callback that schedules another one adds it to the next
    // frame and does not disturb this loop.
    auto now = std::move(pending);
    pending.clear();
    for (auto& fn : now) fn();
  }
};

}  // namespace vosk::test
