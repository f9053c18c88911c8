/*
 * Turns route names into pages on the QML frame's stack and keeps the matching history in routes_.
 * Both replaceAll() and push() go through open(), which takes the page that prepare() built ahead
 * when it fits, or else has the frame build one from its URL, and then ties the route's binding to
 * the page's lifetime. Dialogs and sheets are coroutines: a controller goes to the frame, the
 * coroutine waits for its result, and popups_ holds the controller until then. Without an attached
 * frame, navigation does nothing and popups answer at once.
 */
#include "app/shell/frame/qml_ui_host.h"

#include <QDebug>
#include <QQmlEngine>
#include <QQuickItem>

#include "app/foundation/clock.h"
#include "app/foundation/error_reporter.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/frame/page_prebuilder.h"
#include "app/shell/frame/route_binding.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "app/shell/overlays/app_toast.h"
#include "app/shell/overlays/sheet_controller.h"

namespace vosk {

namespace {

// The table's name of a shown path: "/orders/detail/42" is "/orders/detail/:tradeNo", so a
// report never carries an order number, id or address that a path held.
QString routeName(const QString& path) {
  // The first navigation has no page to come from, so its origin is reported as an empty name
  // instead of being matched against the table.
  if (path.isEmpty()) return {};
  return AppRoutes::match(path).entry->name;
}

// The crash-report client's navigation observer.
void recordRouteChange(const char* action, const QString& fromPath, const QString& toPath) {
  ErrorReporter::instance().recordNavigation(
      {QString::fromLatin1(action), routeName(fromPath), routeName(toPath), Clock::instance().nowMs()});
}

}  // namespace

QmlUiHost::QmlUiHost(QObject* parent) : QObject(parent) {}

QmlUiHost::~QmlUiHost() {
  // Another host may have been installed since; only this host's own registration is withdrawn.
  if (&UiHost::instance() == this) UiHost::setInstance(nullptr);
  detach();
}

void QmlUiHost::attach(QQuickItem* frame) {
  frame_ = frame;
  AppToast::instance().setOverlayAvailable(frame != nullptr);
}

void QmlUiHost::detach() {
  // Goes first, while the stack that holds the hidden page is still attached.
  dropPrepared();
  if (frame_) AppToast::instance().clear();
  frame_ = nullptr;
  routes_.clear();
  AppToast::instance().setOverlayAvailable(false);
}

void QmlUiHost::replaceAll(const QString& route, const QVariantMap& args) { open(route, args, true); }

void QmlUiHost::push(const QString& route, const QVariantMap& args) { open(route, args, false); }

// Later sources overwrite earlier ones with the same key: path parameters, then the caller's
// arguments, then the placeholder's texts, then the binding's own properties. A tradeNo of 42 from
// the path therefore gives way to a tradeNo in args.
QVariantMap QmlUiHost::pageProperties(const RouteMatch& match, const QVariantMap& args, RouteBinding* binding) const {
  QVariantMap properties = match.params;
  // "id" names no property a QML page can declare: such a route hands it to its binding instead.
  properties.remove(QStringLiteral("id"));
  for (auto it = args.constBegin(); it != args.constEnd(); ++it) properties.insert(it.key(), it.value());
  if (AppRoutes::showsPlaceholder(match)) {
    properties.insert(QStringLiteral("routeName"), match.entry->name);
    properties.insert(QStringLiteral("titleKey"), match.entry->titleKey);
  }
  if (binding) {
    const QVariantMap extra = binding->pageProperties();
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) properties.insert(it.key(), it.value());
  }
  return properties;
}

void QmlUiHost::prepare(const QString& route) {
  dropPrepared();
  if (!frame_) return;
  QQmlEngine* engine = qmlEngine(frame_);
  auto* stack = qobject_cast<QQuickItem*>(frame_->property("stack").value<QObject*>());
  if (!engine || !stack) return;
  const RouteMatch match = AppRoutes::match(route);
  RouteBinding* binding = AppRoutes::makeBinding(match);
  if (binding) binding->buildingAhead();
  preparedRoute_ = route;
  preparedBinding_ = binding;
  // Built with empty arguments, which is why open() uses this page only for a navigation that
  // passes none.
  prebuilder_ = std::make_unique<PagePrebuilder>(engine, QUrl(AppRoutes::pageUrl(match)),
                                                 pageProperties(match, {}, binding), stack);
}

void QmlUiHost::dropPrepared() {
  prebuilder_.reset();  // the page first: it reads its binding
  delete preparedBinding_.data();
  preparedBinding_ = nullptr;
  preparedRoute_.clear();
}

