#pragma once
#include <QString>
#include <functional>

namespace vosk {

// Copying and sharing an invitation code. There is no system share dialog: the share text goes
// to the clipboard.
class InviteShare {
 public:
  // The site's address with its `code` query parameter set to the code (an existing one
  // replaced in place, every other parameter kept). The address unchanged when it is empty, the
  // code is empty or it is no valid URI.
  static QString linkWithCode(const QString& websiteUrl, const QString& code);
  // "invite.code.shareText" with the brand's share name, the code and the link.
  static QString shareText(const QString& code, const QString& websiteUrl);

  static void copyCode(const QString& code);
  static void shareCode(const QString& code, const QString& websiteUrl);
  // Tests: where copies go (empty: the system clipboard).
  static void setClipboardForTest(std::function<void(const QString&)> sink);
  static void copyToClipboard(const QString& text);
};

}  // namespace vosk
