#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "app/foundation/ui_host.h"

class QQuickItem;

namespace vosk {

class AppDialogController;
class PagePrebuilder;
class RouteBinding;
class SheetController;
struct RouteMatch;

// The UiHost of the running application: pages on the frame's stack, dialogs and sheets in
// its overlay, toasts through AppToast. Until a frame is attached it answers as "no
// navigator": dialogs return their negative value at once, toasts are only logged.
//
// Route names are resolved through AppRoutes: each push makes the route's binding, which lives
// until its page has left the stack. The frame (AppFrame.qml) provides the QML functions this
// host calls: pushPage(url, args, transition) and replaceAllPages(url, args, transition), both
// returning the page, pushBuiltPage(page, transition) and replaceAllWithBuiltPage(page,
// transition) for a page built ahead (see prepare), popPage(), openDialog(controller) and
// openSheet(controller).
class QmlUiHost : public QObject, public UiHost {
  Q_OBJECT
 public:
  explicit QmlUiHost(QObject* parent = nullptr);
  ~QmlUiHost() override;

  void attach(QQuickItem* frame);
  void detach();

  bool hasNavigator() const override { return frame_ != nullptr; }
  QString currentRoute() const override { return routes_.isEmpty() ? QString() : routes_.last(); }
  void replaceAll(const QString& route, const QVariantMap& args = {}) override;
  void push(const QString& route, const QVariantMap& args = {}) override;
  void pop() override;
  // Builds the route's page (and makes its binding) now, hidden in the frame's page stack; the
  // next replaceAll or push of that route without arguments shows it. Any other navigation, a
  // new prepare and detaching drop it, with its binding.
  void prepare(const QString& route) override;
  QString preparedRoute() const { return preparedRoute_; }

  QCoro::Task<void> alert(const QString& message, const QString& title, const QString& confirmLabel = {}) override;
  QCoro::Task<bool> confirm(ConfirmOptions options) override;
  QCoro::Task<QVariant> sheet(const QString& componentUrl, const QVariantMap& properties = {},
                              SheetOptions options = {}) override;
  void toast(AppToastType type, const QString& text) override;

  // Closes the topmost dialog (answering false) or sheet (answering none).
  Q_INVOKABLE void closeTopPopup();
  int openPopups() const { return static_cast<int>(popups_.size()); }
  // The controllers of the open dialogs and sheets, oldest first (for the frame and tests).
  QObject* topPopup() const { return popups_.empty() ? nullptr : popups_.back().data(); }

 private:
  bool open(const QString& route, const QVariantMap& args, bool replace);
  QVariantMap pageProperties(const RouteMatch& match, const QVariantMap& args, RouteBinding* binding) const;
  void dropPrepared();
  QCoro::Task<bool> showDialog(AppDialogController* controller);
  void forget(QObject* popup);

  QPointer<QQuickItem> frame_;
  QStringList routes_;
  QString preparedRoute_;
  std::unique_ptr<PagePrebuilder> prebuilder_;
  QPointer<RouteBinding> preparedBinding_;  // owned while its page waits
  std::vector<QPointer<QObject>> popups_;
};

}  // namespace vosk
