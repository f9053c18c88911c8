#pragma once
// The host's VPN plugin: the method channel "vosk/vpn" and the event channels
// "vosk/vpn/status" and "vosk/vpn/traffic", driving the outside core through CoreLibrary and
// the system proxy through SystemProxy.
//
// Threads: the handlers run on the platform thread; setup, getSealKeyId, start, stop, ping.run
// and speedtest.run each run on a detached worker; a monitor thread polls the core once a
// second. Everything a worker or the monitor touches lives in a shared state that outlives the
// plugin, so a worker still running when the plugin is destroyed finds its replies dropped
// instead of a dead object; the core, proxy and sleeper it uses are the process's own, or their
// owner waits for the workers (Dependencies::workers) before destroying them. Lock order:
// op_mutex_ before sink_mutex_ and queue_mutex_; the latter two are never held together.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "runner/core/channel/event_channel.h"
#include "runner/core/channel/method_channel.h"
#include "runner/core/channel/plugin_registrar.h"
#include "runner/core/sleeper.h"

namespace vosk {

class CoreLibrary;
class SystemProxy;
class WorkerCount;

class VpnPlugin : public Plugin {
 public:
  static constexpr const char* kMethodChannel = "vosk/vpn";
  static constexpr const char* kStatusChannel = "vosk/vpn/status";
  static constexpr const char* kTrafficChannel = "vosk/vpn/traffic";
  static constexpr const char* kPowerResumeMessage = "power-resume:woke from sleep";
  static constexpr const char* kShuttingDownMessage = "the host is shutting down";

  // What the plugin works with; anything left empty is the process-wide default.
  struct Dependencies {
    CoreLibrary* core = nullptr;        // CoreLibrary::Instance()
    SystemProxy* proxy = nullptr;       // SystemProxy::Instance()
    Sleeper* sleeper = nullptr;         // real time; must outlive every worker when given
    std::function<void(std::string_view)> log;  // LogLine
    std::function<void()> start_preload;        // CoreLibrary::StartPreload, or the core's own preload
    // Counts the detached workers, so that the owner of a core, proxy or sleeper given here can
    // wait for the last one before destroying them.
    std::shared_ptr<WorkerCount> workers;
  };

  // Constructs the plugin with the defaults and hands it to the registrar.
  static void RegisterWithRegistrar(PluginRegistrar* registrar);

  explicit VpnPlugin(PluginRegistrar* registrar);
  VpnPlugin(PluginRegistrar* registrar, Dependencies dependencies);
  ~VpnPlugin() override;
  VpnPlugin(const VpnPlugin&) = delete;
  VpnPlugin& operator=(const VpnPlugin&) = delete;

  // The host is ending (quit, window destroyed, session end): stop the core, put the user's
  // proxy back and refuse to set it again, whatever a start still running does next.
  void OnHostShutdown() override;

  // Platform thread.
  void HandleMethodCall(const MethodCall& call, std::unique_ptr<MethodResult> result);
  std::optional<intptr_t> HandleWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam,
                                              intptr_t lparam);
  void DrainTasks();
  // Any thread.
  void PostToPlatformThread(std::function<void()> task);

  std::unique_ptr<StreamHandlerError> OnStatusListen(std::unique_ptr<EventSink> events);
  std::unique_ptr<StreamHandlerError> OnStatusCancel();
  std::unique_ptr<StreamHandlerError> OnTrafficListen(std::unique_ptr<EventSink> events);
  std::unique_ptr<StreamHandlerError> OnTrafficCancel();

  struct State;

 private:
  PluginRegistrar* registrar_;
  std::unique_ptr<MethodChannel> method_channel_;
  std::unique_ptr<EventChannel> status_channel_;
  std::unique_ptr<EventChannel> traffic_channel_;
  std::shared_ptr<State> state_;
};

}  // namespace vosk
