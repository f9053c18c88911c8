#pragma once
#include "app/service/transport/json_text.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vosk {

// Header names compare without regard to letter case; a set replaces every earlier value.
class HttpHeaders {
 public:
  void set(const QByteArray& name, const QByteArray& value);
  void set(const QByteArray& name, const QString& value) { set(name, value.toUtf8()); }
  std::optional<QByteArray> value(const QByteArray& name) const;
  bool has(const QByteArray& name) const { return value(name).has_value(); }
  void remove(const QByteArray& name);
  void merge(const HttpHeaders& other);  // other's values win
  const QList<QPair<QByteArray, QByteArray>>& entries() const { return entries_; }

 private:
  QList<QPair<QByteArray, QByteArray>> entries_;
};

// A map body whose keys are not text; it is sent (and sealed) with its keys as text.
using IntKeyedMap = std::vector<std::pair<qint64, Json>>;
// No body, a JSON value, an integer-keyed map, or raw bytes.
using HttpBody = std::variant<std::monostate, Json, IntKeyedMap, QByteArray>;

// Values that travel with one request through every stage and are never sent. Copies of a
// request share them, as a retry shares the options of the request it repeats.
class RequestExtras {
 public:
  RequestExtras() : values_(std::make_shared<Json>(Json::object())) {}
  // A move shares too, so that a moved-from request still has its extras.
  RequestExtras(const RequestExtras&) = default;
  RequestExtras(RequestExtras&& other) noexcept : values_(other.values_) {}
  RequestExtras& operator=(const RequestExtras&) = default;
  RequestExtras& operator=(RequestExtras&& other) noexcept {
    values_ = other.values_;
    return *this;
  }
  bool flag(const char* key) const;
  std::optional<QString> text(const char* key) const;
  const Json* find(const char* key) const;
  void set(const char* key, Json value) { (*values_)[key] = std::move(value); }
  void remove(const char* key) { values_->erase(key); }
  bool has(const char* key) const { return values_->contains(key); }

 private:
  std::shared_ptr<Json> values_;
};

namespace extra {
inline constexpr const char* appPath = "app_path";
inline constexpr const char* appQuery = "app_query";
inline constexpr const char* appPlainBody = "app_plain_body";
inline constexpr const char* appRetryDone = "app_retry_done";
inline constexpr const char* appMgmtToken = "app_mgmt_token";
inline constexpr const char* ehmCounted = "ehm_counted";
}  // namespace extra

struct HttpTimeouts {
  qint64 connectMs = 20'000;
  qint64 sendMs = 20'000;
  qint64 receiveMs = 20'000;
};

struct HttpRequest {
  QByteArray method = "POST";
  QString baseUrl;  // fixed when the request is built; a later base change does not move it
  QString path;     // from "/", without the query
  QString query;    // the encoded query component, sent untouched
  HttpHeaders headers;
  HttpBody body;
  QString contentType = QStringLiteral("application/json");
  RequestExtras extras;
  HttpTimeouts timeouts;

  QUrl url() const;
  QString uri() const;  // base + path (+ "?" + query)
  // Everything but the body (cheap to keep beside a request that is handed on).
  HttpRequest withoutBody() const;
  // Splits "path?query" into the two fields.
  void setPathAndQuery(const QString& pathWithQuery);

  // Whether a base URL reaches the service over plain HTTP, where nothing but the protocol's own
  // signatures and seals vouch for a reply (over HTTPS the certificate check does).
  static bool isPlainHttp(const QString& baseUrl);
};

struct HttpResponse {
  HttpRequest request;
  int status = 0;
  QByteArray raw;     // the reply bytes as received
  Json body;          // the decoded JSON value; null when there was no body or it was not JSON
  bool hasBody() const { return !raw.isEmpty(); }
};

}  // namespace vosk
