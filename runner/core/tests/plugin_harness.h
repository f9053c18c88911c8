#pragma once
// The VPN plugin as the host runs it, for tests: the stand-in core loaded by full path, the
// system proxy on a file store in a temporary folder, the channel bus with the application's
// side, and one loop (the test thread) that is both the platform thread and the UI thread.
// Window messages posted to the view come back through that loop, as a posted message would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/channel/channel_bus.h"
#include "runner/core/channel/event_channel.h"
#include "runner/core/channel/method_channel.h"
#include "runner/core/channel/plugin_registrar.h"
#include "runner/core/core_json.h"
#include "runner/core/core_library.h"
#include "runner/core/sleeper.h"
#include "runner/core/system_proxy.h"
#include "runner/core/vpn_plugin.h"
#include "runner/core/worker_count.h"
#include "runner/platform/paths.h"
#include "runner/platform/proxy_settings_backend.h"
#include "runner/platform/tests/temp_folder.h"

namespace vosk::testing {

// Time that moves only when the test says so.
class FakeSleeper : public Sleeper {
 public:
  bool SleepFor(std::chrono::milliseconds duration, const std::atomic<bool>* cancel) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = now_ + duration;
    requested_.push_back(duration);
    ++entered_;
    ++sleeping_;
    changed_.notify_all();
    if (on_enter_) on_enter_();
    changed_.wait(lock, [&] { return now_ >= deadline || (cancel && cancel->load()); });
    --sleeping_;
    changed_.notify_all();
    return now_ >= deadline;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }
  // Runs (under the sleeper's lock) whenever a thread begins to sleep.
  void set_on_enter(std::function<void()> on_enter) { on_enter_ = std::move(on_enter); }
  void Advance(std::chrono::milliseconds by) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += by;
    changed_.notify_all();
  }
  int entered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }
  std::vector<std::chrono::milliseconds> requested() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
  }
  // Waits (bounded, as a guard only) until at least `count` threads sleep.
  bool WaitForSleepers(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return sleeping_ >= count; });
  }
  bool WaitForEntered(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return entered_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::milliseconds now_{0};
  std::vector<std::chrono::milliseconds> requested_;
  int entered_ = 0;
  int sleeping_ = 0;
  std::function<void()> on_enter_;
};

// The host window: posted messages come back on the loop, to the registrar's delegates.
class LoopView : public HostView {
 public:
  explicit LoopView(TaskDispatcher& loop) : loop_(loop) {}
  void set_registrar(PluginRegistrar* registrar) { registrar_ = registrar; }
  WindowHandle GetNativeWindow() const override { return const_cast<int*>(&child_); }
  WindowHandle GetRootWindow(WindowHandle) const override { return const_cast<int*>(&root_); }
  bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    ++posted_;
    PluginRegistrar* registrar = registrar_;
    loop_.Post([registrar, window, message, wparam, lparam] {
      registrar->HandleTopLevelWindowProc(window, message, wparam, lparam);
    });
    return true;
  }
  WindowHandle root() const { return const_cast<int*>(&root_); }
  int posted() const { return posted_.load(); }

 private:
  TaskDispatcher& loop_;
  PluginRegistrar* registrar_ = nullptr;
  int child_ = 0;
  int root_ = 0;
  std::atomic<int> posted_{0};
};

// The file store of the proxy options, failing on request.
class SwitchableBackend : public platform::ProxySettingsBackend {
 public:
  explicit SwitchableBackend(platform::ProxySettingsBackend& inner) : inner_(inner) {}
  bool Query(platform::PerConnectionProxyOptions& out, std::uint32_t& error) override {
    if (fail_query) {
      error = 12029;
      return false;
    }
    return inner_.Query(out, error);
  }
  bool Apply(const platform::PerConnectionProxyOptions& options, std::uint32_t& error) override {
    return inner_.Apply(options, error);
  }
  std::atomic<bool> fail_query{false};

 private:
  platform::ProxySettingsBackend& inner_;
};

struct Reply {
  bool done = false;
  enum class Kind { kSuccess, kError, kNotImplemented } kind = Kind::kNotImplemented;
  EncodableValue value;
  std::string code;
  std::string message;
};

inline std::unique_ptr<MethodResult> CaptureInto(std::shared_ptr<Reply> reply) {
  return std::make_unique<MethodResultFunctions>(
      [reply](const EncodableValue* v) {
        reply->done = true;
        reply->kind = Reply::Kind::kSuccess;
        reply->value = v ? *v : EncodableValue();
      },
      [reply](const std::string& code, const std::string& message, const EncodableValue*) {
        reply->done = true;
        reply->kind = Reply::Kind::kError;
        reply->code = code;
        reply->message = message;
      },
      [reply] {
        reply->done = true;
        reply->kind = Reply::Kind::kNotImplemented;
      });
}

