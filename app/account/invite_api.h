#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

namespace vosk {

class ApiClient;

// What a late binding of an invitation code answered.
struct InviteBindResult {
  bool bound = false;
  bool gift = false;  // a trial plan came with it
};

// The invitation requests of signing in: whether the service still accepts the client's
// built-in invitation code, and binding a code that arrived by a link to the signed-in account.
class InviteApi {
 public:
  static constexpr const char* kCheckPath = "/api/v1/app/invite/check";
  static constexpr const char* kBindPath = "/api/v1/app/invite/bind";

  explicit InviteApi(ApiClient* client);
  virtual ~InviteApi();
  // True exactly when the reply's data is an object whose `valid` is true.
  virtual QCoro::Task<bool> checkBuiltIn(QString code);
  // {"invite_code": code}; each flag is true only when `data` is an object whose member is true.
  virtual QCoro::Task<InviteBindResult> bind(QString code);

 private:
  QPointer<ApiClient> client_;
};

}  // namespace vosk
