/*
 * Combines two sources: the installed applications, loaded once at construction into apps_, and
 * the selection, which stays in VpnSettings and is read anew when needed. visibleApps() filters
 * the former using the latter, and selectVisible() adds what that filter shows. Edits build a
 * complete new id list and write it through save(); the store's change signals then refresh QML.
 * The invokable wrappers detach the coroutines so that QML does not wait.
 */
#include "app/shell/settings/per_app_view.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/enum_names.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/vpn/vpn_settings.h"

namespace vosk {
namespace {

QString t(const char* key, const TextLookup::Params& params = {}) { return TextLookup::text(QString::fromLatin1(key), params); }

}  // namespace

PerAppView::PerAppView(VpnSettings* settings, Source source, QObject* parent)
    : QObject(parent), settings_(settings), source_(std::move(source)) {
  // An empty std::function would throw when called, so a source that lists nothing takes its
  // place.
  if (!source_) source_ = []() -> QCoro::Task<QList<InstalledApp>> { co_return QList<InstalledApp>(); };
  if (settings_) {
    const auto changed = [this] {
      emit selectionChanged();
      // The selection also decides which rows visibleApps() lets through, so the view has to be
      // read again along with the counts and mode.
      emit viewChanged();
    };
    connect(settings_, &VpnSettings::perAppModeChanged, this, changed);
    connect(settings_, &VpnSettings::perAppPackagesChanged, this, changed);
    connect(settings_, &VpnSettings::perAppExcludedChanged, this, changed);
  }
  // QCoro tasks start running at once, so with a source that does not suspend the loading can
  // finish inside this constructor. It therefore comes after source_ is set and the signals are
  // connected.
  detachTask(loadApps(), QStringLiteral("installed apps"));
}

QString PerAppView::mode() const { return settings_ ? settings_->perAppModeName() : enumValueName(PerAppMode::all); }

// A set, because visibleApps() looks up each application and a list would be searched from the
// start every time.
QSet<QString> PerAppView::selectedSet() const {
  const QStringList list = settings_ ? settings_->perAppList() : QStringList();
  return QSet<QString>(list.begin(), list.end());
}

int PerAppView::selectedCount() const { return settings_ ? int(settings_->perAppList().size()) : 0; }

// Depends on the system filter alone; neither the search text nor the selection changes this
// number.
int PerAppView::totalCount() const {
  int n = 0;
  for (const InstalledApp& app : apps_)
    if (!hideSystem_ || !app.system) ++n;
  return n;
}

QList<InstalledApp> PerAppView::visibleApps() const {
  const QSet<QString> selected = selectedSet();
  QList<InstalledApp> out;
  for (const InstalledApp& app : apps_) {
    const bool isSelected = selected.contains(app.id);
    // A selected system application stays visible despite the filter, so that it can still be
    // deselected.
    if (hideSystem_ && app.system && !isSelected) continue;
    if (onlySelected_ && !isSelected) continue;
    // query_ is already lower case, so lowering the label and id makes the match case-insensitive.
    // Either one may contain the text.
    if (!query_.isEmpty() && !app.label.toLower().contains(query_) && !app.id.toLower().contains(query_)) continue;
    out.append(app);
  }
  return out;
}

QVariantList PerAppView::visibleAppsVariant() const {
  const QSet<QString> selected = selectedSet();
  QVariantList out;
  for (const InstalledApp& app : visibleApps())
    out.append(QVariantMap{{QStringLiteral("id"), app.id},
                           {QStringLiteral("label"), app.label},
                           {QStringLiteral("system"), app.system},
                           {QStringLiteral("selected"), selected.contains(app.id)}});
  return out;
}

QCoro::Task<void> PerAppView::loadApps() {
  QPointer<PerAppView> self(this);
  // The copy lives in the coroutine frame. If the view is destroyed during the wait, source_ goes
  // with it, but a callable still needed by its own running coroutine survives here.
  const Source source = source_;
  QList<InstalledApp> apps;
  try {
    QCoro::Task<QList<InstalledApp>> listing = source();
    apps = co_await std::move(listing);
  } catch (...) {
    // No list to choose from: the empty state.
  }
  // Members may be touched only after this check.
  if (!self) co_return;
  apps_ = std::move(apps);
  // Also reached when the source threw: apps is then empty and loading still ends.
  loading_ = false;
  emit appsChanged();
  emit viewChanged();
}

// Replaces the whole stored selection with `ids`, so callers pass the full list and not just a
// change. Without a store it does nothing.
QCoro::Task<void> PerAppView::save(QStringList ids) {
  if (!settings_) co_return;
  QCoro::Task<void> write = settings_->savePerAppSelection(std::move(ids));
  co_await std::move(write);
}

// With a, b stored, toggling b saves a, and toggling c saves a, b, c. Ids that are not in apps_
// are accepted too.
QCoro::Task<void> PerAppView::toggle(QString id) {
  QStringList list = settings_ ? settings_->perAppList() : QStringList();
  if (list.contains(id))
    list.removeAll(id);
  else
    list.append(id);
  QCoro::Task<void> write = save(list);
  co_await std::move(write);
}

// Adds the rows that pass the current filters and search, leaving the existing selection in place.
// With onlySelected_ on, those rows are all selected already, so nothing is added.
QCoro::Task<void> PerAppView::selectVisible() {
  QPointer<PerAppView> self(this);
  const QSet<QString> selected = selectedSet();
  QStringList adding;
  for (const InstalledApp& app : visibleApps())
    if (!selected.contains(app.id)) adding.append(app.id);
  if (adding.isEmpty()) co_return;
  // Counts only new ids: 29 are added straight away, 30 ask first.
  if (adding.size() >= kConfirmSelectAt) {
    ConfirmOptions options;
    options.title = t("vpn_settings.perApp.confirmSelectAll.title", {{QStringLiteral("count"), QString::number(adding.size())}});
    options.body = mode() == QLatin1String("blacklist") ? t("vpn_settings.perApp.confirmSelectAll.content.blacklist")
                                                       : t("vpn_settings.perApp.confirmSelectAll.content");
    options.confirmLabel = t("vpn_settings.perApp.selectVisible");
    QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
    // mode() and save() work on this view, so a view destroyed while the dialog was open must stop
    // here.
    if (!co_await std::move(dialog) || !self) co_return;
  }
  // Read after the dialog, so that selection changes made while it was open are not overwritten by
  // an older list.
  QStringList list = settings_ ? settings_->perAppList() : QStringList();
  list.append(adding);
  QCoro::Task<void> write = save(list);
  co_await std::move(write);
}

QCoro::Task<void> PerAppView::clear() {
  QCoro::Task<void> write = save({});
  co_await std::move(write);
}

void PerAppView::setQuery(const QString& text) {
  // Normalised once here, as visibleApps() compares against lower-case text: "  Mail " becomes
  // "mail". Typing only extra outer spaces then leaves query_ equal and sends no signal.
  const QString query = text.trimmed().toLower();
  if (query == query_) return;
  query_ = query;
  emit viewChanged();
}

void PerAppView::toggleHideSystem() {
  hideSystem_ = !hideSystem_;
  emit viewChanged();
}

// Affects visibleApps() only; the stored selection does not change.
void PerAppView::toggleOnlySelected() {
  onlySelected_ = !onlySelected_;
  emit viewChanged();
}

void PerAppView::toggleApp(const QString& id) { detachTask(toggle(id), QStringLiteral("per-app toggle")); }
void PerAppView::selectVisibleApps() { detachTask(selectVisible(), QStringLiteral("per-app select visible")); }
// Empties the stored selection without a confirmation, including entries the filters hide.
void PerAppView::clearSelection() { detachTask(clear(), QStringLiteral("per-app clear")); }

}  // namespace vosk
