#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace vosk {

// System notifications. This platform shows none: the start step and show() complete at once.
// Callers still build their translated texts, so a platform that can show them needs no
// change at the call sites.
class LocalNotifier {
 public:
  // The one-time initialisation the boot runs after the legal consent.
  void start();
  bool started() const { return started_; }
  QCoro::Task<void> show(const QString& title, const QString& body);

 private:
  bool started_ = false;
};

}  // namespace vosk
