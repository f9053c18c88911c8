/*
 * Answers method calls from the host's UI and feeds it status and traffic events by driving a core
 * library and the system proxy. Slow calls run on detached workers and a monitor thread polls the
 * core; event updates and many replies return through a queue that a window message makes the
 * platform thread drain. Threads share one State, held by shared_ptr so a late worker can outlive
 * the plugin. Its op lock gives start and stop their turns, and its sink lock guards the event
 * sinks and the proxy bookkeeping. Teardown silences the channels, ends the threads, then closes
 * the queue.
 */
#include "runner/core/vpn_plugin.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "runner/core/core_json.h"
#include "runner/core/core_library.h"
#include "runner/core/startup_log.h"
#include "runner/core/system_proxy.h"
#include "runner/core/worker_count.h"
#include "runner/platform/window_messages.h"

namespace vosk {

using WindowDelegate = std::function<std::optional<intptr_t>(WindowHandle, uint32_t, uintptr_t, intptr_t)>;

// Everything the worker threads touch lives here and not in the plugin, because detached workers
// keep a shared_ptr to it and may still run after the plugin is destroyed.
struct VpnPlugin::State {
  State(CoreLibrary& core_library, SystemProxy& system_proxy) : core(core_library), proxy(system_proxy) {}

  CoreLibrary& core;
  SystemProxy& proxy;
  std::unique_ptr<SteadySleeper> own_sleeper;
  // Points either at own_sleeper or at a sleeper passed in by the caller, who then keeps ownership
  // of it.
  Sleeper* sleeper = nullptr;
  std::function<void(std::string_view)> log;
  // May be null; Spawn then starts its threads without counting them.
  std::shared_ptr<WorkerCount> workers;

  // Binding to the top-level window, once, from whichever thread posts first.
  PluginRegistrar* registrar = nullptr;
  WindowDelegate window_delegate;
  std::mutex bind_mutex_;
  bool bind_closed_ = false;
  // Stays -1 until the delegate is registered; the destructor unregisters only an id of zero or
  // more.
  int window_delegate_id_ = -1;
  // Set last in BindWindow, so a thread that reads true without the lock also finds root_window_
  // filled in.
  std::atomic<bool> window_bound_{false};
  std::atomic<WindowHandle> root_window_{nullptr};

  // Held for the whole of a start or stop, so the two never interleave their core and proxy steps.
  // Where both are needed it is taken before sink_mutex_, and that order has to stay.
  std::mutex op_mutex_;

  // Guards the two sinks and the proxy and status strings below. It is held while an event is
  // sent, so a sink cannot be cancelled halfway through.
  std::mutex sink_mutex_;
  std::unique_ptr<EventSink> status_sink_;
  std::unique_ptr<EventSink> traffic_sink_;
  // The proxy the monitor compares with the system setting; empty means there is nothing to watch,
  // as in a tun session or after a stop.
  std::string expected_proxy_;
  // Outlives a stop or a clear so that compat.restoreProxy can set the same server again; a tun
  // start overwrites it with an empty string.
  std::string last_proxy_server_;
  // The last delivered state and message joined by a bar, such as "connected|", used to drop
  // repeats.
  std::string last_status_key_;
  bool proxy_session_active_ = false;  // a system-proxy start succeeded and no stop came since

  // The monitor's last verdict on the proxy. Notices go out only when a new check differs from it.
  std::atomic<bool> tampered_{false};
  std::atomic<bool> active_at_suspend_{false};
  // Holds back core statuses between a wake-up and the end of the stop that follows it.
  std::atomic<bool> suppress_status_{false};
  std::atomic<bool> shutting_down_{false};

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> task_queue_;
  bool queue_closed_ = false;

