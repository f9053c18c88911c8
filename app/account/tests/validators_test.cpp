// The account forms' field rules.
#include "app/account/email_validator.h"
#include "app/account/invite_code_validator.h"
#include "app/account/password_validator.h"
#include "app/foundation/text_lookup.h"

#include <gtest/gtest.h>

using namespace vosk;

namespace {

class ValidatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers with the key itself followed by its parameters, so the tests compare keys and limits
    // instead of translated text, for example "validator.password.tooShort min=8".
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      QString out = key;
      for (const auto& [name, value] : params) out += " " + name + "=" + value;
      return out;
    });
  }
  void TearDown() override { TextLookup::install({}); }
};

// An empty optional means the input was accepted; it is turned into "none" so that both outcomes
// fit one string comparison.
QString orNone(const std::optional<QString>& v) { return v.value_or("none"); }

}  // namespace

TEST_F(ValidatorTest, EmailRules) {
  const QString local = QString(64, 'a');
  // The domain is filled up to the limit: 64 characters, the "@", 185 times "b" and ".com" make
  // 254. The table adds one more letter to reach 255, which must fail.
  const QString at254 = local + "@" + QString(254 - 64 - 1 - 4, 'b') + ".com";
  ASSERT_EQ(at254.size(), 254);
  const struct {
    QString email;
    QString expected;
  } cases[] = {
      {"", "validator.email.required"},
      {"a@b.c", "none"},
      {"first.last+tag@mail-host.example.org", "none"},
      {at254, "none"},
      {at254 + "m", "validator.email.invalid"},
      {"no-at.example.com", "validator.email.invalid"},
      {"a@nodot", "validator.email.invalid"},
      {"a b@c.de", "validator.email.invalid"},
      {"用户@example.com", "validator.email.invalid"},
  };
  for (const auto& c : cases) EXPECT_EQ(orNone(EmailValidator::check(c.email)), c.expected) << c.email.toStdString();
}

TEST_F(ValidatorTest, NewPasswordsNeedEightToOneHundredTwentyEight) {
  // Empty input has its own message and is not reported as too short.
  EXPECT_EQ(orNone(PasswordValidator::check("")), "validator.password.required");
  EXPECT_EQ(orNone(PasswordValidator::check(QString(7, 'x'))), "validator.password.tooShort min=8");
  EXPECT_EQ(orNone(PasswordValidator::check(QString(8, 'x'))), "none");
  EXPECT_EQ(orNone(PasswordValidator::check(QString(128, 'x'))), "none");
  EXPECT_EQ(orNone(PasswordValidator::check(QString(129, 'x'))), "validator.password.tooLong max=128");
  // Never trimmed: blanks count as characters.
  EXPECT_EQ(orNone(PasswordValidator::check("  abcdef")), "none");
}

TEST_F(ValidatorTest, SignInPasswordsOnlyNeedToBePresent) {
  EXPECT_EQ(orNone(PasswordValidator::checkPresent("")), "validator.password.required");
  EXPECT_EQ(orNone(PasswordValidator::checkPresent("abc")), "none");
  // Longer than the 128 allowed for a new password, yet accepted here: at sign-in the length rules
  // do not apply.
  EXPECT_EQ(orNone(PasswordValidator::checkPresent(QString(200, 'x'))), "none");
}

TEST_F(ValidatorTest, InvitationCodes) {
  // The flag decides about empty input alone; a code that was typed is checked whether or not one
  // is required.
  EXPECT_EQ(orNone(InviteCodeValidator::validate("", false)), "none");
  EXPECT_EQ(orNone(InviteCodeValidator::validate("", true)), "validator.code.required");
  EXPECT_EQ(orNone(InviteCodeValidator::validate("ABCD1234", false)), "none");
  // 64 characters is the last length accepted and 65 the first one refused.
  EXPECT_EQ(orNone(InviteCodeValidator::validate(QString(64, 'a'), false)), "none");
  EXPECT_EQ(orNone(InviteCodeValidator::validate(QString(65, 'a'), false)), "validator.code.invalid");
  EXPECT_EQ(orNone(InviteCodeValidator::validate("AB-12", false)), "validator.code.invalid");
  // The whole text must match: a trailing newline (a link's "%0A") or a non-ASCII letter fails.
  EXPECT_EQ(orNone(InviteCodeValidator::validate("ABCD1234\n", true)), "validator.code.invalid");
  EXPECT_EQ(orNone(InviteCodeValidator::validate(QStringLiteral("ABC\u00e9"), true)), "validator.code.invalid");
}
