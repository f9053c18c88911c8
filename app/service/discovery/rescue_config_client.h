#pragma once
#include "app/service/discovery/rescue_config.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <optional>

namespace vosk {

class DnsResolver;
class HttpClient;

// Downloads the rescue file from its fixed locations, opens it (AES-256-GCM) and accepts it
// only under a valid Ed25519 signature of the provider.
class RescueConfigClient : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kTimeoutMs = 10'000;
  static constexpr int kMinFileBytes = 28;

  // Locations and keys default to the built-in settings.
  explicit RescueConfigClient(DnsResolver* dns, QObject* parent = nullptr);
  ~RescueConfigClient() override;

  void setLocations(QStringList locations) { locations_ = std::move(locations); }
  void setKeys(QByteArray aesKey, QByteArray verifyKey) {
    aesKey_ = std::move(aesKey);
    verifyKey_ = std::move(verifyKey);
  }

  // Tries every location and URL in order; never throws.
  QCoro::Task<std::optional<RescueConfig>> fetch();
  // The location itself, or one plain-HTTP URL per resolved address of its host. Throws for a
  // location that is not a URL.
  QCoro::Task<QStringList> candidateUrls(QString location);
  // Throws on transport, base64, JSON and member-type errors; none for a file that is too short,
  // does not open, lacks a member or is not signed by the provider.
  QCoro::Task<std::optional<RescueConfig>> download(QString url);

  // Opening and checking a body, apart from the transport (the download's steps 2 to 6).
  std::optional<RescueConfig> open(const QByteArray& body, const QString& url) const;
  std::optional<QString> decrypt(const QByteArray& bytes) const;
  bool verify(const QByteArray& message, const QString& signatureText) const;

  const QStringList& locations() const { return locations_; }

 private:
  DnsResolver* dns_;
  HttpClient* http_;
  QStringList locations_;
  QByteArray aesKey_;
  QByteArray verifyKey_;
};

}  // namespace vosk