  std::mutex monitor_mutex_;
  std::thread monitor_thread_;
  // Set once and not cleared, so a single monitor thread serves the whole life of the plugin.
  std::atomic<bool> monitor_started_{false};
  std::atomic<bool> monitor_stop_{false};
  std::thread resume_thread_;  // platform thread only
};

namespace {

using State = VpnPlugin::State;

constexpr std::chrono::milliseconds kMonitorInterval{1000};
constexpr std::chrono::milliseconds kRetryPause{1500};

// ---- argument readers -------------------------------------------------------------------

const EncodableMap* AsMap(const EncodableValue* value) {
  // A null pointer and a value of another type both give null, so callers need one test for "no
  // map here".
  return value ? std::get_if<EncodableMap>(value) : nullptr;
}

std::string StringArg(const EncodableMap& map, const char* key, const std::string& fallback = std::string()) {
  const EncodableValue* value = FindKey(map, key);
  const auto* text = value ? std::get_if<std::string>(value) : nullptr;
  // A missing key and a value that is no string give the same fallback, which is why the callers'
  // empty() checks cover both.
  return text ? *text : fallback;
}

// The integer test comes before LongValue, so a value of another type falls back instead of being
// converted.
int64_t IntegerArg(const EncodableMap& map, const char* key, int64_t fallback) {
  const EncodableValue* value = FindKey(map, key);
  return value && value->IsInteger() ? value->LongValue() : fallback;
}

int32_t Int32Arg(const EncodableMap& map, const char* key, int32_t fallback) {
  const EncodableValue* value = FindKey(map, key);
  // Takes a 32-bit value only; a number the codec sent as 64-bit yields the fallback rather than
  // being cut down.
  const auto* number = value ? std::get_if<int32_t>(value) : nullptr;
  return number ? *number : fallback;
}

EncodableValue Str(const char* text) { return EncodableValue(std::string(text)); }

// ---- posting to the platform thread -------------------------------------------------------

void BindWindow(State& s) {
  if (s.window_bound_.load()) return;
  std::lock_guard<std::mutex> lock(s.bind_mutex_);
  // Tested again under the lock, since two threads can pass the first test together and the
  // delegate must be registered once. A closed binding stays closed, so a late worker cannot hook
  // the window after the destructor has unhooked it.
  if (s.window_bound_.load() || s.bind_closed_ || !s.registrar) return;
  HostView* view = s.registrar->GetView();
  WindowHandle window = view ? view->GetNativeWindow() : nullptr;
  if (!window) return;
  WindowHandle root = view->GetRootWindow(window);
  // A view with no separate root is itself the window that receives the wake message.
  s.root_window_ = root ? root : window;
  s.window_delegate_id_ = s.registrar->RegisterTopLevelWindowProcDelegate(s.window_delegate);
  s.window_bound_ = true;
}

// Queues a task for the platform thread and wakes that thread with a window message. With no
// window yet the task simply waits in the queue; one wake drains everything queued, so a later
// post carries it along.
void Post(State& s, std::function<void()> task) {
  BindWindow(s);
  // Declared before the lock guard because locals are destroyed in reverse order. Freeing a task
  // can run the destructor of the result it holds, which should not happen under the queue lock.
  std::function<void()> dropped;
  std::lock_guard<std::mutex> lock(s.queue_mutex_);
  if (s.queue_closed_) {
    dropped = std::move(task);  // destroyed after the lock is released
    return;
  }
  s.task_queue_.push_back(std::move(task));
  // Posted under the queue lock: once the plugin has closed its queue, the view is never used.
  if (WindowHandle root = s.root_window_.load()) {
    if (HostView* view = s.registrar->GetView()) view->PostWindowMessage(root, platform::kWmAppWake, 0, 0);
  }
}

void PostSuccess(State& s, const std::shared_ptr<MethodResult>& result, EncodableValue value) {
  Post(s, [result, value = std::move(value)] { result->Success(value); });
}

void PostError(State& s, const std::shared_ptr<MethodResult>& result, std::string code, std::string message) {
  Post(s, [result, code = std::move(code), message = std::move(message)] { result->Error(code, message); });
}

// Starts a detached worker; false (and nothing started) when the system has no thread for it.
bool Spawn(State& s, std::function<void()> body) {
  std::shared_ptr<WorkerCount> workers = s.workers;
  // Counted before the thread exists, so there is no gap in which a started worker is missing from
  // the count; the catch branch takes the count back.
  if (workers) workers->Enter();
  try {
    std::thread([body = std::move(body), workers]() mutable {
      body();
      body = nullptr;  // what the worker holds goes before it counts as done
      if (workers) workers->Leave();
    }).detach();
    return true;
  } catch (...) {
    if (workers) workers->Leave();
    return false;
  }
}

// A core that is still starting counts as active too. This asks the core anew on each call rather
// than using the monitor's last snapshot.
bool IsCoreActive(State& s) {
  const std::string state = ExtractJsonString(s.core.Status(), "state");
  return state == "started" || state == "starting";
}

// ---- monitor --------------------------------------------------------------------------------

void DeliverStatus(State& s, const std::string& state, const std::string& message) {
  std::lock_guard<std::mutex> lock(s.sink_mutex_);
  // Tested before the key is stored, so a suppressed status is not remembered as delivered and can
  // still go out later.
  if (s.suppress_status_.load()) return;
  std::string key = state + "|" + message;
  if (key == s.last_status_key_) return;
  // Remembered even when nobody listens; OnStatusListen clears it, so a new listener gets the
  // current status at the next poll.
  s.last_status_key_ = std::move(key);
  if (!s.status_sink_) return;
  EncodableMap event{{Str("state"), EncodableValue(state)}};
  if (!message.empty()) event.emplace(Str("message"), EncodableValue(message));
  s.status_sink_->Success(EncodableValue(std::move(event)));
}

// Translates the core's state words into those the UI expects. An idle core with an error text
// becomes "error", an idle one without becomes "stopped", and so does any unknown word.
void PublishStatus(State& s, const std::string& json) {
  const std::string core_state = ExtractJsonString(json, "state");
  std::string error = ExtractJsonString(json, "error");
  std::string state = "stopped";
  if (core_state == "started") state = "connected";
  else if (core_state == "starting") state = "connecting";
  else if (core_state == "stopping") state = "disconnecting";
  else if (core_state == "idle" && !error.empty()) state = "error";
  // A plain pointer is enough and avoids a cycle: State owns the queue, so a task holding a
  // shared_ptr to State would keep both alive. Tasks run only from DrainTasks, while the plugin
  // still holds State.
  State* raw = &s;
  Post(s, [raw, state = std::move(state), error = std::move(error)] { DeliverStatus(*raw, state, error); });
}

// Traffic is sent on each poll without a check for repeats. The numbers are parsed on the monitor
// thread, so only four integers travel to the platform thread.
void PublishTraffic(State& s, const std::string& json) {
  const int64_t up = ExtractJsonInt(json, "up");
  const int64_t down = ExtractJsonInt(json, "down");
  const int64_t up_speed = ExtractJsonInt(json, "up_speed");
  const int64_t down_speed = ExtractJsonInt(json, "down_speed");
  State* raw = &s;
  Post(s, [raw, up, down, up_speed, down_speed] {
    std::lock_guard<std::mutex> lock(raw->sink_mutex_);
    if (!raw->traffic_sink_) return;
    raw->traffic_sink_->Success(EncodableValue(EncodableMap{{Str("up"), EncodableValue(up)},
                                                            {Str("down"), EncodableValue(down)},
                                                            {Str("upSpeed"), EncodableValue(up_speed)},
                                                            {Str("downSpeed"), EncodableValue(down_speed)}}));
  });
}

// Sends the notice past the repeat filter and leaves last_status_key_ alone, so the next ordinary
// "connected" status is still seen as a repeat and does not follow it.
void PostProxyNotice(State& s, std::string notice) {
  State* raw = &s;
  Post(s, [raw, notice = std::move(notice)] {
    std::lock_guard<std::mutex> lock(raw->sink_mutex_);
    if (!raw->status_sink_) return;
    raw->status_sink_->Success(
        EncodableValue(EncodableMap{{Str("state"), Str("connected")}, {Str("message"), EncodableValue(notice)}}));
  });
}

// The core left its running state by itself (it crashed or gave up) while the system proxy
// points at its mixed port: put back the user's proxy, so the machine is never left pointing at
// a dead port. A start or stop in progress owns the proxy; the check waits for a free turn.
void RestoreProxyOfDeadCore(State& s, const std::string& status) {
  const std::string core_state = ExtractJsonString(status, "state");
  if (core_state != "idle") return;
  {
    // A cheap look first: without a proxy session there is nothing to put back and no reason to
    // try for the op lock.
    std::lock_guard<std::mutex> lock(s.sink_mutex_);
    if (!s.proxy_session_active_) return;
  }
  // Only tried, not waited for, so a start that hangs cannot freeze the monitor; the next poll,
  // about a second later, tries again.
  std::unique_lock<std::mutex> op(s.op_mutex_, std::try_to_lock);
  if (!op.owns_lock()) return;
  // The status passed in was read before the lock was won, and a new start may have finished since
  // then, so the core is asked once more.
  if (IsCoreActive(s)) return;
  {
    std::lock_guard<std::mutex> lock(s.sink_mutex_);
    // Read again because a stop may have cleared the session and restored the proxy between the
    // first look and the lock.
    if (!s.proxy_session_active_) return;
    s.expected_proxy_.clear();
    s.tampered_ = false;
    s.proxy_session_active_ = false;
  }
  s.proxy.Restore();
  s.log("core stopped by itself: system proxy restored");
}

// Polls about once a second until told to stop. It takes the State by shared_ptr, so the reference
// below stays valid for as long as the thread runs.
void MonitorLoop(std::shared_ptr<State> shared) {
  State& s = *shared;
  while (!s.monitor_stop_.load()) {
    const std::string status = s.core.Status();
    const std::string traffic = s.core.Traffic();
    RestoreProxyOfDeadCore(s, status);
    PublishStatus(s, status);
    PublishTraffic(s, traffic);
    std::string expected;
    bool tampered = false;
    {
      // The expected proxy is copied under the lock and checked outside it, so a slow system query
      // does not block event delivery.
      std::lock_guard<std::mutex> lock(s.sink_mutex_);
      expected = s.expected_proxy_;
      tampered = s.tampered_.load();
    }
    if (!expected.empty()) {
      std::string reason;
      const bool matches = s.proxy.Check(expected, &reason);
      // Only changes are reported: a mismatch after a match sends one tamper notice, the next
      // match sends one untamper notice, and the polls between them send nothing.
      if (matches && tampered) {
        s.tampered_ = false;
        PostProxyNotice(s, "compat-untamper:");
      } else if (!matches && !tampered) {
        s.tampered_ = true;
        PostProxyNotice(s, "compat-tamper:" + reason);
      }
    }
    s.sleeper->SleepFor(kMonitorInterval, &s.monitor_stop_);
  }
}

// Starts the monitor on the first listen or successful start; later calls do nothing. Listeners
// call this while holding sink_mutex_, so no code may take sink_mutex_ while holding
// monitor_mutex_.
void EnsureMonitor(const std::shared_ptr<State>& shared) {
  State& s = *shared;
  std::lock_guard<std::mutex> lock(s.monitor_mutex_);
  // The stop flag is tested under the same lock the destructor sets it under, so no monitor can
  // start after the destructor has taken the thread to join it.
  if (s.monitor_started_.load() || s.monitor_stop_.load()) return;
  try {
    s.monitor_thread_ = std::thread(MonitorLoop, shared);
    s.monitor_started_ = true;
  } catch (...) {
    // No thread now; the next listen or start tries again.
  }
}

// ---- workers ----------------------------------------------------------------------------------

void RunSetup(std::shared_ptr<State> shared, std::shared_ptr<MethodResult> result, std::string base_dir,
              std::string temp_dir) {
  State& s = *shared;
  const int code = s.core.Setup(base_dir, temp_dir);
  if (code == 0) {
    PostSuccess(s, result, EncodableValue(true));
    return;
  }
  std::string message = s.core.LastError();
  // The return code stands in when the core gives no text: code 3 reads "vosk_setup returned 3".
  if (message.empty()) message = "vosk_setup returned " + std::to_string(code);
  PostError(s, result, "SetupFailed", std::move(message));
}

void RunSealKeyId(std::shared_ptr<State> shared, std::shared_ptr<MethodResult> result) {
  State& s = *shared;
  // Waiting for the library is why this call needs a worker; on the platform thread it would hold
  // up the window.
  s.core.WaitLoaded();
  if (s.core.IsLoaded()) PostSuccess(s, result, EncodableValue(s.core.GetSealKeyId()));
  else PostError(s, result, "LibvoskNotLoaded", s.core.NotLoadedMessage());
}

// Sets the proxy, starts the core, then marks the session active. Each failure after the proxy was
// set goes through one exit that restores it, so the system is not left pointing at a port with no
// core behind it.
void RunStart(std::shared_ptr<State> shared, std::shared_ptr<MethodResult> result, std::string config_json,
              std::string tunnel_mode, int64_t mixed_port) {
  State& s = *shared;
  std::lock_guard<std::mutex> op(s.op_mutex_);
  if (s.shutting_down_.load()) {
    PostError(s, result, "StartFailed", VpnPlugin::kShuttingDownMessage);
    return;
  }
  // Other modes, such as the default "tun", leave server empty, which also turns off the monitor's
  // proxy check.
  const bool proxy_mode = tunnel_mode == "systemProxy" || tunnel_mode == "compat";
  std::string server;
  if (proxy_mode) {
    server = "127.0.0.1:" + std::to_string(mixed_port);
    if (!s.proxy.Set(server, "")) {
      PostError(s, result, "ProxyError", s.proxy.LastError());
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(s.sink_mutex_);
    s.expected_proxy_ = server;
    s.last_proxy_server_ = server;
    s.tampered_ = false;
    // Stays false until the core has really started, so until then the monitor does not treat an
    // idle core as one that died.
    s.proxy_session_active_ = false;
  }

  int code = s.core.Start(config_json);
  // The failure text is read once per attempt: reading it consumes a pending crash text.
  std::string failure;
  if (code != 0) {
    failure = s.core.LastError();
    // Only this failure is worth a second try, after a pause and just once. The size test matches
    // the 14 characters of the phrase searched for.
    if (failure.size() >= 14 && failure.find("already exists") != std::string::npos) {
      // The pause is tied to the shutdown flag and the flag is tested again after it, so a closing
      // host does not see a second start.
      s.sleeper->SleepFor(kRetryPause, &s.shutting_down_);
      if (!s.shutting_down_.load()) {
        code = s.core.Start(config_json);
        if (code != 0) failure = s.core.LastError();
      }
    }
  }
  // Read once so that the stop, the cleanup and the message below agree, even if the flag changes
  // in between.
  const bool shutting_down = s.shutting_down_.load();
  if (code == 0 && shutting_down) s.core.Stop();  // started after the host began to end
  if (code != 0 || shutting_down) {
    {
      std::lock_guard<std::mutex> lock(s.sink_mutex_);
      s.expected_proxy_.clear();
      s.tampered_ = false;
    }
    // Called for tun starts as well, although those set no proxy in this run.
    s.proxy.Restore();
    std::string message = shutting_down ? std::string(VpnPlugin::kShuttingDownMessage) : failure;
    if (message.empty()) message = "vosk_start returned " + std::to_string(code);
    PostError(s, result, "StartFailed", std::move(message));
    return;
  }
  if (proxy_mode) {
    std::lock_guard<std::mutex> lock(s.sink_mutex_);
    s.proxy_session_active_ = true;
  }
  EnsureMonitor(shared);
  PostSuccess(s, result, EncodableValue(true));
}

// Waits for a running start to finish and then undoes it. The proxy fields are cleared before the
// proxy is restored, so the monitor does not report the plugin's own change as tampering.
void RunStop(std::shared_ptr<State> shared, std::shared_ptr<MethodResult> result) {
  State& s = *shared;
  std::lock_guard<std::mutex> op(s.op_mutex_);
  {
    std::lock_guard<std::mutex> lock(s.sink_mutex_);
    s.expected_proxy_.clear();
    s.tampered_ = false;
    s.proxy_session_active_ = false;
  }
  s.core.Stop();
  s.proxy.Restore();
  PostSuccess(s, result, EncodableValue());
}

void RunResumeStop(std::shared_ptr<State> shared) {
  State& s = *shared;
  std::lock_guard<std::mutex> op(s.op_mutex_);
  s.core.Stop();
  State* raw = &s;
  // Lifted through the queue and not directly: statuses queued before it run first and are still
  // dropped, so the UI does not see "connected" flash up after the wake-up notice.
  Post(s, [raw] { raw->suppress_status_ = false; });
}

// The core's latency answer, read with a parser. Well-formed answers give exactly the shapes
// the flat readers were meant for; text that is no JSON at all is a failed probe.
struct PingOutcome {
  bool ok = false;
  EncodableList list;
  std::string error;
};

// Reads a number from the core as a whole one: 12.9 gives 12, -2.7 gives -2, and a missing value,
// text or NaN gives 0.
int64_t WholeNumber(const EncodableValue* value) {
  if (!value) return 0;
  if (value->IsInteger()) return value->LongValue();
  if (const auto* d = std::get_if<double>(value)) {
    if (std::isnan(*d)) return 0;
    // Converting a double outside the int64 range is undefined in C++. The limit sits just below
    // 2^63, about 9.223e18, so 1e19 gives the largest value instead of reaching the cast.
    if (*d >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (*d <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::trunc(*d));
  }
  return 0;
}

std::string TextOf(const EncodableValue* value) {
  const auto* text = value ? std::get_if<std::string>(value) : nullptr;
  return text ? *text : std::string();
}

// Sorts the core's answer into a list or an error. [{"delay_ms":42}] gives one entry with ms 42
// and an empty error; {"error":"timeout"} fails with "timeout"; {} or broken text fails with "ping
// failed"; blank text has its own message.
PingOutcome ShapePing(const std::string& answer) {
  PingOutcome out;
  const size_t first = answer.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    out.error = "empty response from libvosk";
    return out;
  }
  const std::optional<EncodableValue> parsed = ParseCoreJson(answer);
  // An answer that begins as an object counts as a failure even when it parses, since results come
  // only as a list.
  if (answer[first] == '{' || !parsed) {
    out.error = "ping failed";
    if (const EncodableMap* map = AsMap(parsed ? &*parsed : nullptr)) {
      const EncodableValue* error = FindKey(*map, "error");
      if (error && std::holds_alternative<std::string>(*error)) out.error = std::get<std::string>(*error);
    }
    return out;
  }
  out.ok = true;
  if (const auto* list = std::get_if<EncodableList>(&*parsed)) {
    for (const auto& element : *list) {
      const EncodableMap* object = AsMap(&element);
      // Elements that are no objects are left out, so the list can be shorter than the core's
      // answer.
      if (!object) continue;
      out.list.emplace_back(EncodableMap{{Str("ms"), EncodableValue(WholeNumber(FindKey(*object, "delay_ms")))},
                                         {Str("error"), EncodableValue(TextOf(FindKey(*object, "error")))}});
    }
  }
  return out;
}

void RunPing(std::shared_ptr<State> shared, std::shared_ptr<MethodResult> result, std::string outbounds_json,
             std::string config_json, int32_t rounds) {
  const std::string answer = shared->core.PingOutbounds(outbounds_json, config_json, rounds);
  PingOutcome outcome = ShapePing(answer);
  if (outcome.ok) result->Success(EncodableValue(std::move(outcome.list)));
  else result->Error("PING_FAIL", outcome.error);
}

void RunSpeedTest(std::shared_ptr<State> shared, std::shared_ptr<MethodResult> result, std::string outbound_json,
                  std::string url, int64_t max_bytes) {
  const std::string answer = shared->core.SpeedTest(outbound_json, url, max_bytes);
  int64_t speed = 0, bytes = 0, duration = 0;
  std::string error;
  const std::optional<EncodableValue> parsed = ParseCoreJson(answer);
  // An answer that parses to an object is read by key; anything else goes to the flat text
  // readers, which may still find fields in damaged JSON.
  if (const EncodableMap* map = AsMap(parsed ? &*parsed : nullptr)) {
    speed = WholeNumber(FindKey(*map, "speed_bps"));
    bytes = WholeNumber(FindKey(*map, "downloaded_bytes"));
    duration = WholeNumber(FindKey(*map, "duration_ms"));
    error = TextOf(FindKey(*map, "error"));
  } else {
    speed = ExtractJsonInt(answer, "speed_bps");
    bytes = ExtractJsonInt(answer, "downloaded_bytes");
    duration = ExtractJsonInt(answer, "duration_ms");
    error = ExtractJsonString(answer, "error");
  }
  // A failed test is also answered with Success, its reason placed in the map's error field, so
  // the caller has to look there.
  result->Success(EncodableValue(EncodableMap{{Str("speed_bps"), EncodableValue(speed)},
                                              {Str("downloaded_bytes"), EncodableValue(bytes)},
                                              {Str("duration_ms"), EncodableValue(duration)},
                                              {Str("error"), EncodableValue(error)}}));
}

}  // namespace

// ---- the plugin -------------------------------------------------------------------------------

void VpnPlugin::RegisterWithRegistrar(PluginRegistrar* registrar) {
  registrar->AddPlugin(std::make_unique<VpnPlugin>(registrar));
}

VpnPlugin::VpnPlugin(PluginRegistrar* registrar) : VpnPlugin(registrar, Dependencies()) {}

VpnPlugin::VpnPlugin(PluginRegistrar* registrar, Dependencies dependencies) : registrar_(registrar) {
  // Parts passed in replace the shared instances, so a caller can run the plugin against its own
  // core, proxy and sleeper.
  CoreLibrary& core = dependencies.core ? *dependencies.core : CoreLibrary::Instance();
  SystemProxy& proxy = dependencies.proxy ? *dependencies.proxy : SystemProxy::Instance();
  state_ = std::make_shared<State>(core, proxy);
  State& s = *state_;
  if (dependencies.sleeper) {
    s.sleeper = dependencies.sleeper;
  } else {
    s.own_sleeper = std::make_unique<SteadySleeper>();
    s.sleeper = s.own_sleeper.get();
  }
  s.workers = std::move(dependencies.workers);
  s.log = dependencies.log ? std::move(dependencies.log) : [](std::string_view line) { LogLine(line); };
  s.registrar = registrar;
  // Stored before BindWindow at the end of the constructor, which hands it to the registrar. It
  // captures this, so the destructor has to unregister it.
  s.window_delegate = [this](WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return HandleWindowMessage(window, message, wparam, lparam);
  };

  if (dependencies.start_preload) dependencies.start_preload();
  else if (!dependencies.core) CoreLibrary::StartPreload();
  else core.StartPreloadThread();
  // Comes before the method channel gets its handler, so recovery cannot undo a proxy set by a new
  // start.
  proxy.RecoverAtStartup();

  BinaryMessenger* messenger = registrar->messenger();
  method_channel_ = std::make_unique<MethodChannel>(messenger, kMethodChannel);
  method_channel_->SetMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    HandleMethodCall(call, std::move(result));
  });
  status_channel_ = std::make_unique<EventChannel>(messenger, kStatusChannel);
  status_channel_->SetStreamHandler(std::make_unique<StreamHandlerFunctions>(
      [this](const EncodableValue*, std::unique_ptr<EventSink> events) { return OnStatusListen(std::move(events)); },
      [this](const EncodableValue*) { return OnStatusCancel(); }));
  traffic_channel_ = std::make_unique<EventChannel>(messenger, kTrafficChannel);
  traffic_channel_->SetStreamHandler(std::make_unique<StreamHandlerFunctions>(
      [this](const EncodableValue*, std::unique_ptr<EventSink> events) { return OnTrafficListen(std::move(events)); },
      [this](const EncodableValue*) { return OnTrafficCancel(); }));

