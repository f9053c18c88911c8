#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace vosk {

// The celebration after a paid order: a modal card (a tap outside does not close it) with the
// success badge, the title and body, and either one button (OK, answers false) or, with the
// go-home button, that button (answers true) above the OK one.
class PurchaseSuccessDialog {
 public:
  static constexpr const char* kContentUrl = "qrc:/store/qml/PurchaseSuccessDialog.qml";

  struct Content {
    QString title;
    QString body;
    QString okLabel;      // empty: "common.ok"
    QString goHomeLabel;  // empty: "purchase.success.goHome"
    bool showGoHome = false;
  };

  // The answer; false at once when there is no window to show it in.
  static QCoro::Task<bool> show(Content content);
};

}  // namespace vosk
