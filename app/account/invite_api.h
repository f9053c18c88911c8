#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

namespace vosk {

class ApiClient;

// Whether the service still accepts the client's built-in invitation code.
class InviteApi {
 public:
  static constexpr const char* kCheckPath = "/api/v1/app/invite/check";

  explicit InviteApi(ApiClient* client);
  virtual ~InviteApi();
  // True exactly when the reply's data is an object whose `valid` is true.
  virtual QCoro::Task<bool> checkBuiltIn(QString code);

 private:
  QPointer<ApiClient> client_;
};

}  // namespace vosk