  // Bound now when the window exists, so no worker has to do it.
  BindWindow(s);
}

// The order matters: handlers that capture this go first, then the threads are told to stop and
// joined, then the core and proxy are put back, and only then are the window hook and queue
// closed. Detached workers are not joined; what they post afterwards is dropped.
VpnPlugin::~VpnPlugin() {
  State& s = *state_;
  method_channel_->SetMethodCallHandler(nullptr);
  status_channel_->SetStreamHandler(nullptr);
  traffic_channel_->SetStreamHandler(nullptr);

  std::thread monitor;
  {
    std::lock_guard<std::mutex> lock(s.monitor_mutex_);
    s.monitor_stop_ = true;
    // Moved out so that the join happens without monitor_mutex_, which a worker may want in
    // EnsureMonitor.
    monitor = std::move(s.monitor_thread_);
  }
  s.shutting_down_ = true;
  // Comes after both flags are set, so a sleeper that wakes finds its reason to end.
  s.sleeper->Wake();
  if (monitor.joinable()) monitor.join();
  if (s.resume_thread_.joinable()) s.resume_thread_.join();

  s.core.Stop();
  // The plugin goes with the process: a start still running may not set the proxy again.
  s.proxy.RestoreForExit();

  int delegate_id = -1;
  {
    std::lock_guard<std::mutex> lock(s.bind_mutex_);
    s.bind_closed_ = true;
    delegate_id = s.window_delegate_id_;
    s.window_delegate_id_ = -1;
  }
  // Called after bind_mutex_ is released; bind_closed_ already keeps any other thread from
  // registering again.
  if (delegate_id >= 0) registrar_->UnregisterTopLevelWindowProcDelegate(delegate_id);

  // Queued tasks are thrown away, not run. They are swapped out so that their captured results are
  // freed outside the queue lock.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex_);
    s.queue_closed_ = true;
    dropped.swap(s.task_queue_);
  }
  dropped.clear();
  // Declared outside the block, so the sinks are destroyed after sink_mutex_ has been released.
  std::unique_ptr<EventSink> status_sink, traffic_sink;
  {
    std::lock_guard<std::mutex> lock(s.sink_mutex_);
    status_sink = std::move(s.status_sink_);
    traffic_sink = std::move(s.traffic_sink_);
  }
}

