#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace vosk {

// The service's long-lived signing keys that the client trusts, and the session-key label (the
// HKDF info). Both are build settings: "handshake.keys" as [{"kid": "...", "pub": "<base64>"}]
// and "handshake.label"; the compiled-in defaults are placeholders that match no real service.
struct HandshakeKeys {
  struct SigningKey {
    QString kid;
    QString publicKeyBase64;  // Ed25519, 32 bytes, standard base64
  };
  QList<SigningKey> keys;
  QString label;

  QStringList kids() const;
  const SigningKey* find(const QString& kid) const;

  static constexpr const char* kKeysSetting = "handshake.keys";
  static constexpr const char* kLabelSetting = "handshake.label";
  static HandshakeKeys placeholder();
  static HandshakeKeys fromBuildSettings();
};

}  // namespace vosk