inline EncodableValue Map(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
  EncodableMap map;
  for (const auto& [key, value] : entries) map.emplace(EncodableValue(std::string(key)), value);
  return EncodableValue(std::move(map));
}

inline std::string StringAt(const EncodableValue& map_value, const char* key) {
  const auto* map = std::get_if<EncodableMap>(&map_value);
  const EncodableValue* value = map ? FindKey(*map, key) : nullptr;
  const auto* text = value ? std::get_if<std::string>(value) : nullptr;
  return text ? *text : std::string("<absent>");
}

inline int64_t IntAt(const EncodableValue& map_value, const char* key) {
  const auto* map = std::get_if<EncodableMap>(&map_value);
  const EncodableValue* value = map ? FindKey(*map, key) : nullptr;
  return value && value->IsInteger() ? value->LongValue() : -999999;
}

inline void SetEnv(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) unsetenv(name);
  else setenv(name, value.c_str(), 1);
#endif
}

enum class CoreBuild { kFull, kMinimal, kMissing };

inline std::filesystem::path CorePath(CoreBuild build) {
  const auto folder = platform::Paths::ExecutableFolder();
  switch (build) {
    case CoreBuild::kFull: return folder / "sim_core_full" / CoreLibrary::LibraryFileName();
    case CoreBuild::kMinimal: return folder / "sim_core_minimal" / CoreLibrary::LibraryFileName();
    case CoreBuild::kMissing: break;
  }
  return folder / "no_core_here" / CoreLibrary::LibraryFileName();
}

class PluginHarness {
 public:
  explicit PluginHarness(CoreBuild build = CoreBuild::kFull, bool create_plugin = true)
      : PluginHarness(CorePath(build), create_plugin) {}
  // `opener` stands in for loading the core library (to hold a load back, say).
  PluginHarness(const std::filesystem::path& core_path, bool create_plugin, CoreLibrary::Opener opener = {})
      : store_(dir_.path() / "system_proxy_settings"),
        backend_(store_),
        roaming_(dir_.path() / "roaming"),
        proxy_(backend_, [this] { return roaming_; }),
        core_(core_path, std::chrono::seconds(20), std::move(opener)) {
    view_.set_registrar(&registrar_);
    // A thread going to sleep wakes the loop, so the test can wait for it while pumping.
    sleeper_.set_on_enter([this] { loop_.Post([] {}); });
    if (create_plugin) CreatePlugin();
  }
  ~PluginHarness() {
    registrar_.DestroyPlugins();
    // Workers still running use the core, the proxy and the sleeper below.
    EXPECT_TRUE(workers_->WaitIdle(std::chrono::seconds(20)));
    SetEnv("VOSK_SIM_FAULT", "");
    SetEnv("VOSK_SIM_PING_REPLY", "");
    SetEnv("VOSK_SIM_SPEED_REPLY", "");
  }

  void CreatePlugin() {
    VpnPlugin::Dependencies deps;
    deps.core = &core_;
    deps.proxy = &proxy_;
    deps.sleeper = &sleeper_;
    deps.workers = workers_;
    deps.log = [this](std::string_view line) {
      std::lock_guard<std::mutex> lock(log_mutex_);
      log_.emplace_back(line);
    };
    auto plugin = std::make_unique<VpnPlugin>(&registrar_, std::move(deps));
    plugin_ = plugin.get();
    registrar_.AddPlugin(std::move(plugin));
  }
  void DestroyPlugin() {
    registrar_.DestroyPlugins();
    plugin_ = nullptr;
  }

  // Sends a call and returns its reply holder at once.
  std::shared_ptr<Reply> Invoke(const std::string& method, EncodableValue args = EncodableValue()) {
    auto reply = std::make_shared<Reply>();
    vpn_.InvokeMethod(method, std::make_unique<EncodableValue>(std::move(args)), CaptureInto(reply));
    return reply;
  }
  // Sends a call and runs the loop until its reply has arrived.
  Reply Call(const std::string& method, EncodableValue args = EncodableValue()) {
    auto reply = Invoke(method, std::move(args));
    EXPECT_TRUE(RunUntil([&] { return reply->done; })) << method << " got no reply";
    return *reply;
  }
  bool RunUntil(const std::function<bool()>& done) { return loop_.RunUntil(done); }