// Does not wait for op_mutex_, so a start still running cannot hold up the shutdown. The flag is
// set first: that start sees it when the core returns, stops the core again and reports the
// shutdown.
void VpnPlugin::OnHostShutdown() {
  State& s = *state_;
  s.shutting_down_ = true;
  s.sleeper->Wake();
  {
    std::lock_guard<std::mutex> lock(s.sink_mutex_);
    s.expected_proxy_.clear();
    s.tampered_ = false;
    s.proxy_session_active_ = false;
  }
  s.core.Stop();
  s.proxy.RestoreForExit();
}

void VpnPlugin::PostToPlatformThread(std::function<void()> task) { Post(*state_, std::move(task)); }

void VpnPlugin::DrainTasks() {
  State& s = *state_;
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex_);
    // The whole queue is taken in one swap and run without the lock, because a task may itself
    // post. What it posts waits for the next wake message.
    tasks.swap(s.task_queue_);
  }
  for (auto& task : tasks) {
    if (task) task();
  }
}

// Checks the arguments on the platform thread and hands slow work to a worker. A path answers the
// result either here or in its worker, so one that fails its checks returns at once.
void VpnPlugin::HandleMethodCall(const MethodCall& call, std::unique_ptr<MethodResult> unique_result) {
  State& s = *state_;
  const std::string& name = call.method_name();
  // Shared because std::function needs copyable captures, and because this copy must still be able
  // to answer when no thread could be started.
  std::shared_ptr<MethodResult> result(std::move(unique_result));
  const EncodableMap* args = AsMap(call.arguments());
  auto worker = [&s, &result](std::function<void()> body, const char* code, const char* what) {
    if (!Spawn(s, std::move(body))) result->Error(code, std::string("cannot create a worker thread for ") + what);
  };

  if (name == "prepare") {
    result->Success(EncodableValue(true));
  } else if (name == "setup") {
    if (!args) return result->Error("BAD_ARG", "expected map");
    std::string base_dir = StringArg(*args, "baseDir");
    if (base_dir.empty()) return result->Error("BAD_ARG", "baseDir required");
    worker([shared = state_, result, base_dir, temp_dir = StringArg(*args, "tempDir")] {
      RunSetup(shared, result, base_dir, temp_dir);
    }, "SetupFailed", "setup");
  } else if (name == "getSealKeyId") {
    worker([shared = state_, result] { RunSealKeyId(shared, result); }, "LibvoskNotLoaded", "getSealKeyId");
  } else if (name == "recentLogs") {
    result->Success(EncodableValue(s.core.RecentLogs()));
  } else if (name == "ping.run") {
    if (!args) return result->Error("BAD_ARG", "expected map");
    std::string outbounds = StringArg(*args, "outboundsJson");
    if (outbounds.empty()) return result->Error("BAD_ARG", "outboundsJson required");
    worker([shared = state_, result, outbounds, config = StringArg(*args, "configJson"),
            rounds = Int32Arg(*args, "rounds", 1)] { RunPing(shared, result, outbounds, config, rounds); },
           "PING_FAIL", "ping.run");
  } else if (name == "speedtest.run") {
    // Asked before the arguments and without waiting: unknown until the library has loaded.
    if (!s.core.HasSpeedTest()) {
      return result->Error("NOT_AVAILABLE", "vosk_speed_test not exported by this libvosk.dll build");
    }
    if (!args) return result->Error("BAD_ARG", "expected map");
    std::string outbound = StringArg(*args, "outboundJson");
    std::string url = StringArg(*args, "url");
    if (outbound.empty() || url.empty()) return result->Error("BAD_ARG", "outboundJson and url required");
    worker([shared = state_, result, outbound, url, max_bytes = IntegerArg(*args, "maxBytes", 0)] {
      RunSpeedTest(shared, result, outbound, url, max_bytes);
    }, "NOT_AVAILABLE", "speedtest.run");
  } else if (name == "start") {
    if (!args) return result->Error("BadArgs", "expected map");
    const EncodableValue* settings_value = FindKey(*args, "userSettings");
    if (!settings_value) return result->Error("BadArgs", "missing userSettings");
    const EncodableMap* settings = AsMap(settings_value);
    if (!settings) return result->Error("BadArgs", "userSettings must be map");
    // Missing settings fall back to mode "tun" and port 7890; the port matters only to the proxy
    // modes.
    worker([shared = state_, result, config = StringArg(*args, "configJson"),
            mode = StringArg(*settings, "tunnelMode", "tun"), port = IntegerArg(*settings, "mixedPort", 7890)] {
      RunStart(shared, result, config, mode, port);
    }, "StartFailed", "start");
  } else if (name == "stop") {
    {
      // Cleared at once so the monitor stops watching the proxy. RunStop clears the same fields
      // again, since a start still running may have written them in the meantime.
      std::lock_guard<std::mutex> lock(s.sink_mutex_);
      s.expected_proxy_.clear();
      s.tampered_ = false;
      s.proxy_session_active_ = false;
    }
    // A start still running (a core hanging in its start) holds the turn the stop waits for;
    // the system proxy it set points at a port nobody serves yet, so it goes back now.
    if (s.op_mutex_.try_lock()) {
      s.op_mutex_.unlock();
    } else {
      s.proxy.Restore();
    }
    if (!Spawn(s, [shared = state_, result] { RunStop(shared, result); })) {
      // Without a worker the stop still happens; only the wait for a running start is lost.
      s.core.Stop();
      s.proxy.Restore();
      result->Success();
    }
  } else if (name == "compat.restoreProxy") {
    std::string server;
    bool session_active = false;
    {
      std::lock_guard<std::mutex> lock(s.sink_mutex_);
      server = s.last_proxy_server_;
      session_active = s.proxy_session_active_;
    }
    // Only while the core serves that port: pointing the system at a dead port breaks its network.
    if (!server.empty() && session_active && IsCoreActive(s)) {
      s.proxy.Set(server, "");
      std::lock_guard<std::mutex> lock(s.sink_mutex_);
      // Recorded after the proxy has been set, so the monitor starts watching again only once the
      // setting should match.
      s.expected_proxy_ = server;
      s.tampered_ = false;
    }
    result->Success();
  } else if (name == "compat.clearProxy") {
    {
      std::lock_guard<std::mutex> lock(s.sink_mutex_);
      s.expected_proxy_.clear();
      s.tampered_ = false;
    }
    s.proxy.Restore();
    result->Success();
  } else if (name == "setLocale") {
    result->Success();
  } else {
    result->NotImplemented();
  }
}

