/*
 * Supplies the host end of the VPN channels, once scripted and once with the real plugin. The
 * scripted host records an incoming call, then either answers it at once from a table keyed by
 * method or queues its index until the test replies or fails it; events go out through sinks held
 * while the app listens. The plugin host wires the plugin to members of its own, so the plugin has
 * to be destroyed, and its workers finished, before those members go.
 */
#include "app/vpn/tests/vpn_test_hosts.h"

#include "runner/core/vpn_plugin.h"
#include "test_support/task_runner.h"

namespace vosk::test {

namespace {
// Holds a served call's result so the test can answer it later.
class HeldResult : public MethodResult {
 public:
  explicit HeldResult(std::unique_ptr<MethodResult> inner) : inner_(std::move(inner)) {}

 protected:
  // A null result is passed on as a success without a value, since there is nothing to
  // dereference.
  void SuccessInternal(const EncodableValue* result) override {
    if (result) inner_->Success(*result);
    else inner_->Success();
  }
  void ErrorInternal(const std::string& code, const std::string& message, const EncodableValue* details) override {
    inner_->Error(code, message, details);
  }
  void NotImplementedInternal() override { inner_->NotImplemented(); }

 private:
  std::unique_ptr<MethodResult> inner_;
};
}  // namespace

FakeVpnHost::FakeVpnHost(BinaryMessenger* messenger)
    : vpn_(messenger, "vosk/vpn"), status_(messenger, "vosk/vpn/status"), traffic_(messenger, "vosk/vpn/traffic") {
  // These are defaults: setting an answer for the same method again replaces it.
  autoReply("prepare", EncodableValue(true));
  autoReply("stop", EncodableValue());
  autoReply("compat.restoreProxy", EncodableValue());
  autoReply("compat.clearProxy", EncodableValue());
  // Reads logs when the call arrives, so a test can change the text after construction.
  setAuto("recentLogs", [this](const EncodableValue&, MethodResult& r) { r.Success(EncodableValue(logs)); });
  vpn_.SetMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    auto held = std::make_shared<HeldResult>(std::move(result));
    // Recorded before any answer is given, so count() and last() already see the call while an
    // automatic answer runs. The result is shared between this record and whoever answers.
    calls_.push_back({call.method_name(), *call.arguments(), held});
    auto it = auto_.find(call.method_name());
    // Calls without an automatic answer are queued by index, because a pointer into calls_ would
    // break when the vector grows. Entries are not removed from calls_, so an index stays valid.
    if (it != auto_.end()) it->second(*call.arguments(), *held);
    else unanswered_.push_back(calls_.size() - 1);
  });
  status_.SetStreamHandler(std::make_unique<StreamHandlerFunctions>(
      [this](const EncodableValue*, std::unique_ptr<EventSink> sink) -> std::unique_ptr<StreamHandlerError> {
        statusSink_ = std::move(sink);
        return nullptr;
      },
      [this](const EncodableValue*) -> std::unique_ptr<StreamHandlerError> {
        // Without a sink, later events are dropped and the listened check turns false.
        statusSink_.reset();
        return nullptr;
      }));
  traffic_.SetStreamHandler(std::make_unique<StreamHandlerFunctions>(
      [this](const EncodableValue*, std::unique_ptr<EventSink> sink) -> std::unique_ptr<StreamHandlerError> {
        trafficSink_ = std::move(sink);
        return nullptr;
      },
      [this](const EncodableValue*) -> std::unique_ptr<StreamHandlerError> {
        trafficSink_.reset();
        return nullptr;
      }));
}

FakeVpnHost::~FakeVpnHost() {
  // The handlers capture this, so they are detached before the members they use are destroyed.
  vpn_.SetMethodCallHandler(nullptr);
  status_.SetStreamHandler(nullptr);
  traffic_.SetStreamHandler(nullptr);
}

bool FakeVpnHost::reply(const std::string& method, const EncodableValue& value) {
  for (auto it = unanswered_.begin(); it != unanswered_.end(); ++it) {
    if (calls_[*it].method != method) continue;
    // The result is copied out and the index erased before answering, so the call no longer counts
    // as pending while the answer is delivered. With two "start" calls waiting, the first reply
    // takes the earlier one.
    auto result = calls_[*it].result;
    unanswered_.erase(it);
    result->Success(value);
    return true;
  }
  return false;
}

bool FakeVpnHost::fail(const std::string& method, const std::string& code, const std::string& message,
                       const EncodableValue* details) {
  for (auto it = unanswered_.begin(); it != unanswered_.end(); ++it) {
    if (calls_[*it].method != method) continue;
    auto result = calls_[*it].result;
    unanswered_.erase(it);
    result->Error(code, message, details);
    return true;
  }
  return false;
}

