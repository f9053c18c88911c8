/*
 * Builds invitation links and share texts and copies them to the clipboard. The share text embeds
 * the link, so sharing runs from the link builder through the text lookup to the copy, while
 * copying a code skips both earlier steps. Both actions end in the same copy function, which
 * prefers a process-wide sink when one is set, and then report success.
 */
#include "app/referral/invite/invite_share.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <QUrlQuery>

#include "app/foundation/text_lookup.h"
#include "app/referral/referral_errors.h"

namespace vosk {
namespace {

// The static is created on first use and returned by reference, so setClipboardForTest replaces
// the very object copyToClipboard reads. A sink stays in force until another call replaces it.
std::function<void(const QString&)>& clipboardSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

}  // namespace

QString InviteShare::linkWithCode(const QString& websiteUrl, const QString& code) {
  const QString address = websiteUrl.trimmed();
  if (address.isEmpty() || code.isEmpty()) return address;
  QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return address;
  QUrlQuery query(url);
  // Items are read and written back fully encoded, so an escaped "&" inside another parameter
  // cannot turn into a separator.
  const auto items = query.queryItems(QUrl::FullyEncoded);
  QList<QPair<QString, QString>> kept;
  bool placed = false;
  // The code must be encoded before it joins the encoded items: "a&b" becomes "a%26b" and stays
  // one value.
  const QString encodedCode = QString::fromLatin1(QUrl::toPercentEncoding(code));
  for (const auto& item : items) {
    if (item.first == QLatin1String("code")) {
      // Only the first "code" item is rewritten and later duplicates are dropped:
      // "?code=1&x=2&code=3" with code AB becomes "?code=AB&x=2".
      if (!placed) kept.append({item.first, encodedCode});
      placed = true;
    } else {
      kept.append(item);
    }
  }
  if (!placed) kept.append({QStringLiteral("code"), encodedCode});
  QUrlQuery rebuilt;
  rebuilt.setQueryItems(kept);
  url.setQuery(rebuilt.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url.toString(QUrl::FullyEncoded);
}

QString InviteShare::shareText(const QString& code, const QString& websiteUrl) {
  return TextLookup::text(QStringLiteral("invite.code.shareText"),
                          {{QStringLiteral("app"), TextLookup::text(QStringLiteral("brand.shareName"))},
                           {QStringLiteral("code"), code},
                           {QStringLiteral("url"), linkWithCode(websiteUrl, code)}});
}

void InviteShare::copyToClipboard(const QString& text) {
  if (clipboardSink()) {
    clipboardSink()(text);
    return;
  }
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

void InviteShare::copyCode(const QString& code) {
  copyToClipboard(code);
  ReferralErrors::success(TextLookup::text(QStringLiteral("invite.code.copied")));
}

void InviteShare::shareCode(const QString& code, const QString& websiteUrl) {
  copyToClipboard(shareText(code, websiteUrl));
  ReferralErrors::success(TextLookup::text(QStringLiteral("invite.code.shareCopied")));
}

void InviteShare::setClipboardForTest(std::function<void(const QString&)> sink) { clipboardSink() = std::move(sink); }

}  // namespace vosk
