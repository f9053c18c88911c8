#pragma once
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vosk {

class ApiClient;

// The account's subscription link for other proxy clients, as the service hands it out; when
// its time limit is on, the link resets `ttlMinutes` after its first use.
struct SubscribeUrl {
  QString subscribeUrl;
  bool ttlEnabled = false;
  qint64 ttlMinutes = 0;

  // The reply's `data`; anything but an object gives the empty link.
  static SubscribeUrl fromJson(const Json& data);
};

class SubscribeUrlApi {
 public:
  explicit SubscribeUrlApi(ApiClient* client) : client_(client) {}
  virtual ~SubscribeUrlApi() = default;

  // POST user/subscribeUrl without a body; fails with the service client's errors.
  virtual QCoro::Task<SubscribeUrl> fetch();

 private:
  ApiClient* client_;
};

}  // namespace vosk
