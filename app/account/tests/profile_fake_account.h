/*
 * Plays the account service and the credential store in controller tests, with no network behind
 * them. The account requests that return a value first write a text entry with their arguments,
 * then consult one shared pair of answer and failure fields, so a refused request is recorded too.
 * A test sets those fields, hands the fake to a controller and reads the recorded entries
 * afterwards. Helpers build sample devices and lend the fake out as a shared pointer.
 */
#pragma once
// A scriptable account port for the profile screens' controller tests: answers come from
// fields, calls are recorded.
#include "app/account/profile_account_port.h"
#include "app/service/transport/api_exception.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace vosk::test {

class FakeAccountPort final : public ProfileAccountPort {
 public:
  bool answer = true;        // the `data` of boolean replies
  bool fail = false;         // every request throws an ApiException with this message
  QString failMessage = QStringLiteral("refused by the service");
  TotpSetup setup{QStringLiteral("JBFHX9CSUMMI2IFV"), QStringLiteral("otpauth://totp/VoskVPN:demo?secret=JBFHX9CSUMMI2IFV")};
  QList<Device> devices;
  QString deviceId;
  QString email = QStringLiteral("demo@vosk.test");

  QStringList calls;  // "changePassword(old,new)" …
  int signOuts = 0;
  int userRefreshes = 0;
  int serverListRefreshes = 0;

  QCoro::Task<bool> changePassword(QString current, QString next) override {
    // Both values go into one arg() call, which fills the places in a single pass: a password that
    // itself contains "%2" is recorded unchanged.
    calls << QStringLiteral("changePassword(%1,%2)").arg(current, next);
    co_return reply();
  }
  QCoro::Task<bool> updatePreferences(std::optional<int> a, std::optional<int> e, std::optional<int> t) override {
    // A preference that was not passed is recorded as "-", so updating only the second one to 1
    // gives "update(-,1,-)".
    calls << QStringLiteral("update(%1,%2,%3)").arg(a ? QString::number(*a) : "-", e ? QString::number(*e) : "-",
                                                   t ? QString::number(*t) : "-");
    co_return reply();
  }
  QCoro::Task<QString> resetSubscribeToken() override {
    calls << QStringLiteral("resetSubscribeToken");
    // Called only for its throw: with answer set to false this still returns the new token.
    reply();
    co_return QStringLiteral("sub-new");
  }
  QCoro::Task<bool> deleteAccount(QString password) override {
    calls << QStringLiteral("deleteAccount(%1)").arg(password);
    co_return reply();
  }
  QCoro::Task<TotpSetup> totpSetup() override {
    calls << QStringLiteral("totpSetup");
    reply();
    TotpSetup copy = setup;  // co_return of a member would move it out
    co_return copy;
  }
  QCoro::Task<bool> totpConfirm(QString code) override {
    calls << QStringLiteral("totpConfirm(%1)").arg(code);
    co_return reply();
  }
  QCoro::Task<bool> totpDisable(std::optional<QString> password, std::optional<QString> code) override {
    calls << QStringLiteral("totpDisable(%1,%2)").arg(password.value_or("-"), code.value_or("-"));
    co_return reply();
  }
  QCoro::Task<QList<Device>> listDevices() override {
    calls << QStringLiteral("listDevices");
    reply();
    QList<Device> copy = devices;
    co_return copy;
  }
  QCoro::Task<bool> kickDevice(QString id) override {
    calls << QStringLiteral("kick(%1)").arg(id);
    co_return reply();
  }
  QCoro::Task<void> refreshUserInfo() override {
    // Counted instead of listed in calls, and reply() is not consulted, so fail has no effect on
    // the two refreshes or on signOut().
    ++userRefreshes;
    co_return;
  }
  QCoro::Task<void> refreshServerList() override {
    ++serverListRefreshes;
    co_return;
  }
  QCoro::Task<void> signOut() override {
    ++signOuts;
    co_return;
  }
  QString currentDeviceId() const override { return deviceId; }
  QString accountEmail() const override { return email; }

 private:
  // Runs inside the coroutine bodies, so the exception is kept in the task and reaches the caller
  // when it awaits the result.
  bool reply() {
    if (fail) throw ApiException(failMessage);
    return answer;
  }
};

class FakeCredentials final : public ProfileCredentialsPort {
 public:
  QStringList calls;
  QCoro::Task<void> passwordChanged(QString email, QString password) override {
    calls << QStringLiteral("passwordChanged(%1,%2)").arg(email, password);
    co_return;
  }
  QCoro::Task<void> accountDeleted(QString email) override {
    calls << QStringLiteral("accountDeleted(%1)").arg(email);
    co_return;
  }
};

inline Device device(const QString& id, std::optional<QString> name = std::nullopt,
                     std::optional<QString> platform = std::nullopt) {
  Device d;
  d.deviceId = id;
  d.deviceName = std::move(name);
  d.platform = std::move(platform);
  return d;
}

// The fake as a controller's port; the test keeps it alive.
inline std::shared_ptr<ProfileAccountPort> sharedPort(FakeAccountPort& port) {
  // The empty deleter leaves the object alone when the last copy goes; the default one would
  // delete a port that the test itself owns.
  return std::shared_ptr<ProfileAccountPort>(&port, [](ProfileAccountPort*) {});
}

}  // namespace vosk::test
