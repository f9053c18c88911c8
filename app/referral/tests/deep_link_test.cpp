// Links of the application's scheme: what each form stores, what it refuses, and the binding
// of a pending invitation after sign-in with each of its outcomes.
#include <QSignalSpy>

#include "app/referral/links/deep_link_controller.h"
#include "app/referral/links/deep_link_parser.h"
#include "app/referral/links/deep_link_receiver.h"
#include "app/referral/tests/referral_fixture.h"
#include "app/shell/common/completion.h"
#include "app/service/transport/api_exception.h"
#include "app/service/transport/transport_error.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Plays the platform's side of link delivery. The initial link is pulled by the controller in
// onInit(), so initial and failInitial must be set before that call; send() and fail() push
// through the signals, and the tests read the effect right after them without pumping events.
class ScriptedReceiver final : public DeepLinkReceiver {
 public:
  std::optional<QString> initial;
  bool failInitial = false;
  std::optional<QString> initialLink() override {
    if (failInitial) throw std::runtime_error("receiver unavailable");
    return initial;
  }
  void send(const QString& link) { emit linkReceived(link); }
  void fail(const QString& error) { emit streamError(error); }
};

// The binding request, answered when the test says.
struct ScriptedBind {
  // Filled before the gate is awaited, so a test can see that a request has gone out while its
  // answer is still held back.
  QStringList codes;
  // Functions rather than values, so that an answer can also throw. They are used up in order, one
  // per request.
  std::deque<std::function<InviteBindResult()>> answers;
  std::shared_ptr<Completion<bool>> gate;

  DeepLinkController::BindRequest request() {
    return [this](QString code) -> QCoro::Task<InviteBindResult> {
      codes << code;
      if (gate) co_await *gate;
      // The function is taken out as a copy because pop_front() destroys the queue's own. With
      // nothing queued the answer is a binding without a gift.
      auto answer = answers.empty() ? [] { return InviteBindResult{true, false}; } : answers.front();
      if (!answers.empty()) answers.pop_front();
      co_return answer();
    };
  }
};

// The receiver and the bind script are declared before links, which uses both, so they are
// destroyed after it. onInit() is left to the tests: some script the initial link first, and
// others call the controller without starting it.
class DeepLinkTest : public ReferralFixture {
 protected:
  ScriptedReceiver receiver;
  ScriptedBind bind;
  std::unique_ptr<DeepLinkController> links;
  QStringList log;

  void SetUp() override {
    ReferralFixture::SetUp();
    links = std::make_unique<DeepLinkController>(storage.get(), &receiver);
    links->setBindRequest(bind.request());
    // Each line becomes the level letter, a space and the message, as in "D deep-link channel
    // stored: c2", so one string comparison checks both.
    links->setLogSink([this](char level, const QString& m) { log << QString(QLatin1Char(level)) + QLatin1Char(' ') + m; });
  }
  void TearDown() override {
    // The controller holds a bare pointer to the storage of the base fixture, so it has to go
    // before the base tears down.
    links.reset();
    ReferralFixture::TearDown();
  }

  QString stored(const char* key) { return storage->readString(QString::fromLatin1(key)); }
  QString pending() { return stored(DeepLinkController::kInviteCodeKey); }
  QString channel() { return stored(DeepLinkController::kChannelKey); }
};

}  // namespace