int FakeVpnHost::count(const std::string& method) const {
  int n = 0;
  for (const auto& c : calls_) n += c.method == method;
  return n;
}

int FakeVpnHost::pending(const std::string& method) const {
  int n = 0;
  for (size_t i : unanswered_) n += calls_[i].method == method;
  return n;
}

// Searches from the newest call, answered or not. The pointer leads into calls_, so use it before
// another call arrives and may move the entries.
const FakeVpnHost::Call* FakeVpnHost::last(const std::string& method) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (it->method == method) return &*it;
  return nullptr;
}

void FakeVpnHost::sendStatusEvent(const EncodableValue& event) {
  if (statusSink_) statusSink_->Success(event);
}

void FakeVpnHost::sendStatus(const std::string& state, const std::string& message) {
  EncodableMap event{{EncodableValue("state"), EncodableValue(state)}};
  // An empty message leaves the key out of the event instead of sending an empty text.
  if (!message.empty()) event.emplace(EncodableValue("message"), EncodableValue(message));
  sendStatusEvent(EncodableValue(std::move(event)));
}

void FakeVpnHost::sendTraffic(const EncodableValue& event) {
  if (trafficSink_) trafficSink_->Success(event);
}

void FakeVpnHost::sendStatusError(const std::string& code, const std::string& message) {
  if (statusSink_) statusSink_->Error(code, message);
}

// Members are built in the order the class declares them: the folder before the store kept in it,
// the store before the proxy, and the channels before the view and registrar that use them.
PluginHost::PluginHost()
    : store_(dir_.path() / "system_proxy_settings"),
      proxy_(store_, [this] { return dir_.path() / "roaming"; }),
      core_(VOSK_SIM_CORE_PATH, std::chrono::seconds(20)),
      view_(channels_.dispatcher()),
      registrar_(channels_.host(), &view_, "VoskVpnPlugin") {
  // The registrar takes the view's address when built, so the view can learn of the registrar only
  // afterwards.
  view_.set_registrar(&registrar_);
  VpnPlugin::Dependencies deps;
  // The core, proxy and sleeper are lent as plain pointers; the worker count is shared.
  deps.core = &core_;
  deps.proxy = &proxy_;
  deps.sleeper = &sleeper;
  deps.workers = workers_;
  deps.log = [](std::string_view) {};
  registrar_.AddPlugin(std::make_unique<VpnPlugin>(&registrar_, std::move(deps)));
}

PluginHost::~PluginHost() {
  registrar_.DestroyPlugins();
  // Workers still running use the core, the proxy and the sleeper below.
  EXPECT_TRUE(workers_->WaitIdle(std::chrono::seconds(20)));
  vosk::testing::SetEnv("VOSK_SIM_FAULT", "");
}

void PluginHost::nextMonitorCycle() {
  // Taken before time moves, so a higher count means the monitor woke, ran its cycle and slept
  // again: from 3, the wait ends at 4. Call this with the monitor already asleep, since a sleep
  // entered after this line counts too.
  const int entered = sleeper.entered();
  sleeper.WaitForSleepers(1);
  sleeper.Advance(std::chrono::milliseconds(1000));
  // The cycle may need the platform thread (this one) before it sleeps again.
  detail::spinUntil([&] { return sleeper.entered() > entered; }, 20'000);
}

void PluginHost::firstMonitorCycle() {
  // The first cycle runs before the first sleep, so entering that sleep marks its end and no time
  // has to be advanced.
  detail::spinUntil([&] { return sleeper.entered() >= 1; }, 20'000);
}

void PluginHost::releaseCore() { core_.Stop(); }

std::string PluginHost::coreState() { return ExtractJsonString(core_.Status(), "state"); }

platform::PerConnectionProxyOptions PluginHost::liveProxy() {
  platform::PerConnectionProxyOptions options;
  std::uint32_t error = 0;
  store_.Query(options, error);
  return options;
}

void PluginHost::setLiveProxy(const platform::PerConnectionProxyOptions& options) {
  std::uint32_t error = 0;
  // Writes to the store directly, past the SystemProxy object, so the plugin meets settings it did
  // not make itself.
  store_.Apply(options, error);
}

void PluginHost::windowMessage(uint32_t message, uintptr_t wparam) {
  registrar_.HandleTopLevelWindowProc(view_.root(), message, wparam, 0);
}

}  // namespace vosk::test
