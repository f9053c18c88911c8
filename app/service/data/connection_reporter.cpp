/*
 * Builds the JSON report of a connect attempt and posts it sealed to the device API. report()
 * takes the client and identity from the device service, and send() does the work without needing
 * a ConnectionReporter. The body is serialised once, and each attempt signs and seals those same
 * bytes.
 */
#include "app/service/data/connection_reporter.h"

#include "app/service/transport/accept_language.h"
#include "app/service/device/device_api_client.h"
#include "app/service/device/device_service.h"
#include "app/service/device/device_signer.h"
#include "app/service/session/envelope_errors.h"
#include "app/service/session/session_service.h"

#include <QPointer>

namespace vosk {

ConnectionReporter::ConnectionReporter(DeviceService* devices) : devices_(devices) {}

QCoro::Task<void> ConnectionReporter::report(Report values) {
  if (!devices_ || !devices_->identity()) co_return;
  co_await send(devices_->client(), *devices_->identity(), std::move(values));
}

QCoro::Task<void> ConnectionReporter::send(DeviceApiClient* client, DeviceIdentity identity, Report values) {
  if (!client) co_return;
  QPointer<DeviceApiClient> guard(client);
  SessionService* sessions = client->sessionService();
  CryptoService* crypto = client->cryptoService();
  Json body = Json::object();
  if (values.serverId) body["server_id"] = *values.serverId;
  body["server_type"] = "v2node";
  body["result"] = values.result.toStdString();
  body["routing"] = values.routing.toStdString();
  body["tunnel"] = values.tunnel.toStdString();
  body["region"] = values.region.toStdString();
  if (values.stack) body["stack"] = values.stack->toStdString();
  if (values.reason) body["reason"] = values.reason->toStdString();
  const QByteArray bytes = JsonText::compact(body);
  const QString path = QString::fromLatin1(kPath);

  auto attempt = [guard, sessions, crypto, path, bytes, identity]() -> QCoro::Task<void> {
    // Signature and envelope are made anew for each attempt, because an envelope sealed under the
    // old session is no use after a renewal.
    HttpHeaders headers = DeviceSigner::headersFor(*crypto, identity, path, bytes);
    const Json envelope = co_await sessions->sealBytes(QString(), path, bytes);
    // The client may have been destroyed while the sealing was awaited.
    if (!guard) co_return;
    headers.set("Accept-Language", AcceptLanguage::header());
    co_await guard->post(path, envelope, headers);
  };

  // The error is carried out of the handler because the renewal has to be awaited, and co_await is
  // not allowed in a catch block.
  std::optional<TransportError> failure;
  try {
    co_await attempt();
  } catch (const TransportError& e) {
    failure = e;
  }
  if (failure && EnvelopeErrors::isUnknownSession(*failure)) {
    co_await sessions->renew();
    try {
      co_await attempt();
    } catch (const TransportError&) {
    }
  }
}

}  // namespace vosk