TEST(DeepLinkParser, NamesKeysAndTheirOrderPerForm) {
  using K = DeepLinkRequest::Kind;
  // Code and channel are optional because a missing key and an empty one are different results:
  // "open" gives no code, "open?code=" gives an empty one.
  struct Case {
    const char* link;
    K kind;
    const char* name;
    std::optional<QString> code;
    std::optional<QString> channel;
  };
  // The key order depends on the form. A channel link looks at ref before channel, so
  // ref=r1&channel=c1 gives r1; a register link looks at channel first, so the same pair gives c1,
  // and its code is read from invite instead of code. An unhandled link reports its name but
  // neither value, even with code=1 in the query.
  const Case cases[] = {
      {"qzbvoskapp://invite?code=ABC123", K::invite, "invite", "ABC123", {}},
      {"qzbvoskapp:open?code=ABC", K::invite, "open", "ABC", {}},
      {"qzbvoskapp:///invite?code=X1", K::invite, "invite", "X1", {}},
      {"QZBVOSKAPP://INVITE?code=X1", K::invite, "invite", "X1", {}},  // hosts compare in lower case
      {"qzbvoskapp:Invite?code=X1", K::unhandled, "Invite", {}, {}},    // path segments exactly
      {"qzbvoskapp://invite/channel?code=X1", K::invite, "invite", "X1", {}},  // the host wins
      {"qzbvoskapp://open", K::invite, "open", {}, {}},
      {"qzbvoskapp://open?code=", K::invite, "open", QString(""), {}},
      {"qzbvoskapp://open?code=A%20B", K::invite, "open", "A B", {}},
      {"qzbvoskapp://open?code=AB%0A", K::invite, "open", "AB\n", {}},
      {"qzbvoskapp://channel?ref=r1&channel=c1", K::channel, "channel", {}, "r1"},
      {"qzbvoskapp://channel?channel=c1", K::channel, "channel", {}, "c1"},
      {"qzbvoskapp://channel?ref=&channel=c1", K::channel, "channel", {}, QString("")},
      {"qzbvoskapp://register?invite=I1&ref=r1&channel=c1", K::registration, "register", "I1", "c1"},
      {"qzbvoskapp://register?ref=r1", K::registration, "register", {}, "r1"},
      {"qzbvoskapp://elsewhere?code=1", K::unhandled, "elsewhere", {}, {}},
      {"qzbvoskapp:", K::unhandled, "", {}, {}},
      {"qzbvoskapp://", K::unhandled, "", {}, {}},
      {"", K::unhandled, "", {}, {}},
  };
  for (const Case& c : cases) {
    const DeepLinkRequest r = DeepLinkParser::parse(QString::fromUtf8(c.link));
    EXPECT_EQ(r.kind, c.kind) << c.link;
    EXPECT_EQ(r.name, QString::fromUtf8(c.name)) << c.link;
    EXPECT_EQ(r.code, c.code) << c.link;
    EXPECT_EQ(r.channel, c.channel) << c.link;
  }
}

TEST(DeepLinkParser, OnlyShortPlainChannelTagsAreAcceptable) {
  // The accepted tag holds letters, a digit, an underscore, a dot and a hyphen. Length is checked
  // at both ends: 64 characters pass, while 65 and the empty tag below do not.
  EXPECT_TRUE(DeepLinkParser::isAcceptableChannel("store_a.b-1"));
  EXPECT_TRUE(DeepLinkParser::isAcceptableChannel(QString(64, 'c')));
  for (const QString bad : {QString(), QString(65, 'c'), QStringLiteral("a b"), QStringLiteral("a/b"), QStringLiteral("a\nb"),
                            QStringLiteral("中文"), QStringLiteral("a%b"), QStringLiteral("a'b")})
    EXPECT_FALSE(DeepLinkParser::isAcceptableChannel(bad)) << bad.toStdString();
}

TEST(DeepLinkParser, HostileLinksParseWithoutHarm) {
  // Seven characters repeated 20000 times make a query of 140000 characters with as many as 20000
  // equal keys.
  const QString huge = QStringLiteral("qzbvoskapp://invite?") + QStringLiteral("code=A&").repeated(20000);
  const QString odd[] = {huge, QStringLiteral("qzbvoskapp://[::1"), QStringLiteral("qzbvoskapp://%%%?%%=%"),
                         QStringLiteral("qzbvoskapp://invite?code=%E4%B8"), QStringLiteral("qzbvoskapp://invite?code=A&code=B"),
                         QStringLiteral("qzbvoskapp:%00invite"), QStringLiteral("://invite?code=1")};
  // The results are dropped on purpose: what counts is that parse() returns for broken brackets,
  // stray percent signs, cut UTF-8 and a missing scheme, without throwing.
  for (const QString& link : odd) (void)DeepLinkParser::parse(link);
  // A repeated key gives the parser's first value.
  EXPECT_EQ(DeepLinkParser::parse(QStringLiteral("qzbvoskapp://invite?code=A&code=B")).code, QStringLiteral("A"));
}

