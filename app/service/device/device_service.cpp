/*
 * Gives this installation its identity and maintains it: loads the stored one, registers when
 * there is none, rotates the secret and sends heartbeats. Parallel callers of ensureIdentity or
 * rotateSecret meet in shared operations. Each request body is sealed by the session service,
 * posted, and its reply opened with the same path; refresh and heartbeat also sign the plain
 * bytes. When the server reports an unknown session, the session is renewed and the request runs
 * once more. identity_ is the copy in use, the secret store holds the lasting one.
 */
#include "app/service/device/device_service.h"

#include "app/foundation/clock.h"
#include "app/service/transport/accept_language.h"
#include "app/service/transport/api_exception.h"
#include "app/service/device/device_api_client.h"
#include "app/service/device/device_errors.h"
#include "app/service/device/device_signer.h"
#include "app/service/session/envelope_errors.h"
#include "app/foundation/secret_store.h"
#include "app/service/service_log.h"
#include "app/service/session/session_service.h"

#include <functional>

namespace vosk {
namespace {

// A source that is unset, throws or gives an empty string counts as having no value, so one
// failing neighbour cannot stop a device request.
std::optional<QString> ask(const DeviceEnvironment::Text& source) {
  if (!source) return std::nullopt;
  try {
    auto value = source();
    if (value && value->isEmpty()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

// With no value the key is left out altogether rather than sent as null.
void putText(Json& body, const char* key, const std::optional<QString>& value) {
  if (value) body[key] = value->toStdString();
}

HttpHeaders withLanguage(HttpHeaders headers) {
  headers.set("Accept-Language", AcceptLanguage::header());
  return headers;
}

// Runs a device request; when the server no longer knows our session, renews it and runs the
// request once more. Any other transport failure becomes the device error it stands for;
// onFailure sees the first failure either way.
QCoro::Task<Json> withSessionRenewal(SessionService* sessions, std::function<QCoro::Task<Json>()> attempt,
                                     std::function<void(const TransportError&)> onFailure = {}) {
  std::optional<Json> opened;
  std::optional<TransportError> failure;
  try {
    opened = co_await attempt();
  } catch (const TransportError& e) {
    // Carried out of the handler because C++ does not allow co_await inside a catch block, and the
    // renewal below has to be awaited.
    failure = e;
  }
  if (failure) {
    if (onFailure) onFailure(*failure);
    if (!EnvelopeErrors::isUnknownSession(*failure)) throw DeviceErrors::fromTransport(*failure);
    co_await sessions->renew();
    // The attempt is called anew and not just resent: it seals the body again, this time under the
    // renewed session. A transport failure of this second run leaves the function unconverted.
    opened = co_await attempt();
  }
  co_return std::move(*opened);
}

// Starts or joins a shared operation (15 s window).
template <typename Start>
QCoro::Task<DeviceIdentity> shared(std::shared_ptr<SharedTask<DeviceIdentity>>& slot, qint64& startedMono,
                                   QPointer<DeviceService> owner, Start start) {
  Clock& clock = Clock::instance();
  if (slot && !slot->done() && clock.monotonicMs() - startedMono < DeviceService::kShareWindowMs) {
    // The local copy keeps the operation alive while this caller waits, even when the slot is
    // cleared on completion.
    auto joined = slot;
    co_return co_await joined->wait();
  }
  startedMono = clock.monotonicMs();
  // The completion callback must recognise its own task, which does not exist until start returns,
  // so the holder is filled afterwards. It is weak so that the callback does not keep its own task
  // alive in a cycle.
  auto holder = std::make_shared<std::weak_ptr<SharedTask<DeviceIdentity>>>();
  auto* slotPtr = &slot;
  auto started = SharedTask<DeviceIdentity>::start(start(), [owner, holder, slotPtr] {
    // An operation that ends late leaves the slot alone when a newer one has taken it. `owner` is
    // tested first because the slot is a member of the service.
    if (owner && *slotPtr && *slotPtr == holder->lock()) slotPtr->reset();
  });
  *holder = started;
  // The operation may finish inside start, before there is anything in the slot for the callback
  // to clear; storing it now would leave a finished task there.
  if (!started->done()) slot = started;
  co_return co_await started->wait();
}

}  // namespace

DeviceService::DeviceService(SecretStore* store, DeviceApiClient* client, CryptoService* crypto,
                             DeviceEnvironment environment, QObject* parent)
    : QObject(parent), store_(store), client_(client), crypto_(crypto), env_(std::move(environment)) {}

void DeviceService::markSignedRequest() { lastSignedRequestAt_ = Clock::instance().nowMs(); }

// Cuts to n UTF-16 units, the way QString counts: with n = 64 a 70-character computer name keeps
// its first 64. Empty text becomes no value.
std::optional<QString> DeviceService::trimTo(const std::optional<QString>& text, int n) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text->left(n);
}

QCoro::Task<void> DeviceService::loadIdentity() {
  QPointer<DeviceService> self(this);
  SecretStore* store = store_;  // the application's: it outlives this service
  const QString idKey = QString::fromLatin1(kIdKey);
  const QString secretKey = QString::fromLatin1(kSecretKey);
  const QString versionKey = QString::fromLatin1(kSecretVerKey);
  const auto id = co_await store->read(idKey);
  // The service may be destroyed during any of these reads. The locals stay valid in the coroutine
  // frame, but members may not be touched before this check.
  if (!self) co_return;
  const auto secret = co_await store->read(secretKey);
  if (!self) co_return;
  const auto ver = co_await store->read(versionKey);
  if (!self) co_return;
  // The three entries count only together. With one missing or empty, or a version that is not a
  // number, identity_ stays as it was, and ensureIdentity registers if there is none.
  if (!id || id->isEmpty() || !secret || secret->isEmpty() || !ver) co_return;
  bool ok = false;
  const qint64 version = ver->toLongLong(&ok);
  if (!ok) co_return;
  identity_ = DeviceIdentity{*id, *secret, version};
  ServiceLog::debug(QStringLiteral("device identity loaded id=%1 ver=%2").arg(*id).arg(version));
}

QCoro::Task<DeviceIdentity> DeviceService::ensureIdentity() {
  if (identity_) co_return DeviceIdentity(*identity_);  // a copy: QCoro 0.8 moves from a returned lvalue
  QPointer<DeviceService> self(this);
  // Repeats the join test of shared() to learn whether this call begins a registration: the
  // wall-clock start time must not move when a caller merely joins a running one.
  const bool starting = !(pendingRegistration_ && !pendingRegistration_->done() &&
                          Clock::instance().monotonicMs() - registrationStartedMono_ < kShareWindowMs);
  if (starting) registrationStartedAtMs_ = Clock::instance().nowMs();
  // The lambda may hold `this` because shared() calls it before its first wait.
  co_return co_await shared(pendingRegistration_, registrationStartedMono_, self, [this] { return registerNow(); });
}

DeviceInfo DeviceService::deviceInfo() const {
  DeviceInfo info;
  info.appVersion = ask(env_.packageVersion);
  info.appBuild = ask(env_.packageBuild);
  // These two sources are called directly instead of through ask, so that a failure is logged.
  // Both values are dropped even when only one source threw.
  try {
    info.osVersion = trimTo(env_.osVersion ? env_.osVersion() : std::nullopt, 64);
    info.deviceName = trimTo(env_.deviceName ? env_.deviceName() : std::nullopt, 64);
  } catch (const std::exception& e) {
    ServiceLog::warn(QStringLiteral("device meta collection failed: ") + QString::fromUtf8(e.what()));
    info.osVersion.reset();
    info.deviceName.reset();
  }
  return info;
}

Json DeviceService::collectMeta(const DeviceInfo& info) const {
  Json meta = Json::object();
  putText(meta, "timezone", ask(env_.timezone));
  putText(meta, "os_region", ask(env_.osRegion));
  putText(meta, "os_locale", ask(env_.osLocale));
  putText(meta, "app_locale", ask(env_.appLocale));
  putText(meta, "country_source", ask(env_.countrySource));
  putText(meta, "net_stack", ask(env_.netStack));
  // This is a fixed value. The stored deep-link channel is a separate field, `channel`, which only
  // the registration sends.
  meta["app_channel"] = "windows";
  putText(meta, "app_build", info.appBuild);
  putText(meta, "invite_code", ask(env_.inviteCode));
  return meta;
}

QCoro::Task<DeviceIdentity> DeviceService::registerNow() {
  QPointer<DeviceService> self(this);
  // Everything that needs the service's members is read before the first wait, while the service
  // surely exists.
  const DeviceInfo info = deviceInfo();
  const auto channel = ask(env_.storedChannel);
  const auto country = ask(env_.storedCountry);
  const Json meta = collectMeta(info);
  DeviceIdentity identity =
      co_await registerDevice(client_, info.appVersion, channel, country, info.deviceName, meta, info.osVersion);
  // If the service ended during the request, waiting callers still receive the identity, but
  // nothing is stored.
  if (!self) co_return identity;

  std::exception_ptr persistFailure;
  try {
    co_await persist(identity);
  } catch (...) {
    persistFailure = std::current_exception();
  }
  if (!self) co_return identity;
  // A failed write does not fail the registration, unlike in rotateNow, where it ends the call and
  // leaves identity_ as it was.
  if (persistFailure) {
    ServiceLog::error(QStringLiteral("device persist failed, using in-memory identity"), errorText(persistFailure));
    if (env_.reportError) env_.reportError(persistFailure);
  }
  identity_ = identity;
  ServiceLog::info(QStringLiteral("device registered id=%1 ver=%2").arg(identity.deviceId).arg(identity.secretVer));
  co_return identity;
}

QCoro::Task<DeviceIdentity> DeviceService::registerDevice(DeviceApiClient* client, std::optional<QString> appVersion,
                                                          std::optional<QString> channel, std::optional<QString> country,
                                                          std::optional<QString> deviceName, Json meta,
                                                          std::optional<QString> osVersion) {
  if (!client) throw ApiException(QStringLiteral("device request failed"));
  QPointer<DeviceApiClient> guard(client);
  SessionService* sessions = client->sessionService();
  // The metadata is the base object, so a field added below would replace one of the same name.
  Json body = std::move(meta);
  body["platform"] = "windows";
  putText(body, "app_version", appVersion);
  putText(body, "os_version", osVersion);
  putText(body, "country", country);
  putText(body, "device_name", deviceName);
  putText(body, "channel", channel);
  const QString path = QString::fromLatin1(kRegisterPath);

  // Captures copies, so a second run after a session renewal seals the same fields and does not
  // depend on this frame's parameters.
  auto attempt = [guard, sessions, path, body]() -> QCoro::Task<Json> {
    const Json envelope = co_await sessions->seal(QString(), path, body);
    // The client may have been destroyed while the body was being sealed.
    if (!guard) throw ApiException(QStringLiteral("device request failed"));
    ServiceLog::debug(QStringLiteral("device register → ") + guard->baseUrl() + path);
    const HttpResponse response = co_await guard->post(path, envelope, withLanguage({}));
    ServiceLog::debug(QStringLiteral("device register ← %1").arg(response.status));
    if (!response.hasBody()) throw ApiException(QStringLiteral("empty register response"));
    co_return sessions->open(QString(), response.body, path);
  };

  // Called before any renewal is tried, so a first failure is logged even when the second run then
  // succeeds.
  const auto logFailure = [](const TransportError& failure) {
    ServiceLog::error(QStringLiteral("device register FAILED: %1 body=%2 url=%3")
                          .arg(failure.status() ? QString::number(*failure.status()) : QStringLiteral("null"),
                               JsonText::preview(failure.body()), failure.request().uri()),
                      QString::fromUtf8(failure.what()));
  };
  // Named, not a temporary in the co_await operand: GCC 12 mishandles temporaries there.
  QCoro::Task<Json> request = withSessionRenewal(sessions, attempt, logFailure);
  const Json opened = co_await std::move(request);
  // No fallback id here: a registration reply has to name the device itself.
  co_return DeviceIdentity::fromJson(opened, std::nullopt);
}

// The store belongs to the application and outlives this service, which may end while the
// write runs (the client closing): an identity the provider registered is still stored whole.
QCoro::Task<void> DeviceService::persist(DeviceIdentity identity) {
  // Only this pointer and the by-value identity are used from here on, so the write does not
  // depend on the service's members.
  SecretStore* store = store_;
  const QString idKey = QString::fromLatin1(kIdKey);
  const QString secretKey = QString::fromLatin1(kSecretKey);
  const QString versionKey = QString::fromLatin1(kSecretVerKey);
  // One write of the three: a crash never leaves an id beside another identity's secret.
  const QList<std::pair<QString, QString>> entries{
      {idKey, identity.deviceId}, {secretKey, identity.secret}, {versionKey, QString::number(identity.secretVer)}};
  co_await store->writeAll(entries);
}

QCoro::Task<void> DeviceService::clearIdentity() {
  // Memory is cleared before the first wait, so a caller arriving during the removals already
  // finds no identity.
  identity_.reset();
  SecretStore* store = store_;
  static constexpr const char* kKeys[] = {kIdKey, kSecretKey, kSecretVerKey};
  // The keys go one by one; if this stops midway, loadIdentity finds the set incomplete and takes
  // none of it.
  for (const char* key : kKeys) {
    const QString name = QString::fromLatin1(key);
    co_await store->remove(name);
  }
}

QCoro::Task<DeviceIdentity> DeviceService::rotateSecret(std::optional<qint64> signedWithVersion) {
  // Without an identity there is no secret to rotate; a registration supplies a new one instead.
  if (!identity_) co_return co_await ensureIdentity();
  // A caller that signed with version 3 while the identity is already at 4 gets the current one
  // back and no rotation starts. Without a version, or with the current one, a rotation is started
  // or joined.
  if (signedWithVersion && *signedWithVersion != identity_->secretVer && !pendingRotation_) co_return DeviceIdentity(*identity_);
  QPointer<DeviceService> self(this);
  co_return co_await shared(pendingRotation_, rotationStartedMono_, self, [this] { return rotateNow(); });
}

QCoro::Task<DeviceIdentity> DeviceService::rotateNow() {
  QPointer<DeviceService> self(this);
  if (!identity_) co_return co_await ensureIdentity();
  // A copy, because identity_ may be cleared or replaced while the request is under way.
  const DeviceIdentity current = *identity_;
  DeviceIdentity fresh = co_await refreshRequest(client_, current);
  if (!self) co_return fresh;
  // Stored before it is put to use: if the write fails, the exception ends the rotation with
  // identity_ unchanged.
  co_await persist(fresh);
  if (!self) co_return fresh;
  identity_ = fresh;
  ServiceLog::info(QStringLiteral("device secret rotated id=%1 ver=%2").arg(fresh.deviceId).arg(fresh.secretVer));
  co_return fresh;
}

QCoro::Task<DeviceIdentity> DeviceService::refreshRequest(DeviceApiClient* client, DeviceIdentity current) {
  if (!client) throw ApiException(QStringLiteral("device request failed"));
  QPointer<DeviceApiClient> guard(client);
  SessionService* sessions = client->sessionService();
  CryptoService* crypto = client->cryptoService();
  const QString path = QString::fromLatin1(kRefreshPath);
  // The same bytes go to the signer and into the envelope, so the signature covers exactly the
  // body that is sent.
  const QByteArray bytes = QByteArrayLiteral("{}");

  auto attempt = [guard, sessions, crypto, path, bytes, current]() -> QCoro::Task<Json> {
    HttpHeaders headers = DeviceSigner::headersFor(*crypto, current, path, bytes);
    const Json envelope = co_await sessions->sealBytes(QString(), path, bytes);
    if (!guard) throw ApiException(QStringLiteral("device request failed"));
    const HttpResponse response = co_await guard->post(path, envelope, withLanguage(headers));
    if (!response.hasBody()) throw ApiException(QStringLiteral("empty refresh response"));
    co_return sessions->open(QString(), response.body, path);
  };

  QCoro::Task<Json> request = withSessionRenewal(sessions, attempt);
  const Json opened = co_await std::move(request);
  // When the reply leaves out device_id, the current id is kept and only the secret and its
  // version change.
  co_return DeviceIdentity::fromJson(opened, current.deviceId);
}

QCoro::Task<std::optional<HeartbeatResult>> DeviceService::heartbeat(std::optional<QString> country) {
  // A heartbeat does not register: without an identity there is nothing to sign with, and the
  // caller gets no result.
  if (!identity_) co_return std::nullopt;
  QPointer<DeviceService> self(this);
  QPointer<DeviceApiClient> guard(client_);
  if (!guard) co_return std::nullopt;
  SessionService* sessions = guard->sessionService();
  CryptoService* crypto = crypto_;
  const DeviceIdentity identity = *identity_;
  const DeviceInfo info = deviceInfo();
  Json body = collectMeta(info);
  putText(body, "app_version", info.appVersion);
  putText(body, "os_version", info.osVersion);
  putText(body, "country", country);
  // Serialised once, because signing and sealing must see identical bytes; a second serialisation
  // would be one more place for them to differ.
  const QByteArray bytes = JsonText::compact(body);
  const QString path = QString::fromLatin1(kHeartbeatPath);

  auto attempt = [guard, sessions, crypto, path, bytes, identity]() -> QCoro::Task<std::optional<HeartbeatResult>> {
    HttpHeaders headers = DeviceSigner::headersFor(*crypto, identity, path, bytes);
    const Json envelope = co_await sessions->sealBytes(QString(), path, bytes);
    if (!guard) co_return std::nullopt;
    const HttpResponse response = co_await guard->post(path, envelope, withLanguage(headers));
    if (!response.hasBody()) co_return std::nullopt;
    HeartbeatResult result;
    try {
      const Json opened = sessions->open(QString(), response.body, path);
      // The presence of the key sets ok. An empty value leaves countryOverride unassigned, while a
      // text such as "DE" is handed on as it stands.
      if (opened.contains("country_override")) {
        result.ok = true;
        if (auto value = JsonText::string(opened, "country_override"); value && !value->isEmpty())
          result.countryOverride = *value;
      }
    } catch (const ApiException&) {
      // A reply that cannot be opened still gives a result, with ok false; no result at all stands
      // for a missing answer.
      result.ok = false;
    }
    co_return result;
  };

  std::optional<HeartbeatResult> result;
  // The renewal is written out here instead of using withSessionRenewal, because a transport
  // failure of a heartbeat is reported as no result and not thrown as a device error.
  std::optional<TransportError> failure;
  try {
    result = co_await attempt();
  } catch (const TransportError& e) {
    failure = e;
  }
  if (failure) {
    result.reset();
    if (EnvelopeErrors::isUnknownSession(*failure)) {
      co_await sessions->renew();
      try {
        result = co_await attempt();
      } catch (const TransportError&) {
        result.reset();
      }
    }
  }
  // `self` comes first because env_ is a member of the service. A failed or unopened answer does
  // not reach the callback, so the country setting stays as it was.
  if (self && result && result->ok && env_.applyCountryOverride) env_.applyCountryOverride(result->countryOverride);
  co_return result;
}

}  // namespace vosk

namespace vosk {
DeviceApiClient* DeviceService::client() const { return client_.data(); }
}  // namespace vosk
