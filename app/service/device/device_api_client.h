#pragma once
#include "app/service/transport/lean_api_client.h"

namespace vosk {

class SessionService;
class CryptoService;

// The client of the device calls (registration, secret refresh, heartbeat, connection report),
// which seal and sign their bodies by hand; no interceptors.
class DeviceApiClient : public LeanApiClient {
  Q_OBJECT
 public:
  DeviceApiClient(QString baseUrl, SessionService* sessions, CryptoService* crypto, QObject* parent = nullptr)
      : LeanApiClient(std::move(baseUrl), parent), sessions_(sessions), crypto_(crypto) {}
  SessionService* sessionService() const { return sessions_; }
  CryptoService* cryptoService() const { return crypto_; }

 private:
  SessionService* sessions_;
  CryptoService* crypto_;
};

}  // namespace vosk
