/*
 * Answers the sign-in family of routes from the "accounts" store. Handlers read the body with
 * textOf(), check it step by step and return at the first refusal; login and both registrations
 * end in openSession(), which binds a new authorization value to the account. Helpers change the
 * document in memory, and the handler saves it once its work is done. Pointers to accounts lead
 * straight into the users array, so they hold only until that array grows.
 */
#include "sim/provider/routes/auth_routes.h"

#include "app/foundation/crypto.h"
#include "sim/provider/provider_server.h"
#include "sim/provider/routes/account_passwords.h"
#include "sim/provider/routes/device_list_routes.h"
#include "sim/provider/routes/user_routes.h"
#include "sim/provider/totp.h"

namespace vosk::sim {
namespace {

using json = nlohmann::json;

// Repairs the shape before handing the document out, so callers can loop over "users" without
// checking. The token and code members are not created here: writers let operator[] add them, and
// readers must test for them.
json& accounts(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("accounts"));
  if (!doc.is_object()) doc = json::object();
  if (!doc.contains("users") || !doc["users"].is_array()) doc["users"] = json::array();
  return doc;
}

void save(ProviderServer& server) { server.saveStore(QStringLiteral("accounts")); }

// The argument counts random bytes, not characters: 24 bytes become 32 characters of base64url.
QString randomToken(int bytes) { return QString::fromLatin1(crypto::base64UrlEncode(crypto::randomBytes(bytes))); }

// Spaces around an address and its letter case do not matter. The "email_codes" keys use this form
// too, so code that writes or reads them must normalize first; the account itself keeps the
// address as typed.
std::string normalized(const std::string& email) { return QString::fromStdString(email).trimmed().toLower().toStdString(); }

json* userByEmail(ProviderServer& server, const std::string& email) {
  const std::string wanted = normalized(email);
  // An account without an e-mail also normalizes to "", so an empty search would otherwise find
  // it.
  if (wanted.empty()) return nullptr;
  for (json& user : accounts(server)["users"])
    if (user.is_object() && normalized(user.value("email", std::string())) == wanted) return &user;
  return nullptr;
}

json* userById(ProviderServer& server, qint64 id) {
  for (json& user : accounts(server)["users"])
    if (user.is_object() && user.value("id", qint64(-1)) == id) return &user;
  return nullptr;
}

// A string member of the request body, or "" for anything else.
std::string textOf(const json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

RouteReply refuse(const char* code, const char* message) {
  return RouteReply::error(QString::fromLatin1(code), QString::fromLatin1(message), 400);
}

// Accepts the flag as a boolean, a number or a string: true, 1, "1" and "true" are on, while "0",
// "yes", null or a missing entry are off.
bool siteFlag(ProviderServer& server, const char* key) {
  const json& config = server.store(QStringLiteral("config"));
  const auto site = config.find("site");
  if (site == config.end() || !site->is_object()) return false;
  const auto it = site->find(key);
  if (it == site->end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) return it->get<std::string>() == "1" || it->get<std::string>() == "true";
  return false;
}

// The comparison is exact, letter case included, so "voskdesk" does not pass for the built-in
// code. That code is tested first and works even when the referral store has no list.
bool inviteCodeValid(ProviderServer& server, const std::string& code) {
  if (code.empty()) return false;
  if (code == AuthRoutes::kBuiltInInviteCode) return true;
  const json& referral = server.store(QStringLiteral("referral"));
  if (const auto codes = referral.find("codes"); codes != referral.end() && codes->is_array())
    for (const json& entry : *codes)
      if (entry.is_object() && entry.value("code", std::string()) == code) return true;
  return false;
}

// Returns a reference inside the account, so additions and removals take effect directly. A
// missing or malformed list is replaced with an empty one.
json& devicesOf(json& user) {
  if (!user.contains("devices") || !user["devices"].is_array()) user["devices"] = json::array();
  return user["devices"];
}

bool holdsDevice(const json& devices, const std::string& deviceId) {
  for (const json& d : devices)
    if (d.is_string() && d.get<std::string>() == deviceId) return true;
  return false;
}

// The device as the device list shows it; a device the server no longer knows keeps its id.
json deviceEntry(ProviderServer& server, const std::string& deviceId) {
  if (const auto record = server.device(QString::fromStdString(deviceId))) return DeviceListRoutes::entry(*record);
  return {{"device_id", deviceId}};
}

// One above the highest id in use, without filling gaps: ids 1, 2 and 7 give 8, and an empty list
// gives 1.
qint64 newUserId(ProviderServer& server) {
  qint64 top = 0;
  for (const json& user : accounts(server)["users"])
    if (user.is_object()) top = std::max(top, user.value("id", qint64(0)));
  return top + 1;
}

// Opens a session for the account on the requesting device: a new authorization value bound
// to the account (the data routes answer for it), the device added to the account's devices.
json openSession(ProviderServer& server, json& user, const RouteContext& ctx) {
  const qint64 id = user.value("id", qint64(0));
  // The key includes the "Bearer " prefix because session lookups compare the entire header value.
  // Adding it to "tokens" does not move the users array, so `user` stays valid.
  const QString authData = QStringLiteral("Bearer ") + randomToken(24);
  json& doc = accounts(server);
  doc["tokens"][authData.toStdString()] = id;
  // A request without a device still gets a session; it just takes no place in the device list. A
  // device already listed is not added twice, so signing in again does not use up the limit.
  if (ctx.device) {
    json& devices = devicesOf(user);
    const std::string deviceId = ctx.device->deviceId.toStdString();
    if (!holdsDevice(devices, deviceId)) devices.push_back(deviceId);
  }
  user["last_login_at"] = ctx.nowSec;
  // "token" is a separate random value that is not stored; only auth_data leads back to the
  // account. The caller has to save the store.
  return {{"auth_data", authData.toStdString()}, {"token", randomToken(16).toStdString()}, {"user_id", id}, {"is_admin", 0}};
}

// Adds the account and opens its first session; returns the session reply.
json signUp(ProviderServer& server, const RouteContext& ctx, const std::string& email, const std::string& password,
            const std::string& inviteCode, bool anonymous) {
  const qint64 id = newUserId(server);
  json user = {{"id", id}, {"email", email}};
  AccountPasswords::set(user, password);
  if (anonymous) user["anonymous"] = true;
  if (!inviteCode.empty()) user["invited_by"] = inviteCode;
  // Growing the array may move its elements, which ends the life of pointers taken earlier. That
  // is why the account is looked up again by its id below; it was just added, so the lookup finds
  // it.
  accounts(server)["users"].push_back(std::move(user));
  UserRoutes::seed(server);  // the profile fields every account carries
  return openSession(server, *userById(server, id), ctx);
}

// A code works once: a match erases it, while a wrong or empty one leaves it in place for another
// try. The erasure is in memory until the caller saves.
bool takeEmailCode(ProviderServer& server, const std::string& email, const std::string& code) {
  json& doc = accounts(server);
  if (!doc.contains("email_codes") || !doc["email_codes"].is_object()) return false;
  json& codes = doc["email_codes"];
  const auto it = codes.find(normalized(email));
  if (it == codes.end() || !it->is_string() || code.empty() || it->get<std::string>() != code) return false;
  codes.erase(it);
  return true;
}

// Works as a ladder: password, migration, second factor, device limit. Each refusal names what is
// still lacking, and the client repeats the full request with that field added, since no
// half-finished login is kept between requests.
RouteReply login(ProviderServer& server, RouteContext& ctx) {
  const std::string email = textOf(ctx.body, "email");
  const std::string password = textOf(ctx.body, "password");
  if (email.empty() || password.empty()) return refuse("APP_PARAM_INVALID", "E-mail and password are required");
  json* user = userByEmail(server, email);
  // An unknown address and a wrong password get the same answer.
  if (!user || !AccountPasswords::verify(*user, password)) return refuse("APP_LOGIN_FAILED", "Incorrect e-mail or password");

  // Only a JSON true confirms; 1 or "true" does not. The mark is dropped on confirmation, so a
  // repeat that adds the TOTP code is not asked again.
  if (user->value("legacy", false)) {
    const auto confirm = ctx.body.find("confirm_migrate");
    if (confirm == ctx.body.end() || !confirm->is_boolean() || !confirm->get<bool>())
      return refuse("APP_MIGRATE_REQUIRED", "Confirm the migration of this account");
    user->erase("legacy");
  }

  const QString secret = QString::fromStdString(user->value("totp_secret", std::string()));
  // The factor applies only with both the switch on and a secret present; an account with just one
  // of them signs in by password.
  if (user->value("totp_enabled", false) && !secret.isEmpty()) {
    const std::string code = textOf(ctx.body, "totp_code");
    if (code.empty()) return refuse("APP_TOTP_REQUIRED", "Enter the code of your authenticator app");
    if (!Totp::verify(secret, QString::fromStdString(code), ctx.nowSec))
      return refuse("APP_TOTP_INVALID", "The verification code is not valid");
  }

  if (ctx.device) {
    json& devices = devicesOf(*user);
    const std::string deviceId = ctx.device->deviceId.toStdString();
    const qint64 limit = user->value("device_limit", qint64(5));
    // A device already on the list passes even when the list is full. With the default limit of 5,
    // a listed device signs in again, but a sixth one is refused.
    if (!holdsDevice(devices, deviceId) && qint64(devices.size()) >= limit) {
      // Stored without the "Bearer " prefix, unlike session values; managedUser() strips the
      // prefix before its lookup. Issued at second 1000, the token expires at 1600.
      const QString mgmt = randomToken(24);
      accounts(server)["mgmt_tokens"][mgmt.toStdString()] = {
          {"user_id", user->value("id", qint64(0))}, {"expires_at", ctx.nowSec + AuthRoutes::kManagementTokenLifetimeSec}};
      json list = json::array();
      for (const json& d : devices)
        if (d.is_string()) list.push_back(deviceEntry(server, d.get<std::string>()));
      // Saved although the login is refused, because the management token in the reply has to be
      // known when the client comes back to remove a device.
      save(server);
      return RouteReply::error(QStringLiteral("APP_DEVICE_LIMIT_REACHED"),
                               QStringLiteral("This account is signed in on too many devices"), 400, std::nullopt,
                               {{"data",
                                 {{"limit", limit},
                                  {"management_token", mgmt.toStdString()},
                                  {"expires_in", AuthRoutes::kManagementTokenLifetimeSec},
                                  {"devices", list}}}});
    }
  }
  json data = openSession(server, *user, ctx);
  save(server);
  return RouteReply::data(std::move(data));
}

// The checks on address, password and existing account come before the e-mail code, because
// takeEmailCode() uses the code up; a request refused by one of them can be repeated with the same
// code.
RouteReply registerAccount(ProviderServer& server, RouteContext& ctx) {
  const std::string email = textOf(ctx.body, "email");
  const std::string password = textOf(ctx.body, "password");
  const std::string inviteCode = textOf(ctx.body, "invite_code");
  if (email.empty() || email.find('@') == std::string::npos) return refuse("APP_PARAM_INVALID", "Enter a valid e-mail address");
  if (!AccountPasswords::fits(password)) return refuse("APP_PARAM_INVALID", "The password must have 8 to 128 characters");
  if (userByEmail(server, email)) return refuse("APP_EMAIL_EXISTS", "This e-mail is already registered");
  if (siteFlag(server, "is_email_verify") && !takeEmailCode(server, email, textOf(ctx.body, "email_code")))
    return refuse("APP_EMAIL_CODE_INVALID", "The e-mail code is not valid");
  // A code that was sent must be valid even when the site does not require one; the next check
  // covers only the case of no code at all.
  if (!inviteCode.empty() && !inviteCodeValid(server, inviteCode)) return refuse("APP_INVITE_INVALID", "The invitation code is not valid");
  if (inviteCode.empty() && siteFlag(server, "is_invite_force"))
    return refuse("APP_INVITE_REQUIRED", "An invitation code is required");
  json data = signUp(server, ctx, email, password, inviteCode, false);
  save(server);
  return RouteReply::data(std::move(data));
}

RouteReply anonymous(ProviderServer& server, RouteContext& ctx) {
  const std::string inviteCode = textOf(ctx.body, "invite_code");
  if (!siteFlag(server, "is_anonymous_register")) return refuse("APP_ANONYMOUS_CLOSED", "Quick sign-up is not available");
  if (!inviteCode.empty() && !inviteCodeValid(server, inviteCode)) return refuse("APP_INVITE_INVALID", "The invitation code is not valid");
  std::string email;
  // Five random bytes give ten hex digits after the "u"; the draw repeats until no account has the
  // address.
  do {
    email = "u" + QString::fromLatin1(crypto::randomBytes(5).toHex()).toStdString() + "@quick.vosk.test";
  } while (userByEmail(server, email));
  // Letters and digits only, so that the user can type it from the dialog.
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
  std::string password;
  // The alphabet has 56 characters, and the subtracted 1 leaves out the terminating zero. A byte
  // of 200 gives 200 % 56 = 32, which is 'i'. Twelve bytes make twelve characters, within the
  // length that fits() accepts.
  for (const char byte : crypto::randomBytes(12)) password += alphabet[quint8(byte) % (sizeof(alphabet) - 1)];
  json data = signUp(server, ctx, email, password, inviteCode, true);
  // The reply is where the user learns the generated password, since the store keeps just its
  // hash.
  data["email"] = email;
  data["password"] = password;
  save(server);
  return RouteReply::data(std::move(data));
}

RouteReply sendEmailCode(ProviderServer& server, RouteContext& ctx) {
  const std::string email = textOf(ctx.body, "email");
  if (email.empty() || email.find('@') == std::string::npos) return refuse("APP_PARAM_INVALID", "Enter a valid e-mail address");
  const auto forget = ctx.body.find("isforget");
  // Only the number 1 asks for a reset code; anything else, true and "1" included, means
  // registration. The two cases demand opposites: a reset needs an existing account, a
  // registration needs a free address.
  const bool isForget = forget != ctx.body.end() && forget->is_number() && forget->get<double>() == 1;
  const bool exists = userByEmail(server, email) != nullptr;
  if (isForget && !exists) return refuse("APP_EMAIL_UNKNOWN", "No account uses this e-mail");
  if (!isForget && exists) return refuse("APP_EMAIL_EXISTS", "This e-mail is already registered");
  // Three random bytes form a 24-bit number, cut to at most six digits. Bytes 0, 1 and 2 give 258,
  // which is padded to "000258" below; without the padding short values would lose their leading
  // zeros.
  const quint32 value = (quint8(crypto::randomBytes(1)[0]) << 16 | quint8(crypto::randomBytes(1)[0]) << 8 |
                         quint8(crypto::randomBytes(1)[0])) % 1000000;
  // A new code replaces the earlier one for the same address, so only the latest is accepted.
  accounts(server)["email_codes"][normalized(email)] = QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0')).toStdString();
  save(server);
  return RouteReply::data(true);
}

RouteReply forget(ProviderServer& server, RouteContext& ctx) {
  const std::string email = textOf(ctx.body, "email");
  const std::string password = textOf(ctx.body, "password");
  json* user = userByEmail(server, email);
  if (!user) return refuse("APP_EMAIL_UNKNOWN", "No account uses this e-mail");
  // Tested before the code is taken, so a password of the wrong length does not cost the user the
  // code.
  if (!AccountPasswords::fits(password)) return refuse("APP_PARAM_INVALID", "The password must have 8 to 128 characters");
  if (!takeEmailCode(server, email, textOf(ctx.body, "email_code"))) return refuse("APP_EMAIL_CODE_INVALID", "The e-mail code is not valid");
  AccountPasswords::set(*user, password);
  save(server);
  return RouteReply::data(true);
}

// The account a management token may act for, or nullptr when the token is unknown or expired.
json* managedUser(ProviderServer& server, const RouteContext& ctx) {
  const QString auth = ctx.authorization().trimmed();
  if (!auth.startsWith(QLatin1String("Bearer "))) return nullptr;
  json& doc = accounts(server);
  if (!doc.contains("mgmt_tokens") || !doc["mgmt_tokens"].is_object()) return nullptr;
  // Skips the seven characters of "Bearer ", as the stored key lacks them. The entry stays after
  // use, so one token can remove several devices until it expires; the second named in expires_at
  // still counts.
  const auto it = doc["mgmt_tokens"].find(auth.mid(7).trimmed().toStdString());
  if (it == doc["mgmt_tokens"].end() || !it->is_object()) return nullptr;
  if (it->value("expires_at", qint64(0)) < ctx.nowSec) return nullptr;
  return userById(server, it->value("user_id", qint64(-1)));
}

// The account of a session value issued by this family; other values are not accepted here.
json* sessionUser(ProviderServer& server, const RouteContext& ctx) {
  const QString auth = ctx.authorization().trimmed();
  json& doc = accounts(server);
  if (auth.isEmpty() || !doc.contains("tokens") || !doc["tokens"].is_object()) return nullptr;
  const auto it = doc["tokens"].find(auth.toStdString());
  if (it == doc["tokens"].end() || !it->is_number_integer()) return nullptr;
  return userById(server, it->get<qint64>());
}

// Tries the management token first, for a client that could not sign in, and then an ordinary
// session, for one that is signed in.
RouteReply kick(ProviderServer& server, RouteContext& ctx) {
  json* user = managedUser(server, ctx);
  if (!user) user = sessionUser(server, ctx);
  if (!user) return RouteReply::error(QStringLiteral("APP_AUTH_INVALID_TOKEN"), QStringLiteral("Not allowed"));
  const std::string deviceId = textOf(ctx.body, "device_id");
  json& devices = devicesOf(*user);
  bool removed = false;
  // erase() returns the iterator to the next element, so only the other branch advances. The loop
  // goes on after a match and thus removes duplicates of the id as well.
  for (auto it = devices.begin(); it != devices.end();) {
    if (it->is_string() && it->get<std::string>() == deviceId) {
      it = devices.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (!removed) return refuse("APP_DEVICE_NOT_FOUND", "This device is not signed in to the account");
  // The removed installation's next signed request is refused as kicked.
  if (server.device(QString::fromStdString(deviceId))) server.setDeviceStatus(QString::fromStdString(deviceId), QStringLiteral("kicked"));
  save(server);
  return RouteReply::data(true);
}

// An invalid code is still a successful reply, with "valid" set to false.
RouteReply inviteCheck(ProviderServer& server, RouteContext& ctx) {
  return RouteReply::data({{"valid", inviteCodeValid(server, textOf(ctx.body, "invite_code"))}});
}

}  // namespace

// The handlers keep a reference to the server, so it must outlive its routes.
void AuthRoutes::install(ProviderServer& server) {
  server.route(QString::fromLatin1(kLoginPath), [&server](RouteContext& ctx) { return login(server, ctx); });
  server.route(QString::fromLatin1(kRegisterPath), [&server](RouteContext& ctx) { return registerAccount(server, ctx); });
  server.route(QString::fromLatin1(kAnonymousPath), [&server](RouteContext& ctx) { return anonymous(server, ctx); });
  server.route(QString::fromLatin1(kSendEmailPath), [&server](RouteContext& ctx) { return sendEmailCode(server, ctx); });
  server.route(QString::fromLatin1(kForgetPath), [&server](RouteContext& ctx) { return forget(server, ctx); });
  server.route(QString::fromLatin1(kKickPath), [&server](RouteContext& ctx) { return kick(server, ctx); });
  server.route(QString::fromLatin1(kInviteCheckPath), [&server](RouteContext& ctx) { return inviteCheck(server, ctx); });
}

// Reads the code without using it up. The result is empty when none was sent or when it has
// already been taken.
QString AuthRoutes::pendingEmailCode(ProviderServer& server, const QString& email) {
  const json& doc = accounts(server);
  const auto codes = doc.find("email_codes");
  if (codes == doc.end() || !codes->is_object()) return {};
  const auto it = codes->find(normalized(email.toStdString()));
  return it != codes->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace vosk::sim
