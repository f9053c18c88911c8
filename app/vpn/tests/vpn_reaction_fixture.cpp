/*
 * Builds the scripted surroundings in which tests run a real session controller together with its
 * real reactions. The fixture constructor opens storage, loads settings and built-in core configs
 * and registers the recording services; make() wires these into a controller and starts it.
 * startAttempt(), connectFully() and failStart() then drive that controller by answering its calls
 * as the host. Whatever start-up has to see, such as stored settings or the node list, must be set
 * before make(). The destructor takes the pieces down in an order that leaves no registered
 * pointer to a destroyed object.
 */
#include "app/vpn/tests/vpn_reaction_fixture.h"

#include "app/foundation/service_registry.h"

namespace vosk::test {

ServerNode makeNode(qint64 id, const QString& country, bool sealed) {
  ServerNode node;
  node.id = id;
  node.name = QStringLiteral("node-") + QString::number(id);
  node.country = country;
  if (sealed) node.sealed = Json{{"v", 1}, {"e", "x"}, {"c", "k"}};
  return node;
}

std::optional<ServerNode> ListNodeSource::selectedNode() const {
  if (!selected) return std::nullopt;
  for (const ServerNode& node : list)
    if (node.id == *selected) return node;
  // An id that is not in the list counts as no selection, so replacing the list can also remove
  // the selected node.
  return std::nullopt;
}

void ListNodeSource::select(const ServerNode& node) {
  selected = node.id;
  selects << node.id;
  emit selectedNodeChanged();
}

QCoro::Task<void> ListNodeSource::refresh() {
  ++refreshes;
  co_return;
}

QCoro::Task<nlohmann::ordered_json> GatedCoreConfigApi::fetch(QString, qint64) {
  ++calls;
  // The fetch waits on its own copy because close() assigns a new AsyncResult to the member, which
  // may happen while this coroutine is suspended.
  AsyncResult<void> waiting = gate;
  co_await waiting;
  // fail starts out true, so an opened gate ends in this error unless the test clears the flag;
  // then the answer is an empty object.
  if (fail) throw std::runtime_error("HTTP 503");
  co_return nlohmann::ordered_json::object();
}

QCoro::Task<nlohmann::ordered_json> NoBundleApi::fetch(QString, qint64) {
  throw std::runtime_error("no service bundle");
  // Not reached, but the co_return makes this function a coroutine: the error is stored in the
  // task and thrown where it is awaited, not at the call of fetch().
  co_return nlohmann::ordered_json();
}

QCoro::Task<NetworkStack> ScriptedProber::runRounds() {
  ++probes;
  setAnyReachable(next != NetworkStack::unknown);
  co_return next;
}

std::unique_ptr<VpnSessionController> makeReactingController(BinaryMessenger* messenger, LocalStorage& storage,
                                                            VpnSettings& settings, CoreConfigService& coreConfig,
                                                            VpnNodeSource& nodes, Clock& clock) {
  VpnSessionController::Dependencies deps;
  deps.storage = &storage;
  deps.settings = &settings;
  deps.messenger = messenger;
  deps.clock = &clock;
  deps.isForeground = [] { return true; };
  auto controller = std::make_unique<VpnSessionController>(std::move(deps));
  VpnReactionContext context;
  context.nodes = &nodes;
  context.coreConfig = &coreConfig;
  context.settings = &settings;
  context.storage = &storage;
  context.clock = &clock;
  // The reactions are installed before start(), so they are in place for the first status the
  // controller handles. make() keeps the same order.
  VpnReactions::install(std::move(context), *controller);
  controller->start();
  return controller;
}

ReactionFixture::ReactionFixture() {
  VpnBridge::forgetSetup();
  UiHost::setInstance(&ui_);
  ui_.navigator = true;
  storage_ = runTask(LocalStorage::open(dirs_.support()));
  settings_ = std::make_unique<VpnSettings>(*storage_);
  settings_->load();
  coreConfig_ = std::make_unique<CoreConfigService>(&api_);
  coreConfig_->loadBuiltInConfigs();
  nodes_.list = {makeNode(42), makeNode(43, QStringLiteral("US"))};
  ServiceRegistry::instance().putExternal<ConnectionReporter>(&reporter_);
  ServiceRegistry::instance().putExternal<DiagnosticsService>(&diagnostics_);
  // With "setup" answered automatically, startAttempt() has just the "start" call to wait for.
  host_.autoReply("setup", EncodableValue(true));
  api_.open();  // the fetch answers at once unless a test closes the gate again
}

ReactionFixture::~ReactionFixture() {
  // The registry was given plain pointers, so the entries go before the controller and the
  // recorders they point to are destroyed.
  ServiceRegistry::instance().remove<VpnSessionController>();
  ServiceRegistry::instance().remove<ConnectionReporter>();
  ServiceRegistry::instance().remove<DiagnosticsService>();
  if (controller_) controller_->shutdown();
  controller_.reset();
  reactions_.reset();
  // Work still queued by the controller or the reactions runs here, while storage, settings and
  // the fakes exist.
  pumpEvents();
  UiHost::setInstance(nullptr);
  VpnBridge::forgetSetup();
}

VpnSessionController& ReactionFixture::make() {
  VpnSessionController::Dependencies deps;
  deps.storage = storage_.get();
  deps.settings = settings_.get();
  deps.messenger = channels_.app();
  deps.clock = &clock_;
  deps.isForeground = [] { return true; };
  controller_ = std::make_unique<VpnSessionController>(std::move(deps));

  VpnReactionContext context;
  context.nodes = &nodes_;
  context.coreConfig = coreConfig_.get();
  context.settings = settings_.get();
  context.storage = storage_.get();
  context.prober = &prober_;
  context.subscription = [this] { return subscription_; };
  context.refreshSubscription = [this]() -> QCoro::Task<void> {
    ++subscriptionRefreshes_;
    // A loaded record is a new object even when its values are unchanged, whereas a failed refresh
    // leaves the old pointer in place.
    if (refreshed_) subscription_ = std::make_shared<const Subscription>(*refreshed_);
    co_return;
  };
  context.clock = &clock_;
  context.commands = &commands_;
  // The path holds spaces and an ampersand, characters that a command line or XML text has to
  // quote or escape.
  context.programPath = QStringLiteral("C:\\Program Files\\Vosk & Co\\VoskVPN.exe");
  context.tcpProbe = [this]() -> QCoro::Task<bool> {
    ++tcpProbes_;
    bool ok = true;
    // Answers are used up from the front: {false} gives false on the first probe and true from the
    // second on.
    if (!tcpAnswers_.empty()) {
      ok = tcpAnswers_.front();
      tcpAnswers_.pop_front();
    }
    co_return ok;
  };
  reactions_ = VpnReactions::install(std::move(context), *controller_);
  controller_->start();
  ServiceRegistry::instance().putExternal(controller_.get());
  pumpEvents();
  return *controller_;
}

std::unique_ptr<TaskProbe<void>> ReactionFixture::startAttempt() {
  auto attempt = std::make_unique<TaskProbe<void>>(controller_->connectGuarded());
  // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(waitFor([&] { return host_.pending("start") > 0; }));
  return attempt;
}

void ReactionFixture::connectFully() {
  auto attempt = startAttempt();
  host_.reply("start");
  host_.sendStatus("connected");
  ASSERT_TRUE(waitFor([&] { return attempt->done() && controller_->status() == VpnStatus::connected; }));
}

void ReactionFixture::failStart(const std::string& message, const std::string& code) {
  // Needs a "start" call that is still pending, the state in which startAttempt() returns.
  ASSERT_TRUE(host_.fail("start", code, message));
  ASSERT_TRUE(waitFor([&] { return controller_->status() == VpnStatus::error; }));
}

}  // namespace vosk::test
