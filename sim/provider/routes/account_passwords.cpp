/*
 * Turns a password into a self-describing record, scheme$iterations$salt$hash, and checks a later
 * attempt by deriving again with the salt and count read from that record. Both paths share
 * derive(). The methods change only the account object passed in; saving the store is the caller's
 * part.
 */
#include "sim/provider/routes/account_passwords.h"

#include "app/foundation/crypto.h"

#include <openssl/evp.h>

#include <QByteArray>
#include <QList>
#include <QString>

namespace vosk::sim {

namespace {

// Stored in each record, so changing it leaves older hashes verifiable; changing kHashSize does
// not, since verify() demands exactly that size.
constexpr int kIterations = 100000;
constexpr int kSaltSize = 16;
constexpr int kHashSize = 32;
constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr qsizetype kMinLength = 8;
constexpr qsizetype kMaxLength = 128;

QByteArray derive(std::string_view password, const QByteArray& salt, int iterations) {
  QByteArray out(kHashSize, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), kHashSize, reinterpret_cast<unsigned char*>(out.data())) != 1) {
    // verify() takes the empty array as a mismatch.
    return {};
  }
  return out;
}

}  // namespace

void AccountPasswords::set(nlohmann::json& user, std::string_view password) {
  const QByteArray salt = crypto::randomBytes(kSaltSize);
  const QByteArray hash = derive(password, salt, kIterations);
  user["password_hash"] = std::string(kScheme) + "$" + std::to_string(kIterations) + "$" +
                          salt.toBase64().toStdString() + "$" + hash.toBase64().toStdString();
  user.erase("password");
}

bool AccountPasswords::verify(const nlohmann::json& user, std::string_view password) {
  const auto it = user.find("password_hash");
  if (it == user.end() || !it->is_string()) return false;
  const QList<QByteArray> parts = QByteArray::fromStdString(it->get<std::string>()).split('$');
  // Base64 has no '$', so a well-formed record splits into exactly four parts.
  if (parts.size() != 4 || parts[0] != QByteArray(kScheme.data(), qsizetype(kScheme.size()))) return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  // The upper bound limits how long a damaged record can keep the derivation busy.
  if (!ok || iterations < 1 || iterations > 10000000) return false;
  const QByteArray salt = QByteArray::fromBase64(parts[2]);
  const QByteArray expected = QByteArray::fromBase64(parts[3]);
  if (salt.isEmpty() || expected.size() != kHashSize) return false;
  const QByteArray actual = derive(password, salt, iterations);
  return !actual.isEmpty() && crypto::constantTimeEquals(actual, expected);
}

bool AccountPasswords::upgrade(nlohmann::json& user) {
  const auto it = user.find("password");
  if (it == user.end()) return false;
  if (it->is_string() && !user.contains("password_hash")) {
    // Copied first, because set() erases the member `it` points to.
    const std::string clear = it->get<std::string>();
    set(user, clear);
  } else {
    user.erase("password");
  }
  return true;
}

bool AccountPasswords::fits(std::string_view password) {
  // Counts UTF-16 units, not bytes: "é" is two bytes but counts as one.
  const qsizetype length = QString::fromUtf8(password.data(), qsizetype(password.size())).size();
  return length >= kMinLength && length <= kMaxLength;
}

}  // namespace vosk::sim
