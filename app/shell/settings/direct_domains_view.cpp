/*
 * Runs the edits of the direct-domain list as coroutines over VpnSettings, with confirmation
 * dialogs and toasts from UiHost. The invokable methods hand these coroutines to detachTask, so
 * QML does not wait for them. The view keeps no copy of the list: a change in the store comes back
 * through directDomainsChanged. View and store can both disappear during a co_await, so code that
 * runs after one reaches them through QPointer copies made before it.
 */
#include "app/shell/settings/direct_domains_view.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/shell/components/tap_guard.h"
#include "app/shell/settings/value_editor.h"
#include "app/vpn/vpn_settings.h"

namespace vosk {
namespace {

QString t(const char* key, const TextLookup::Params& params = {}) { return TextLookup::text(QString::fromLatin1(key), params); }

}  // namespace

DirectDomainsView::DirectDomainsView(VpnSettings* settings, QObject* parent) : QObject(parent), settings_(settings) {
  // Forwards the store's signal as this view's own, which makes QML read domains() again.
  if (settings_) connect(settings_, &VpnSettings::directDomainsChanged, this, &DirectDomainsView::domainsChanged);
}

QStringList DirectDomainsView::domains() const { return settings_ ? settings_->directDomains() : QStringList(); }

void DirectDomainsView::setError(const QString& error) {
  if (error == error_) return;
  error_ = error;
  emit errorChanged();
}

QCoro::Task<bool> DirectDomainsView::add(QString text) {
  // Blank text or a missing store answers false without touching the error already shown.
  if (text.trimmed().isEmpty() || !settings_) co_return false;
  QPointer<DirectDomainsView> self(this);
  // The store normalises the text itself (scheme, path, port, "*." …).
  QCoro::Task<std::optional<QString>> adding = settings_->addDirectDomain(text);
  // The store answers with an error message, or with nullopt when the entry was added.
  const std::optional<QString> error = co_await std::move(adding);
  if (!self) co_return false;
  // On success this sets an empty string, which clears the message of an earlier failed attempt.
  setError(error.value_or(QString()));
  co_return !error;
}

QCoro::Task<void> DirectDomainsView::remove(QString entry) {
  // A local copy is needed because settings_ is a member of this view, which may be gone when the
  // dialog closes. Nothing after the wait uses the view, so a confirmed removal goes through
  // without it.
  QPointer<VpnSettings> settings(settings_);
  ConfirmOptions options;
  options.title = t("vpn_settings.direct.remove.title");
  options.body = t("vpn_settings.direct.remove.desc", {{QStringLiteral("domain"), entry}});
  options.destructive = true;
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  if (!co_await std::move(dialog) || !settings) co_return;
  QCoro::Task<void> removal = settings->removeDirectDomain(entry);
  co_await std::move(removal);
}

QCoro::Task<void> DirectDomainsView::clearAll() {
  QPointer<DirectDomainsView> self(this);
  QPointer<VpnSettings> settings(settings_);
  ConfirmOptions options;
  options.title = t("vpn_settings.direct.clear.title");
  options.body = t("vpn_settings.direct.clear.desc");
  options.destructive = true;
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  // A declined dialog and a vanished store both end here, with the list unchanged.
  if (!co_await std::move(dialog) || !settings) co_return;
  QCoro::Task<void> clearing = settings->clearDirectDomains();
  co_await std::move(clearing);
  // The clearing itself does not depend on the view; only the toast is left out once the page is
  // gone.
  if (self) UiHost::instance().toast(AppToastType::success, t("vpn_settings.direct.cleared"));
}

// Shows a confirm dialog whose content edits a ValueEditorState, then imports the text found in
// it. The editor is shared by pointer: QML writes into it and this coroutine reads it once the
// dialog has answered.
QCoro::Task<void> DirectDomainsView::importFromDialog() {
  QPointer<DirectDomainsView> self(this);
  QPointer<VpnSettings> settings(settings_);
  // Released after the dialog has closed, in a later turn of the event loop.
  auto* editor = new ValueEditorState(QString(), t("vpn_settings.direct.import.hint"));
  QPointer<ValueEditorState> text(editor);
  ConfirmOptions options;
  options.title = t("vpn_settings.direct.import.title");
  options.confirmLabel = t("vpn_settings.direct.import.action");
  options.contentUrl = QStringLiteral("qrc:/shell/qml/settings/DirectImportContent.qml");
  // Passed as a QObject pointer, so the dialog content works on this very editor and not on a
  // copy.
  options.contentProperties = {{QStringLiteral("editor"), QVariant::fromValue<QObject*>(editor)}};
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  const bool confirmed = co_await std::move(dialog);
  // The text is read before the editor's deletion is queued. The release comes ahead of the
  // `confirmed` check, so a cancelled dialog frees the editor as well.
  const QString pasted = text ? text->text() : QString();
  if (text) text->deleteLater();
  if (!confirmed || !settings) co_return;
  QCoro::Task<VpnSettings::ImportResult> importing = settings->importDirectDomains(pasted);
  const VpnSettings::ImportResult r = co_await std::move(importing);
  // The import is already stored at this point; without the page only its result toast is skipped.
  if (!self) co_return;
  // With 3 added and 2 skipped the partial text names both numbers, with 3 and 0 the plain success
  // text appears, and with none added the warning appears whatever was skipped.
  if (r.added > 0 && r.skipped > 0)
    UiHost::instance().toast(AppToastType::success,
                             t("vpn_settings.direct.import.partial", {{QStringLiteral("added"), QString::number(r.added)},
                                                                      {QStringLiteral("skipped"), QString::number(r.skipped)}}));
  else if (r.added > 0)
    UiHost::instance().toast(AppToastType::success,
                             t("vpn_settings.direct.import.done", {{QStringLiteral("added"), QString::number(r.added)}}));
  else
    UiHost::instance().toast(AppToastType::warning, t("vpn_settings.direct.import.none"));
}

void DirectDomainsView::addFromField(const QString& text, const QJSValue& onDone) {
  QPointer<DirectDomainsView> self(this);
  // State is passed as parameters, not captures, since the lambda object is gone before the
  // coroutine resumes.
  detachTask([](QPointer<DirectDomainsView> self, QString text, QJSValue done) -> QCoro::Task<void> {
    if (!self) co_return;
    QCoro::Task<bool> adding = self->add(text);
    const bool added = co_await std::move(adding);
    // The page may have closed during the add, in which case its callback is not called.
    if (self && done.isCallable()) done.call({QJSValue(added)});
  }(self, text, onDone), QStringLiteral("direct domain add"));
}

void DirectDomainsView::confirmRemove(const QString& entry) { detachTask(remove(entry), QStringLiteral("direct domain removal")); }
void DirectDomainsView::confirmClearAll() { detachTask(clearAll(), QStringLiteral("direct domains clear")); }

void DirectDomainsView::openImport() {
  QPointer<DirectDomainsView> self(this);
  // Holds a QPointer in place of `this`, so a run after the view's destruction does nothing.
  TapGuard::run([self] {
    if (self) detachTask(self->importFromDialog(), QStringLiteral("direct domains import"));
  });
}

}  // namespace vosk
