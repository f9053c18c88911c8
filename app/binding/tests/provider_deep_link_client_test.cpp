// Invitation links through the whole client: the link a start was given, and one a later start
// hands over through the host's link channel, stored and offered for binding once a user is
// signed in; the binding goes to the local provider.
#include "app/binding/tests/client_run_fixture.h"

#include "app/foundation/local_storage.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/session_controller.h"
#include "app/referral/links/deep_link_controller.h"
#include "app/service/data/account_ports.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "runner/core/deep_link_relay.h"

namespace vosk::test {
namespace {

// The host's link channel on real channels through Qt's queue; the other host channels stay
// silent as in the other client tests.
class LinkChannelMessenger final : public BinaryMessenger {
 public:
  explicit LinkChannelMessenger(BinaryMessenger* links) : links_(links) {}
  void Send(const std::string& channel, const uint8_t* message, size_t size, BinaryReply reply) const override {
    if (channel == DeepLinkRelay::kChannel) return links_->Send(channel, message, size, std::move(reply));
    silent_.Send(channel, message, size, std::move(reply));
  }
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    if (channel == DeepLinkRelay::kChannel) links_->SetMessageHandler(channel, std::move(handler));
  }

 private:
  BinaryMessenger* links_;
  SilentMessenger silent_;
};

class DeepLinkClientTest : public ClientRunFixture {
 protected:
  QtChannels channels;
  DeepLinkRelay relay{channels.host()};
  LinkChannelMessenger links{channels.app()};

  void SetUp() override {
    hostMessenger = &links;
    ClientRunFixture::SetUp();
  }

  QString pending() { return ServiceRegistry::instance().find<LocalStorage>()->readString(DeepLinkController::kInviteCodeKey); }

  // The binding's question, once it is the top dialog.
  AppDialogController* bindDialog() {
    AppDialogController* dialog = nullptr;
    until([&] {
      dialog = host ? qobject_cast<AppDialogController*>(host->uiHost().topPopup()) : nullptr;
      return dialog && !dialog->isClosed();
    });
    return dialog;
  }

  nlohmann::json& demoUser() { return server.store("accounts")["users"][0]; }
};

}  // namespace

TEST_F(DeepLinkClientTest, AStartsLinkWaitsForTheSignInAndIsBoundAtTheEndOfTheBoot) {
  launchArguments = {QStringLiteral("--minimized"), QStringLiteral("qzbvoskapp://invite?code=GIFT77")};
  ASSERT_NO_FATAL_FAILURE(bootToSignIn());
  // Nobody is signed in yet: the code waits, nothing is asked.
  EXPECT_EQ(pending(), "GIFT77");
  EXPECT_EQ(host->uiHost().openPopups(), 0);

  // The next start with a remembered sign-in offers it at the end of its boot.
  rememberSignIn();
  launchArguments.clear();
  relaunch();
  ASSERT_TRUE(until([&] { return route() == "/shell"; })) << route().toStdString();
  AppDialogController* dialog = bindDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->property("contentProperties").toMap()["code"].toString(), "GIFT77");
  dialog->confirmPressed();
  ASSERT_TRUE(until([&] { return demoUser().contains("invited_by"); }));
  EXPECT_EQ(demoUser()["invited_by"], "GIFT77");
  ASSERT_TRUE(until([&] { return pending().isEmpty(); }));
}

TEST_F(DeepLinkClientTest, ALinkHandedOverByALaterStartIsOfferedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(bootToSignIn());
  rememberSignIn();
  relaunch();
  ASSERT_TRUE(until([&] { return route() == "/shell"; })) << route().toStdString();
  ASSERT_TRUE(until([] { return SessionController::isLoggedIn(); }));

  // A second start of the program: the host relays its link; a channel tag comes along.
  relay.Deliver("qzbvoskapp://channel?ref=partner_x");
  relay.Deliver("qzbvoskapp://open?code=FRIEND5");
  AppDialogController* dialog = bindDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->property("contentProperties").toMap()["code"].toString(), "FRIEND5");
  EXPECT_EQ(ServiceRegistry::instance().find<LocalStorage>()->readString(DeepLinkController::kChannelKey), "partner_x");
  // Declined: the code is gone and nothing was sent.
  dialog->cancelPressed();
  ASSERT_TRUE(until([&] { return pending().isEmpty(); }));
  EXPECT_EQ(server.countRequests(QStringLiteral("/api/v1/app/invite/bind")), 0);
  EXPECT_FALSE(demoUser().contains("invited_by"));
}
}  // namespace vosk::test
