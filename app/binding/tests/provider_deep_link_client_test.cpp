// Invitation links through the whole client: the link a start was given, and one a later start
// hands over through the host's link channel, stored and offered for binding once a user is
// signed in (after the feature tour of a first sign-in); the binding goes to the local provider.
#include "app/binding/tests/client_run_fixture.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/session_controller.h"
#include "app/referral/links/deep_link_controller.h"
#include "app/service/data/account_ports.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "app/shell/tour/intro_tour.h"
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
    providerFolder = true;  // the demo account's password lives there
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

  IntroTour* tour() { return ServiceRegistry::instance().find<IntroTour>(); }
  bool tourDone() {
    return ServiceRegistry::instance().find<LocalStorage>()->readBool(QString::fromLatin1(IntroTour::kDoneKey));
  }
  // The tour is up, and stays alone on the screen however long the user reads.
  void tourAloneFor(qint64 ms) {
    ASSERT_TRUE(until([&] { return tour() && tour()->visible(); }));
    const qint64 until_ = clock.monotonicMs() + ms;
    until([&] { return clock.monotonicMs() >= until_ || host->uiHost().openPopups() > 0; });
    EXPECT_TRUE(tour()->visible());
    EXPECT_EQ(host->uiHost().openPopups(), 0);
  }
};

}  // namespace

TEST_F(DeepLinkClientTest, AStartsLinkWaitsForTheSignInAndIsBoundAtTheEndOfTheBoot) {
  launchArguments = {QStringLiteral("--minimized"), QStringLiteral("qzbvoskapp://invite?code=GIFT77")};
  ASSERT_NO_FATAL_FAILURE(bootToSignIn());
  // Nobody is signed in yet: the code waits, nothing is asked.
  EXPECT_EQ(pending(), "GIFT77");
  EXPECT_EQ(host->uiHost().openPopups(), 0);

  // The next start with a remembered sign-in offers it at the end of its boot, once the
  // feature tour of this first sign-in is done.
  rememberSignIn();
  launchArguments.clear();
  relaunch();
  ASSERT_TRUE(until([&] { return route() == "/shell"; })) << route().toStdString();
  ASSERT_NO_FATAL_FAILURE(tourAloneFor(8'000));
  tour()->finish();  // the card's skip
  AppDialogController* dialog = bindDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->property("contentProperties").toMap()["code"].toString(), "GIFT77");
  dialog->confirmPressed();
  ASSERT_TRUE(until([&] { return demoUser().contains("invited_by"); }));
  EXPECT_EQ(demoUser()["invited_by"], "GIFT77");
  ASSERT_TRUE(until([&] { return pending().isEmpty(); }));
}

TEST_F(DeepLinkClientTest, ASignOutMidTourEndsTheWaitWithoutAQuestionAndLeavesNothingStuck) {
  launchArguments = {QStringLiteral("qzbvoskapp://invite?code=GIFT77")};
  ASSERT_NO_FATAL_FAILURE(bootToSignIn());
  ASSERT_NO_FATAL_FAILURE(signInOnTheScreen());
  ASSERT_NO_FATAL_FAILURE(tourAloneFor(8'000));
  auto* links = ServiceRegistry::instance().find<DeepLinkController>();
  ASSERT_NE(links, nullptr);
  EXPECT_TRUE(links->bindingBusy()) << "the question waits for the tour";

  // Signed out in the middle of the tour: the tour ends with its page, the sign-out forgets the
  // code, and no question comes over the sign-in screen.
  detachTask(ServiceRegistry::instance().find<SessionController>()->logout(), QStringLiteral("test sign-out"));
  ASSERT_TRUE(until([&] { return route() == "/login"; })) << route().toStdString();
  ASSERT_TRUE(until([&] { return !tour()->busy(); }));
  EXPECT_FALSE(tour()->visible());
  EXPECT_EQ(tour()->overlayItem(), nullptr);
  ASSERT_TRUE(until([&] { return !links->bindingBusy(); }));
  const qint64 calm = clock.monotonicMs() + 3'000;
  until([&] { return clock.monotonicMs() >= calm; });
  EXPECT_EQ(host->uiHost().openPopups(), 0);
  EXPECT_EQ(server.countRequests(QStringLiteral("/api/v1/app/invite/bind")), 0);

  // Signed in again, a link that comes now is offered at once: nothing is left waiting.
  ASSERT_NO_FATAL_FAILURE(signInOnTheScreen());
  relay.Deliver("qzbvoskapp://invite?code=FRIEND5");
  AppDialogController* dialog = bindDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->property("contentProperties").toMap()["code"].toString(), "FRIEND5");
  EXPECT_FALSE(tour()->visible());
  dialog->confirmPressed();
  ASSERT_TRUE(until([&] { return demoUser().contains("invited_by"); }));
  EXPECT_EQ(demoUser()["invited_by"], "FRIEND5");
}

TEST_F(DeepLinkClientTest, ALinkHandedOverByALaterStartIsOfferedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(bootToSignIn());
  // A user who has seen the tour before.
  runTask(ServiceRegistry::instance().find<LocalStorage>()->write(QString::fromLatin1(IntroTour::kDoneKey), true));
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