std::optional<intptr_t> VpnPlugin::HandleWindowMessage(WindowHandle, uint32_t message, uintptr_t wparam,
                                                       intptr_t) {
  State& s = *state_;
  // The wake message carries no data; it only says that the queue has work.
  if (message == platform::kWmAppWake) {
    DrainTasks();
    return 0;
  }
  // An empty answer leaves the message to the window's other handlers.
  if (message != platform::kWmPowerBroadcast) return std::nullopt;
  if (wparam == platform::kPbtApmSuspend) {
    bool watching = false;
    {
      std::lock_guard<std::mutex> lock(s.sink_mutex_);
      watching = !s.expected_proxy_.empty();
    }
    // Remembered now because by the wake-up the core's own state may no longer tell whether a
    // session was running. A watched proxy counts even if the core is not active.
    s.active_at_suspend_ = watching || IsCoreActive(s);
  } else if (wparam == platform::kPbtApmResumeSuspend || wparam == platform::kPbtApmResumeAutomatic) {
    // Windows can send both resume messages for one wake-up; the exchange lets only the first one
    // act.
    if (s.active_at_suspend_.exchange(false)) {
      // OnPowerResume
      {
        std::lock_guard<std::mutex> lock(s.sink_mutex_);
        s.last_status_key_ = "stopped|power-resume";
        s.suppress_status_ = true;
        if (s.status_sink_) {
          s.status_sink_->Success(EncodableValue(
              EncodableMap{{Str("state"), Str("stopped")}, {Str("message"), Str(kPowerResumeMessage)}}));
        }
        s.expected_proxy_.clear();
        s.tampered_ = false;
        s.proxy_session_active_ = false;
      }
      // Assigning to a std::thread that is still joinable ends the process, so the thread of an
      // earlier wake-up is joined first.
      if (s.resume_thread_.joinable()) s.resume_thread_.join();
      try {
        // The stop gets its own thread because it may have to wait for op_mutex_, and this code
        // runs inside the window's message handling.
        s.resume_thread_ = std::thread(RunResumeStop, state_);
      } catch (...) {
        // No thread: stop here rather than leave the core running after the wake-up.
        s.core.Stop();
        s.suppress_status_ = false;
      }
    }
  }
  return 1;
}

