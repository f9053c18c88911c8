/*
 * Builds the table of signing keys that handshake replies are checked against, together with the
 * session-key label. fromBuildSettings starts from the placeholder and replaces the key list and
 * the label independently, so that setting one leaves the other at its default. The finished value
 * is then read through find and kids.
 */
#include "app/service/session/handshake_keys.h"

#include <nlohmann/json.hpp>

#include "app/foundation/build_settings.h"
#include "app/service/service_log.h"

namespace vosk {

QStringList HandshakeKeys::kids() const {
  QStringList out;
  for (const auto& k : keys) out << k.kid;
  return out;
}

// The pointer refers into keys: it is good only until that list changes or this object goes. With
// duplicate kids the first entry wins.
const HandshakeKeys::SigningKey* HandshakeKeys::find(const QString& kid) const {
  for (const auto& k : keys)
    if (k.kid == kid) return &k;
  return nullptr;
}

HandshakeKeys HandshakeKeys::placeholder() {
  // A key nobody holds the private half of (the bytes are SHA-256 of "VoskVPN placeholder handshake signing key"), so that an
  // unconfigured build trusts no one rather than a published test key.
  HandshakeKeys out;
  out.keys.append({QStringLiteral("vkpl01"), QStringLiteral("WXmP+u4usX5BxntCENQ08r76wZaalWgllVP7WsV5UZo=")});
  out.label = QStringLiteral("vosk/app/session/key/1");
  return out;
}

HandshakeKeys HandshakeKeys::fromBuildSettings() {
  HandshakeKeys out = placeholder();
  if (const auto value = BuildSettings::value(QString::fromLatin1(kKeysSetting))) {
    if (value->is_array()) {
      QList<SigningKey> keys;
      for (const auto& entry : *value) {
        if (!entry.is_object() || !entry.contains("kid") || !entry.contains("pub") || !entry["kid"].is_string() ||
            !entry["pub"].is_string()) {
          ServiceLog::warn(QStringLiteral("handshake.keys: skipping an entry without text kid and pub"));
          continue;
        }
        keys.append({QString::fromStdString(entry["kid"].get<std::string>()),
                     QString::fromStdString(entry["pub"].get<std::string>())});
      }
      // A list replaces the built-in table as a whole, even when it is empty or its entries were
      // all skipped; find then returns nullptr for any kid.
      out.keys = keys;
    } else {
      ServiceLog::warn(QStringLiteral("handshake.keys is not a list; using the built-in table"));
    }
  }
  out.label = BuildSettings::string(QString::fromLatin1(kLabelSetting), out.label);
  // A wrong length is only logged; the label is used as it stands.
  if (out.label.size() != 22) ServiceLog::warn(QStringLiteral("handshake.label is not 22 characters long"));
  return out;
}

}  // namespace vosk