TEST_F(DeepLinkTest, InvitationCodesAreStoredOnlyWhenValid) {
  links->onInit();
  // 64 characters is the longest code taken; the first rejected one below has 65.
  links->handleLink(QStringLiteral("qzbvoskapp://invite?code=") + QString(64, 'a'));
  EXPECT_EQ(pending(), QString(64, 'a'));
  EXPECT_EQ(links->pendingCode(), QString(64, 'a'));
  // Rejections keep the code pending before them.
  const QString rejected[] = {QString(65, 'b'), QStringLiteral("AB-1"), QStringLiteral("ABC%C3%A9"), QStringLiteral("ABC%0A"),
                              QStringLiteral("AB%20")};
  for (const QString& code : rejected) {
    // The check runs on the decoded text: ABC%0A arrives as ABC and a line feed, a case that a
    // pattern ending in $ can let through. The other rejected codes fail on length, a hyphen, an
    // accented letter and a trailing space.
    links->handleLink(QStringLiteral("qzbvoskapp://open?code=") + code);
    EXPECT_EQ(pending(), QString(64, 'a')) << code.toStdString();
    EXPECT_TRUE(log.last().startsWith("D deep-link invite code rejected: ")) << log.last().toStdString();
  }
  // A link without a code (or with an empty one) does nothing at all.
  const qsizetype lines = log.size();
  links->handleLink(QStringLiteral("qzbvoskapp://open"));
  links->handleLink(QStringLiteral("qzbvoskapp://open?code="));
  // Counting log lines shows that these two links are not even reported as rejected, unlike the
  // codes above.
  EXPECT_EQ(log.size(), lines);
  links->handleLink(QStringLiteral("qzbvoskapp://somewhere?code=X"));
  EXPECT_EQ(log.last(), "D deep-link unhandled path: somewhere");
}

TEST_F(DeepLinkTest, TheFirstAcceptableChannelWinsForGood) {
  links->onInit();
  links->handleLink(QStringLiteral("qzbvoskapp://channel?ref=&channel=c1"));
  EXPECT_EQ(channel(), "") << "a present but empty first key ends the search";
  // A tag that would be sent with every registration must be short and plain.
  links->handleLink(QStringLiteral("qzbvoskapp://channel?ref=") + QString(65, 'x'));
  links->handleLink(QStringLiteral("qzbvoskapp://channel?ref=a%20b%0A"));
  // Neither refused tag was stored, so the place is still free for the first good one.
  EXPECT_EQ(channel(), "");
  EXPECT_TRUE(log.last().startsWith("W deep-link channel refused: "));
  links->handleLink(QStringLiteral("qzbvoskapp://register?ref=r1&channel=c2"));
  // The register form prefers channel, so c2 is taken and not r1. From here on the stored tag
  // blocks the later r3 and c4, whichever form brings them.
  EXPECT_EQ(channel(), "c2");
  EXPECT_EQ(log.last(), "D deep-link channel stored: c2");
  links->handleLink(QStringLiteral("qzbvoskapp://channel?ref=r3"));
  links->handleLink(QStringLiteral("qzbvoskapp://register?channel=c4"));
  EXPECT_EQ(channel(), "c2");
}

TEST_F(DeepLinkTest, ARegisterLinkStoresItsCodeWithoutAskingToBind) {
  // Signed in on purpose: with a user present an invite link would open the dialog, so the empty
  // list of dialogs below is due to the register form and not to a missing user.
  signIn();
  links->onInit();
  links->handleLink(QStringLiteral("qzbvoskapp://register?invite=REG1&channel=web"));
  pumpEvents();
  EXPECT_EQ(pending(), "REG1");
  EXPECT_EQ(channel(), "web");
  EXPECT_TRUE(ui.confirms.empty());
  links->handleLink(QStringLiteral("qzbvoskapp://register?invite=bad-code"));
  // The hyphen makes the new code invalid, and a refused code leaves the earlier one pending, as
  // with invite links.
  EXPECT_EQ(pending(), "REG1");
}

