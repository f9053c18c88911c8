/*
 * Lets a signed-in user change preferences, password, subscription token and second factor, or
 * delete the account. Each handler first asks Accounts::userFor for the caller's record and
 * returns its refusal when there is none. The record is a pointer into the server's "accounts"
 * store, so handlers edit it in place and then call save() to write the store out. The second
 * factor moves through the record's totp_secret and totp_enabled: set-up stores a secret with the
 * factor off, confirmation turns it on, and switching off removes the secret.
 */
#include "sim/provider/routes/account_care_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/account_passwords.h"
#include "sim/provider/routes/accounts.h"
#include "sim/provider/totp.h"

#include <QRandomGenerator>

namespace vosk::sim {
namespace {

using json = nlohmann::json;

// A missing member and one that is not a string both read as empty, so a handler answers them with
// its ordinary refusal instead of a JSON type exception.
QString text(const json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

void save(ProviderServer& server) { server.saveStore(QStringLiteral("accounts")); }

RouteReply refuse(const char* code, const char* message) {
  return RouteReply::error(QString::fromLatin1(code), QString::fromLatin1(message), 400);
}

RouteReply update(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  for (const char* key : {"auto_renewal", "remind_expire", "remind_traffic"}) {
    const auto it = ctx.body.find(key);
    // Each preference is optional; one that is absent keeps its stored value.
    if (it == ctx.body.end()) continue;
    // The type test comes first so that get() runs only on integers. JSON true and 1.0 are not
    // integers here and are refused just like 2.
    if (!it->is_number_integer() || (it->get<qint64>() != 0 && it->get<qint64>() != 1))
      return RouteReply::error(QStringLiteral("VALIDATION_ERROR"), QStringLiteral("%1 must be 0 or 1").arg(QLatin1String(key)), 422);
    (*user)[key] = it->get<qint64>();
  }
  save(server);
  return RouteReply::data(true);
}

RouteReply changePassword(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const QString current = text(ctx.body, "old_password");
  const QString next = text(ctx.body, "new_password");
  // The current password is checked before the new one, so a request with both wrong is told only
  // about the current password.
  if (!AccountPasswords::verify(*user, current.toStdString()))
    return refuse(AccountCareRoutes::kWrongPassword, "The current password is incorrect.");
  if (!AccountPasswords::fits(next.toStdString()))
    return refuse(AccountCareRoutes::kBadPassword, "The new password must be 8 to 128 characters long.");
  AccountPasswords::set(*user, next.toStdString());
  save(server);
  return RouteReply::data(true);
}

RouteReply resetSubscribeToken(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  // The random 64-bit value is written as 16 hex digits padded with zeros, so the length is fixed:
  // 255 would give sub-00000000000000ff.
  const QString token = QStringLiteral("sub-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
  (*user)["subscribe_token"] = token.toStdString();
  save(server);
  return RouteReply::data(token.toStdString());
}

RouteReply deleteAccount(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  // The password is compared exactly as typed, blanks included.
  if (!AccountPasswords::verify(*user, text(ctx.body, "password").toStdString()))
    return refuse(AccountCareRoutes::kWrongPassword, "The password is incorrect.");
  // Copied now because the erase below invalidates user, while the token clean-up still needs the
  // id.
  const json id = user->value("id", json(nullptr));
  json& accounts = server.store(QStringLiteral("accounts"));
  json& users = accounts["users"];
  for (auto it = users.begin(); it != users.end(); ++it) {
    // The record is matched by address, since user points at an element of this same array.
    if (&*it != user) continue;
    users.erase(it);
    break;
  }
  if (accounts.contains("tokens") && accounts["tokens"].is_object()) {
    json& tokens = accounts["tokens"];
    // The tokens object maps each token to an account id, so every sign-in of the deleted account
    // goes, not just the one making this request. erase() returns the next iterator, which keeps
    // the loop valid after a removal.
    for (auto it = tokens.begin(); it != tokens.end();) it = (*it == id) ? tokens.erase(it) : std::next(it);
  }
  save(server);
  return RouteReply::data(true);
}

// Names the account in the provisioning URI; without an email, id 7 becomes "account-7".
QString accountLabel(const json& user) {
  const QString email = QString::fromStdString(user.value("email", std::string()));
  return email.isEmpty() ? QStringLiteral("account-%1").arg(user.value("id", qint64(0))) : email;
}

RouteReply totpSetup(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  // A second set-up while the factor is on would silently change the codes sign-in expects.
  if (user->value("totp_enabled", false)) return refuse(AccountCareRoutes::kTotpState, "Two-factor sign-in is already on.");
  // Calling set-up again before confirmation replaces the pending secret, so codes from the
  // earlier one no longer confirm.
  const QString secret = Totp::generateSecret();
  (*user)["totp_secret"] = secret.toStdString();
  (*user)["totp_enabled"] = false;
  save(server);
  const QString uri = Totp::provisioningUri(QStringLiteral("VoskVPN"), accountLabel(*user), secret);
  return RouteReply::data({{"secret", secret.toStdString()}, {"otpauth_url", uri.toStdString()}});
}

RouteReply totpConfirm(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  const QString secret = QString::fromStdString(user->value("totp_secret", std::string()));
  // Confirmation needs a stored secret with the factor still off; a repeat after success is
  // therefore refused as a wrong state, not as a wrong code.
  if (secret.isEmpty() || user->value("totp_enabled", false))
    return refuse(AccountCareRoutes::kTotpState, "No two-factor set-up is waiting for confirmation.");
  if (!Totp::verify(secret, text(ctx.body, "totp_code"), ctx.nowSec))
    return refuse(AccountCareRoutes::kWrongCode, "The verification code is incorrect.");
  (*user)["totp_enabled"] = true;
  save(server);
  return RouteReply::data(true);
}

RouteReply totpDisable(ProviderServer& server, RouteContext& ctx) {
  RouteReply refusal;
  json* user = Accounts::userFor(server, ctx, &refusal);
  if (!user) return refusal;
  if (!user->value("totp_enabled", false)) return refuse(AccountCareRoutes::kTotpState, "Two-factor sign-in is off.");
  const QString code = text(ctx.body, "totp_code");
  const QString secret = QString::fromStdString(user->value("totp_secret", std::string()));
  bool ok = false;
  // Either proof is enough, but a code that is present decides alone: a wrong code with the right
  // password is still refused. With neither, ok stays false and the reply is the wrong-password
  // one.
  if (!code.isEmpty())
    ok = Totp::verify(secret, code, ctx.nowSec);
  else if (ctx.body.contains("password"))
    ok = AccountPasswords::verify(*user, text(ctx.body, "password").toStdString());
  if (!ok) {
    return code.isEmpty() ? refuse(AccountCareRoutes::kWrongPassword, "The password is incorrect.")
                          : refuse(AccountCareRoutes::kWrongCode, "The verification code is incorrect.");
  }
  (*user)["totp_enabled"] = false;
  // With the secret gone, totpConfirm cannot turn the factor back on; a new set-up has to come
  // first.
  user->erase("totp_secret");
  save(server);
  return RouteReply::data(true);
}

}  // namespace

void AccountCareRoutes::install(ProviderServer& server) {
  const auto add = [&server](const char* path, RouteReply (*handler)(ProviderServer&, RouteContext&)) {
    // No options are passed, so RouteOptions::forPath makes these paths sealed and signed. The
    // stored closure copies the handler pointer but refers to the server, which owns the route
    // table.
    server.route(QString::fromLatin1(path), [&server, handler](RouteContext& ctx) { return handler(server, ctx); });
  };
  add(kUpdatePath, update);
  add(kChangePasswordPath, changePassword);
  add(kResetTokenPath, resetSubscribeToken);
  add(kDeletePath, deleteAccount);
  add(kTotpSetupPath, totpSetup);
  add(kTotpConfirmPath, totpConfirm);
  add(kTotpDisablePath, totpDisable);
}

}  // namespace vosk::sim
