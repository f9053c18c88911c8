#pragma once
// The two hosts the bridge is tested against, both over the real channel layer on Qt's event
// loop: a scriptable fake that answers when the test says so (timings the stand-in core cannot
// produce), and the host's own VpnPlugin driving the stand-in core in-process.
#include <QObject>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/channel/channel_bus.h"
#include "runner/core/channel/event_channel.h"
#include "runner/core/channel/method_channel.h"
#include "runner/core/channel/plugin_registrar.h"
#include "runner/core/core_library.h"
#include "runner/core/system_proxy.h"
#include "runner/core/tests/plugin_harness.h"
#include "runner/qt/qt_task_dispatcher.h"

namespace vosk::test {

// Both sides of the channels delivered through Qt's event queue, as the host's glue runs them.
class QtChannels {
 public:
  QtChannels() : dispatcher_(&context_), bus_(&dispatcher_, &dispatcher_) {}
  BinaryMessenger* host() const { return bus_.host_messenger(); }
  BinaryMessenger* app() const { return bus_.app_messenger(); }
  TaskDispatcher& dispatcher() { return dispatcher_; }

 private:
  QObject context_;
  QtTaskDispatcher dispatcher_;
  ChannelBus bus_;
};

// Serves "vosk/vpn" and its event channels; every call waits for the test's answer unless an
// automatic answer is set for its method.
class FakeVpnHost {
 public:
  struct Call {
    std::string method;
    EncodableValue arguments;
    std::shared_ptr<MethodResult> result;
  };
  using AutoAnswer = std::function<void(const EncodableValue& arguments, MethodResult& result)>;

  explicit FakeVpnHost(BinaryMessenger* messenger);
  ~FakeVpnHost();

  // Answers the oldest unanswered call of `method`; false when there is none.
  bool reply(const std::string& method, const EncodableValue& value = EncodableValue(true));
  bool fail(const std::string& method, const std::string& code, const std::string& message,
            const EncodableValue* details = nullptr);
  void setAuto(const std::string& method, AutoAnswer answer) { auto_[method] = std::move(answer); }
  void autoReply(const std::string& method, EncodableValue value) {
    setAuto(method, [value](const EncodableValue&, MethodResult& r) { r.Success(value); });
  }
  void autoFail(const std::string& method, std::string code, std::string message) {
    setAuto(method, [code, message](const EncodableValue&, MethodResult& r) { r.Error(code, message); });
  }
  int count(const std::string& method) const;
  int pending(const std::string& method) const;
  const Call* last(const std::string& method) const;

  void sendStatusEvent(const EncodableValue& event);
  void sendStatus(const std::string& state, const std::string& message = std::string());
  void sendTraffic(const EncodableValue& event);
  void sendStatusError(const std::string& code, const std::string& message);
  bool statusListened() const { return static_cast<bool>(statusSink_); }
  bool trafficListened() const { return static_cast<bool>(trafficSink_); }

  // The core's recent log text as "recentLogs" answers it (set up as an automatic answer).
  std::string logs = "core: starting";

 private:
  MethodChannel vpn_;
  EventChannel status_;
  EventChannel traffic_;
  std::vector<Call> calls_;
  std::deque<size_t> unanswered_;
  std::map<std::string, AutoAnswer> auto_;
  std::unique_ptr<EventSink> statusSink_;
  std::unique_ptr<EventSink> trafficSink_;
};

// The host's VpnPlugin with the stand-in core, its system proxy on a file in a temporary folder
// and its monitor on a sleeper the test advances.
class PluginHost {
 public:
  PluginHost();
  ~PluginHost();
  BinaryMessenger* app() const { return channels_.app(); }
  // Lets the monitor run one more cycle (its first runs as soon as it starts).
  void nextMonitorCycle();
  void firstMonitorCycle();
  std::string coreState();
  // The core gives up what it is doing (a hanging start ends), as its own stop would.
  void releaseCore();
  platform::PerConnectionProxyOptions liveProxy();
  void setLiveProxy(const platform::PerConnectionProxyOptions& options);
  // The host's own quit (window destroyed, session ending): the plugin stops the core and puts
  // the system proxy back.
  void quitHost() { registrar_.NotifyShutdown(); }
  // Sends a window message as the system would (power events).
  void windowMessage(uint32_t message, uintptr_t wparam);

  vosk::testing::FakeSleeper sleeper;

 private:
  std::shared_ptr<WorkerCount> workers_ = std::make_shared<WorkerCount>();
  vosk::platform::testing::TempFolder dir_;
  platform::FileProxySettingsBackend store_;
  SystemProxy proxy_;
  CoreLibrary core_;
  QtChannels channels_;
  vosk::testing::LoopView view_;
  PluginRegistrar registrar_;
};

}  // namespace vosk::test