TEST_F(DeepLinkTest, TheInitialLinkAndLaterOnesAreTakenInAndReceiverErrorsOnlyLogged) {
  receiver.initial = QStringLiteral("qzbvoskapp://channel?ref=first");
  links->onInit();
  EXPECT_EQ(channel(), "first");
  EXPECT_TRUE(log.contains("D deep-link initial: qzbvoskapp://channel?ref=first"));
  receiver.fail("broken");
  receiver.send(QStringLiteral("qzbvoskapp://invite?code=LATER1"));
  EXPECT_TRUE(log.contains("W deep-link stream error: broken"));
  EXPECT_TRUE(log.contains("D deep-link stream: qzbvoskapp://invite?code=LATER1"));
  EXPECT_EQ(pending(), "LATER1");
  // An oversized link is refused unread.
  receiver.send(QStringLiteral("qzbvoskapp://invite?code=") + QString(DeepLinkController::kMaxLinkLength, 'z'));
  // The code alone was as long as the limit, so scheme and query put the link over it. It is
  // refused by length before its code is looked at.
  EXPECT_EQ(pending(), "LATER1");
  EXPECT_TRUE(log.last().startsWith("W deep-link refused: "));

  // A second controller on the same storage plays the next start of the app. Its initial link
  // throws, and onInit() has to log that and still publish the code the first one stored.
  DeepLinkController other(storage.get(), &receiver);
  receiver.failInitial = true;
  other.setLogSink([this](char level, const QString& m) { log << QString(QLatin1Char(level)) + QLatin1Char(' ') + m; });
  other.onInit();
  EXPECT_EQ(other.pendingCode(), "LATER1") << "the stored code is published at start";
  EXPECT_TRUE(log.last().startsWith("W deep-link getInitialLink failed: "));
}

TEST_F(DeepLinkTest, TheHostReceiverFindsTheSchemesFirstArgument) {
  // The scheme is matched in any letter case, the first match wins over the later one, and the
  // argument is returned unchanged.
  EXPECT_EQ(HostDeepLinkReceiver::linkIn({"--minimized", "QZBVOSKAPP://open?code=A", "qzbvoskapp://x"}),
            QStringLiteral("QZBVOSKAPP://open?code=A"));
  // The bare word lacks the colon that makes it a link, so it does not match.
  EXPECT_EQ(HostDeepLinkReceiver::linkIn({"--minimized", "https://x", "qzbvoskapp"}), std::nullopt);
}

TEST_F(DeepLinkTest, NothingIsAskedWithoutASignedInUserOrAScreen) {
  links->onInit();
  links->handleLink(QStringLiteral("qzbvoskapp://invite?code=WAIT1"));
  pumpEvents();
  EXPECT_TRUE(ui.confirms.empty());
  EXPECT_EQ(pending(), "WAIT1");
  signIn();
  // Signed in, but with no screen to show a dialog on: the attempt ends quietly and keeps the code
  // for the next one.
  ui.navigator = false;
  runTask(links->bindPendingInvite());
  EXPECT_TRUE(ui.confirms.empty());
  EXPECT_EQ(pending(), "WAIT1");
  ui.navigator = true;
  ui.answerConfirm(true);
  runTask(links->bindPendingInvite());
  // One dialog over all three attempts, so the two earlier ones neither showed nor queued
  // anything.
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(ui.confirms[0].contentProperties["code"].toString(), "WAIT1");
  EXPECT_EQ(bind.codes, QStringList{"WAIT1"});
}

TEST_F(DeepLinkTest, EachOutcomeOfABindingEndsAsItShould) {
  struct Case {
    const char* name;
    bool confirm;
    std::function<InviteBindResult()> answer;
    QStringList toasts;
    bool keeps;
    bool requested;
  };
  // Built with a status and an error code, which marks it as the service's own answer. The
  // "offline" exception further down stands for a request that got none, and the two end
  // differently.
  const auto serviceError = [] {
    ApiException::Fields f;
    f.message = "T(error.invite)";
    f.statusCode = 400;
    f.errorCode = QStringLiteral("APP_INVITE_INVALID");
    return ApiException(f);
  };
  // A definite outcome uses up the code: declined, bound, not bound or refused by the service.
  // Without an answer, or after an unexpected exception, the code stays for another try and no
  // toast is shown.
  const std::vector<Case> cases = {
      {"declined", false, nullptr, {}, false, false},
      {"bound with a gift", true, [] { return InviteBindResult{true, true}; }, {"invite.bind.gift"}, false, true},
      {"bound", true, [] { return InviteBindResult{true, false}; }, {"invite.bind.success"}, false, true},
      {"not bound", true, [] { return InviteBindResult{false, false}; }, {"invite.bind.rejected"}, false, true},
      {"the service refused", true, [serviceError]() -> InviteBindResult { throw serviceError(); }, {"T(error.invite)"}, false, true},
      {"no answer", true, []() -> InviteBindResult { throw ApiException(QStringLiteral("offline"), true); }, {}, true, true},
      {"another failure", true, []() -> InviteBindResult { throw std::runtime_error("bug"); }, {}, true, true},
  };
  signIn();
  for (const Case& c : cases) {
    ui.toasts.clear();
    bind.codes.clear();
    // Stored again in each round, since most outcomes clear it and the next case would otherwise
    // have nothing to bind.
    links->storeInviteCode("CODE1");
    // The declined case sends no request. An answer queued for it would stay in front and be taken
    // by the next case.
    if (c.answer) bind.answers.push_back(c.answer);
    ui.answerConfirm(c.confirm);
    runTask(links->bindPendingInvite());
    EXPECT_EQ(ui.toastTexts(), c.toasts) << c.name;
    EXPECT_EQ(pending() == "CODE1", c.keeps) << c.name;
    // The stored code and the published one must change together, so both are checked against the
    // same expectation.
    EXPECT_EQ(links->pendingCode().has_value(), c.keeps) << c.name;
    EXPECT_EQ(!bind.codes.isEmpty(), c.requested) << c.name;
    // The flag has to drop after the throwing answers too; left set, it would turn away each later
    // binding.
    EXPECT_FALSE(links->bindingBusy()) << c.name;
  }
}