// Returns false and leaves routes_ as it was when no frame is attached or the frame returns no
// page. An earlier prepared page is used up or dropped once a frame is there, even if showing the
// new one then fails.
bool QmlUiHost::open(const QString& route, const QVariantMap& args, bool replace) {
  if (!frame_) return false;
  const RouteMatch match = AppRoutes::match(route);
  // The page built ahead for this navigation, else the usual way with a new binding.
  std::unique_ptr<PagePrebuilder> built;
  RouteBinding* binding = nullptr;
  if (!preparedRoute_.isEmpty() && preparedRoute_ == route && args.isEmpty()) {
    built = std::move(prebuilder_);
    binding = preparedBinding_;
    // The binding now belongs to this navigation. If the pointer stayed set, the next
    // dropPrepared() would delete it under the shown page.
    preparedBinding_ = nullptr;
    preparedRoute_.clear();
  } else {
    dropPrepared();
    binding = AppRoutes::makeBinding(match);
  }
  const QString transition =
      match.entry->transition == RouteTransition::fade ? QStringLiteral("fade") : QStringLiteral("slide");
  QVariant result;
  // take() gives null when the page's file is still compiling or failed. The page is then built
  // from its URL, with the binding that prepare() already made.
  if (QQuickItem* ready = built ? built->take() : nullptr) {
    QMetaObject::invokeMethod(frame_, replace ? "replaceAllWithBuiltPage" : "pushBuiltPage",
                              Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, QVariant::fromValue<QObject*>(ready)),
                              Q_ARG(QVariant, transition));
    // take() handed the page over, so one that the frame did not accept has no other owner here.
    if (!result.value<QObject*>()) delete ready;
    PagePrebuilder::markShown(qobject_cast<QQuickItem*>(result.value<QObject*>()));
  } else {
    QMetaObject::invokeMethod(frame_, replace ? "replaceAllPages" : "pushPage", Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, AppRoutes::pageUrl(match)),
                              Q_ARG(QVariant, pageProperties(match, args, binding)), Q_ARG(QVariant, transition));
  }
  built.reset();
  auto* page = qobject_cast<QQuickItem*>(result.value<QObject*>());
  if (!page) {
    qWarning().noquote() << "route" << route << "could not be shown";
    // Without a page there is no destroyed signal to release the binding later.
    delete binding;
    return false;
  }
  if (binding) {
    // The page leaves the stack after its exit transition; what it showed goes after it.
    connect(page, &QObject::destroyed, binding, &QObject::deleteLater);
    binding->pageCreated(page);
  }
  // An unmatched path enters the history under the table's name for unknown routes, not as it was
  // typed.
  const QString name = match.entry->name == AppRoutes::kUnknown ? AppRoutes::kUnknown : route;
  recordRouteChange(replace ? "replace" : "push", currentRoute(), name);
  if (replace)
    routes_ = QStringList{name};
  else
    routes_.append(name);
  return true;
}

void QmlUiHost::pop() {
  // The last page stays. With A and B open, the report says B to A and the history keeps A; a
  // second call does nothing.
  if (!frame_ || routes_.size() <= 1) return;
  dropPrepared();
  QMetaObject::invokeMethod(frame_, "popPage");
  recordRouteChange("pop", routes_.last(), routes_.at(routes_.size() - 2));
  routes_.removeLast();
}

// Also clears entries whose controller has already been destroyed, so openPopups() stops counting
// them.
void QmlUiHost::forget(QObject* popup) {
  std::erase_if(popups_, [popup](const QPointer<QObject>& p) { return !p || p == popup; });
}

// Callers check frame_ first. The host may be destroyed while the dialog is open, so popups_ is
// touched after the wait only if self still points to it.
QCoro::Task<bool> QmlUiHost::showDialog(AppDialogController* controller) {
  QPointer<QmlUiHost> self(this);
  popups_.emplace_back(controller);
  QMetaObject::invokeMethod(frame_, "openDialog", Q_ARG(QVariant, QVariant::fromValue<QObject*>(controller)));
  const bool result = co_await controller->result();
  if (self) forget(controller);
  controller->deleteLater();
  co_return result;
}

QCoro::Task<void> QmlUiHost::alert(const QString& message, const QString& title, const QString& confirmLabel) {
  if (!frame_) co_return;
  ConfirmOptions options;
  options.title = title;
  options.body = message;
  options.confirmLabel = confirmLabel;
  co_await showDialog(new AppDialogController(AppDialogController::Kind::alert, std::move(options), this));
}

QCoro::Task<bool> QmlUiHost::confirm(ConfirmOptions options) {
  if (!frame_) co_return false;
  co_return co_await showDialog(new AppDialogController(AppDialogController::Kind::confirm, std::move(options), this));
}

QCoro::Task<QVariant> QmlUiHost::sheet(const QString& componentUrl, const QVariantMap& properties,
                                       SheetOptions options) {
  if (!frame_) co_return QVariant();
  QPointer<QmlUiHost> self(this);
  auto* controller = new SheetController(componentUrl, properties, std::move(options), this);
  popups_.emplace_back(controller);
  QMetaObject::invokeMethod(frame_, "openSheet", Q_ARG(QVariant, QVariant::fromValue<QObject*>(controller)));
  QVariant result = co_await controller->result();
  if (self) forget(controller);
  controller->deleteLater();
  co_return result;
}

void QmlUiHost::toast(AppToastType type, const QString& text) { AppToast::instance().show(text, type); }

// Skips controllers that are already gone, then asks the newest living one to close. Its entry is
// not removed here: showDialog() or sheet() does that when the result arrives.
void QmlUiHost::closeTopPopup() {
  while (!popups_.empty() && !popups_.back()) popups_.pop_back();
  if (popups_.empty()) return;
  QObject* top = popups_.back();
  if (auto* dialog = qobject_cast<AppDialogController*>(top)) {
    dialog->closeFromOutside();
  } else if (auto* sheetController = qobject_cast<SheetController*>(top)) {
    sheetController->dismiss();
  }
}

}  // namespace vosk
