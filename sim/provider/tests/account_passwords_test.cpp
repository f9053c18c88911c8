/*
 * Tests how account passwords are kept and how time-based codes are worked out. The password tests
 * go from a single account's JSON up to a server whose data folder is opened twice; the TOTP test
 * uses published vectors with fixed times, so it does not depend on the clock.
 */
#include "sim/provider/demo_data.h"
#include "sim/provider/provider_server.h"
#include "sim/provider/routes/account_passwords.h"
#include "sim/provider/totp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace vosk::sim {
namespace {

TEST(AccountPasswordsTest, StoresOnlyASaltedHashAndChecksIt) {
  nlohmann::json a = {{"id", 1}, {"password", "legacy secret"}};
  // upgrade() turns the plain "password" member into a hash and reports that it changed the
  // account.
  EXPECT_TRUE(AccountPasswords::upgrade(a));
  EXPECT_FALSE(a.contains("password"));
  EXPECT_TRUE(AccountPasswords::verify(a, "legacy secret"));
  EXPECT_FALSE(AccountPasswords::verify(a, "legacy secreT"));
  EXPECT_FALSE(AccountPasswords::verify(a, ""));

  nlohmann::json b = {{"id", 2}};
  AccountPasswords::set(b, "legacy secret");
  EXPECT_NE(a["password_hash"], b["password_hash"]);  // salted
  EXPECT_EQ(a.dump().find("legacy secret"), std::string::npos);

  // Damaged records must fail even for an empty password: no text, empty salt and digest, another
  // scheme, and a round count that is not a number.
  for (const char* stored : {"", "pbkdf2-sha256$1$$", "md5$1$AAAA$AAAA", "pbkdf2-sha256$x$AAAA$AAAA"}) {
    const nlohmann::json bad = {{"password_hash", stored}};
    EXPECT_FALSE(AccountPasswords::verify(bad, "")) << stored;
  }
  EXPECT_FALSE(AccountPasswords::verify(nlohmann::json{{"password_hash", 5}}, "x"));
}

TEST(AccountPasswordsTest, DemoPasswordIsStableForItsFolderAndNeverStoredInTheClear) {
  QTemporaryDir dir;
  QString first;
  {
    // The inner scope ends the first server before the second opens the folder, so the second has
    // to rely on what is on disk.
    ProviderServer server;
    ASSERT_TRUE(server.openDataDir(dir.path()));
    first = DemoData::demoPassword(server);
    ASSERT_GE(first.size(), 12);
    EXPECT_TRUE(AccountPasswords::verify(server.store(QStringLiteral("accounts"))["users"][0], first.toStdString()));
  }
  ProviderServer again;
  ASSERT_TRUE(again.openDataDir(dir.path()));
  EXPECT_EQ(DemoData::demoPassword(again), first);
  QFile accounts(dir.filePath(QStringLiteral("accounts.json")));
  ASSERT_TRUE(accounts.open(QIODevice::ReadOnly));
  EXPECT_FALSE(accounts.readAll().contains(first.toUtf8()));
  // Masks out the owner's bits: neither group nor others may read the key file.
  EXPECT_EQ(QFile(dir.filePath(QStringLiteral("demo.key"))).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
}

TEST(TotpTest, MatchesTheReferenceVectorsAndAcceptsOneStepOfDrift) {
  // RFC 6238 appendix B, SHA-1 key "12345678901234567890", last six digits.
  const QString secret = Totp::base32Encode("12345678901234567890");
  EXPECT_EQ(secret, QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"));
  const struct { qint64 t; const char* code; } vectors[] = {
      {59, "287082"}, {1111111109, "081804"}, {1111111111, "050471"}, {1234567890, "005924"}, {2000000000, "279037"}};
  for (const auto& v : vectors) EXPECT_EQ(Totp::code(secret, v.t).value_or(QString()), QLatin1String(v.code)) << v.t;
  // Time 59 lies in 30-second step 1 and 89 in step 2, so the code is one step old and passes. At
  // 120, step 4, it is three steps old.
  EXPECT_TRUE(Totp::verify(secret, QStringLiteral("287082"), 59 + 30));
  EXPECT_FALSE(Totp::verify(secret, QStringLiteral("287082"), 59 + 61));
  EXPECT_FALSE(Totp::verify(secret, QStringLiteral("28708"), 59));
  EXPECT_FALSE(Totp::code(QStringLiteral("not base32!"), 59).has_value());
  // 32 base32 characters of 5 bits each make a 160-bit secret.
  EXPECT_EQ(Totp::generateSecret().size(), 32);
  EXPECT_TRUE(Totp::provisioningUri("VoskVPN", "a@b.c", secret).startsWith("otpauth://totp/VoskVPN:a%40b.c?secret="));
}

}  // namespace
}  // namespace vosk::sim
