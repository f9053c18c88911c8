#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace vosk {

// Why a direct (bypass) domain entry was refused: a message key of the translation table with
// its parameters.
struct DirectDomainError {
  QString key;                            // "vpn_settings.direct.err.<kind>"
  QList<QPair<QString, QString>> params;  // e.g. {"max", "253"}
  QString text() const;                   // the translated text
  friend bool operator==(const DirectDomainError&, const DirectDomainError&) = default;
};

// Normalisation and validation of the user's direct domains, shared by the list screen, the
// settings load and the connect flow.
class DirectDomainRules {
 public:
  static constexpr int kMaxEntries = 500;
  static constexpr int kMaxLength = 253;

  // Reduces what a user may paste (an address with scheme, user, port, path, "*." prefix) to the
  // lower-cased host.
  static QString normalize(const QString& text);
  // Nothing when the normalised entry is valid.
  static std::optional<DirectDomainError> validate(const QString& normalized);
  // Every entry normalised; invalid ones and repeats dropped; at most kMaxEntries.
  static QStringList sanitizeList(const QStringList& entries);
};

}  // namespace vosk