TEST_F(DeepLinkTest, ANewerCodeDuringARequestIsOfferedRightAfterIt) {
  signIn();
  links->onInit();
  bind.gate = std::make_shared<Completion<bool>>();
  // Answers the first dialog only, so the second one stays open until completeConfirm().
  ui.answerConfirm(true);
  links->handleLink(QStringLiteral("qzbvoskapp://invite?code=FIRST"));
  pumpEvents();
  ASSERT_EQ(bind.codes, QStringList{"FIRST"});
  // The second link replaces the stored code; its own binding start returns at once.
  links->handleLink(QStringLiteral("qzbvoskapp://invite?code=SECOND"));
  pumpEvents();
  // The second link did start a binding, but the one in flight makes it return without a dialog.
  // That is why the running one must look for a newer code when it ends.
  EXPECT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(pending(), "SECOND");
  bind.gate->complete(true);
  pumpEvents();
  // The first ended with its toast without touching the newer code, whose dialog follows.
  EXPECT_EQ(ui.toastTexts(), QStringList{"invite.bind.success"});
  ASSERT_EQ(ui.confirms.size(), 2u);
  EXPECT_EQ(ui.confirms[1].contentProperties["code"].toString(), "SECOND");
  ui.completeConfirm(false);
  pumpEvents();
  // SECOND was still the stored code when its own dialog was declined, so this time the decline
  // clears it.
  EXPECT_EQ(pending(), "");
}

TEST_F(DeepLinkTest, ANewerCodeDuringTheDialogWaitsWhenTheFirstIsDeclined) {
  signIn();
  links->onInit();
  links->handleLink(QStringLiteral("qzbvoskapp://invite?code=FIRST"));
  pumpEvents();
  // No answer was queued, so the dialog stays open while the next link arrives.
  ASSERT_EQ(ui.confirms.size(), 1u);
  links->handleLink(QStringLiteral("qzbvoskapp://invite?code=SECOND"));
  // Two starts at once (the link and the end of the boot) still show one dialog.
  runTask(links->bindPendingInvite());
  EXPECT_EQ(ui.confirms.size(), 1u);
  ui.completeConfirm(false);
  pumpEvents();
  EXPECT_EQ(ui.confirms.size(), 1u) << "offered at the next start, not at once";
  // Declining FIRST clears the store only if it still holds FIRST, so the newer code survives.
  EXPECT_EQ(pending(), "SECOND");
  EXPECT_TRUE(bind.codes.isEmpty());
}

TEST_F(DeepLinkTest, SignOutAndRegistrationForgetThePendingCode) {
  links->storeInviteCode("KEEP1");
  // Created after the code was stored, so the count at the end covers the clearing calls alone:
  // none for the code that does not match and one for the real clearing.
  QSignalSpy changed(links.get(), &DeepLinkController::pendingCodeChanged);
  links->clearPendingInviteIf("OTHER");
  EXPECT_EQ(pending(), "KEEP1");
  links->clearPendingInvite();
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(links->pendingCode(), std::nullopt);
  EXPECT_EQ(changed.count(), 1);
}