  static EncodableValue StartArgs(const std::string& tunnel_mode, int64_t port, const std::string& config) {
    return Map({{"configJson", EncodableValue(config)},
                {"userSettings", Map({{"tunnelMode", EncodableValue(tunnel_mode)}, {"mixedPort", EncodableValue(port)}})}});
  }
  Reply Start(const std::string& tunnel_mode, int64_t port, const std::string& config) {
    return Call("start", StartArgs(tunnel_mode, port, config));
  }
  // A start whose reply the test collects later (the core may hang or pause in it).
  std::shared_ptr<Reply> InvokeStart(const std::string& tunnel_mode, int64_t port, const std::string& config) {
    return Invoke("start", StartArgs(tunnel_mode, port, config));
  }

  void ListenStatus() {
    status_.Listen({[this](const EncodableValue& e) { status_events_.push_back(e); }, nullptr, nullptr});
  }
  void ListenTraffic() {
    traffic_.Listen({[this](const EncodableValue& e) { traffic_events_.push_back(e); }, nullptr, nullptr});
  }
  // Lets the monitor run one more cycle and delivers what it posted.
  void NextMonitorCycle() {
    const int entered = sleeper_.entered();
    ASSERT_TRUE(sleeper_.WaitForSleepers(1));
    sleeper_.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(RunUntil([&] { return sleeper_.entered() > entered; }));
    loop_.RunPending();
  }
  // Waits for the monitor's first cycle (it runs as soon as the monitor starts).
  void FirstMonitorCycle() {
    ASSERT_TRUE(RunUntil([&] { return sleeper_.entered() >= 1; }));
    loop_.RunPending();
  }

  platform::PerConnectionProxyOptions LiveProxy() {
    platform::PerConnectionProxyOptions options;
    std::uint32_t error = 0;
    EXPECT_TRUE(store_.Query(options, error));
    return options;
  }
  void SetLiveProxy(const platform::PerConnectionProxyOptions& options) {
    std::uint32_t error = 0;
    ASSERT_TRUE(store_.Apply(options, error));
  }
  // What the application would see of the core right now.
  std::string CoreState() { return ExtractJsonString(core_.Status(), "state"); }
  // Waits for the core (driven by a worker) to reach `state`; bounded as a guard only.
  bool WaitForCoreState(const std::string& state) {
    for (int i = 0; i < 20000; ++i) {
      if (CoreState() == state) return true;
      loop_.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::size_t StatusEventsWith(const std::string& state, const std::string& message) const {
    std::size_t n = 0;
    for (const auto& e : status_events_) n += StringAt(e, "state") == state && StringAt(e, "message") == message;
    return n;
  }
  static platform::PerConnectionProxyOptions OurProxy(int64_t port) {
    return {platform::kProxyTypeDirect | platform::kProxyTypeProxy, u"127.0.0.1:" + ToU16(std::to_string(port)),
            u"<local>;192.168.*;10.*;172.16.*;127.*", u""};
  }
  static std::u16string ToU16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
  std::filesystem::path BackupPath() const { return roaming_ / "Vosk" / "VoskVPN" / "proxy_backup.json"; }

  // The user's own settings before any connection.
  static platform::PerConnectionProxyOptions UsersSettings() {
    return {platform::kProxyTypeDirect | platform::kProxyTypeAutoProxyUrl | platform::kProxyTypeAutoDetect, u"", u"",
            u"http://wpad/proxy.pac"};
  }
  static std::string MixedConfig(int64_t port, const std::string& faults = "") {
    std::string config = R"({"inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":)" +
                         std::to_string(port) + R"(}],"outbounds":[{"type":"direct","tag":"direct"}])";
    if (!faults.empty()) config += R"(,"vosk_sim":{"faults":")" + faults + R"("})";
    return config + "}";
  }

  platform::testing::TempFolder dir_;
  platform::FileProxySettingsBackend store_;
  SwitchableBackend backend_;
  std::filesystem::path roaming_;
  SystemProxy proxy_;
  CoreLibrary core_;
  FakeSleeper sleeper_;
  std::shared_ptr<WorkerCount> workers_ = std::make_shared<WorkerCount>();
  QueuedTaskDispatcher loop_;
  ChannelBus bus_{&loop_, &loop_};
  LoopView view_{loop_};
  PluginRegistrar registrar_{bus_.host_messenger(), &view_, "VoskVpnPlugin"};
  MethodChannel vpn_{bus_.app_messenger(), VpnPlugin::kMethodChannel};
  EventChannel status_{bus_.app_messenger(), VpnPlugin::kStatusChannel};
  EventChannel traffic_{bus_.app_messenger(), VpnPlugin::kTrafficChannel};
  std::vector<EncodableValue> status_events_;
  std::vector<EncodableValue> traffic_events_;
  VpnPlugin* plugin_ = nullptr;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

}  // namespace vosk::testing
