#include "app/account/legal_consent_prompt.h"

#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

namespace vosk {

QCoro::Task<bool> LegalConsentPrompt::ask() {
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("legal.consent.title"));
  options.confirmLabel = TextLookup::text(QStringLiteral("legal.consent.accept"));
  options.cancelLabel = TextLookup::text(QStringLiteral("legal.consent.refuse"));
  options.contentUrl = QString::fromLatin1(kContentUrl);
  // With an action the dialog is not dismissed by a tap outside: only the two buttons answer.
  options.action = []() -> QCoro::Task<void> { co_return; };
  const bool accepted = co_await UiHost::instance().confirm(std::move(options));
  co_return accepted;
}

}  // namespace vosk
