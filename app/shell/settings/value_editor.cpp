/*
 * Edits one value in a confirm dialog. The dialog's QML content and the save action share one
 * ValueEditorState: the content writes the typed text into it, and the action reads that text and
 * puts a refusal's message back.
 */
#include "app/shell/settings/value_editor.h"

#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

#include <QPointer>

namespace vosk {

QCoro::Task<bool> ValueEditor::edit(QString title, QString text, QString hint, Save save) {
  // Released after the dialog has closed, in a later turn of the event loop.
  auto* state = new ValueEditorState(std::move(text), std::move(hint));
  QPointer<ValueEditorState> guard(state);
  ConfirmOptions options;
  options.title = std::move(title);
  options.confirmLabel = TextLookup::text(QStringLiteral("common.save"));
  options.cancelLabel = TextLookup::text(QStringLiteral("common.cancel"));
  options.contentUrl = QStringLiteral("qrc:/shell/qml/settings/ValueEditorContent.qml");
  options.contentProperties = {{QStringLiteral("editor"), QVariant::fromValue<QObject*>(state)}};
  options.action = [guard, save]() -> QCoro::Task<void> {
    if (!guard) co_return;
    QCoro::Task<std::optional<QString>> saving = save(guard->text());
    const std::optional<QString> error = co_await std::move(saving);
    if (!error) co_return;
    // The message is set before the throw that keeps the dialog open. A later save runs this
    // action again and reads the text afresh, so a corrected value gets a new check.
    if (guard) guard->setError(*error);
    throw ConfirmRefused();
  };
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  const bool saved = co_await std::move(dialog);
  if (guard) guard->deleteLater();
  co_return saved;
}

}  // namespace vosk