std::unique_ptr<StreamHandlerError> VpnPlugin::OnStatusListen(std::unique_ptr<EventSink> events) {
  State& s = *state_;
  s.log("VpnPlugin::OnStatusListen (locking sink_mutex_)");
  std::lock_guard<std::mutex> lock(s.sink_mutex_);
  s.status_sink_ = std::move(events);
  // Forgets the last status so that the new listener is told the present state even if it has not
  // changed.
  s.last_status_key_.clear();
  EnsureMonitor(state_);
  return nullptr;
}

std::unique_ptr<StreamHandlerError> VpnPlugin::OnStatusCancel() {
  std::lock_guard<std::mutex> lock(state_->sink_mutex_);
  // Taken under the lock, so no event is in the middle of using the sink. The monitor keeps
  // polling and later events are dropped until someone listens again.
  state_->status_sink_.reset();
  return nullptr;
}

std::unique_ptr<StreamHandlerError> VpnPlugin::OnTrafficListen(std::unique_ptr<EventSink> events) {
  std::lock_guard<std::mutex> lock(state_->sink_mutex_);
  state_->traffic_sink_ = std::move(events);
  EnsureMonitor(state_);
  return nullptr;
}

std::unique_ptr<StreamHandlerError> VpnPlugin::OnTrafficCancel() {
  std::lock_guard<std::mutex> lock(state_->sink_mutex_);
  state_->traffic_sink_.reset();
  return nullptr;
}

}  // namespace vosk
