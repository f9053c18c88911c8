// The stand-in VPN core library: the real exports and their JSON over a local mixed proxy.
//
// Faults are chosen by the environment variable VOSK_SIM_FAULT (comma-separated, read at every
// call) or by the started configuration's "vosk_sim": {"faults": [...]}:
//   already_exists_once  a start fails with a text containing "already exists", the start after
//                        it succeeds (and so on, alternating)
//   already_exists       every start fails so
//   fwpm                 start fails with a firewall text naming FwpmFilterAdd0
//   port_in_use          start fails as if the mixed port were taken
//   hang_start           start blocks (state "starting") until vosk_stop is called
//   crash_after_start    a start succeeds, then the core dies by itself once the host watches it:
//                        the first status read after a full monitor cycle (a status and a
//                        traffic read) that followed the start finds its mixed port closed and the
//                        state idle with a fatal error; reads during the start do not count
//   setup_fail           vosk_setup fails
//   ping_fail            vosk_ping_outbounds fails as a whole
//   status_null          vosk_status returns NULL; status_garbage: text that is not JSON;
//   huge_status          a status whose error text is 4 MiB long
//   crash_<export>       the export faults (access violation) before touching any state;
//                        <export> is the name without "vosk_", e.g. crash_start, crash_status
// Load-time behaviour (environment only): VOSK_SIM_LOAD_DELAY_MS delays loading,
// VOSK_SIM_FAULT=crash_load faults while the library loads.
// VOSK_SIM_SEAL_KEY_ID replaces the seal key id, VOSK_SIM_PING_TIMEOUT_MS the connect limit.
// Scripted answers (environment): VOSK_SIM_PING_REPLY replaces the ping answer ("{rounds}" in it
// becomes the rounds asked for), VOSK_SIM_SPEED_REPLY the speed-test answer ("{max_bytes}").
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/common/json_helpers.h"
#include "sim/common/core_config_check.h"
#include "sim/common/sealed_payload.h"
#include "sim/common/socket_shim.h"
#include "sim/core/mixed_proxy.h"
#include "sim/core/probes.h"
#include "sim/core/vosk_exports.h"

namespace vosk::sim {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// A positive number of milliseconds from the environment, else `fallback`.
int EnvMs(const char* name, int fallback) {
  const int value = std::atoi(Env(name).c_str());
  return value > 0 ? value : fallback;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else if (text[i] != ' ' && text[i] != '\t') {
      item += text[i];
    }
  }
  return out;
}

// Read through a volatile pointer, so the compiler can't tell that it is null and emits the
// store: a real access violation, as a faulting library would raise.
int* volatile g_nowhere = nullptr;

[[noreturn]] void Fault() {
  *g_nowhere = 0x5EA1;
  std::abort();  // not reached
}

char* Copy(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

class Core {
 public:
  static Core& Instance() {
    // Never destroyed: serving threads may still run while the process exits.
    static Core* core = new Core();
    return *core;
  }

  bool HasFault(const std::string& name) {
    for (const auto& f : SplitList(Env("VOSK_SIM_FAULT"))) {
      if (f == name) return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(config_faults_.begin(), config_faults_.end(), name) != config_faults_.end();
  }

  void CrashIf(const char* export_name) {
    if (HasFault(std::string("crash_") + export_name)) Fault();
  }

  void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    logs_.push_back(line);
    while (logs_.size() > 200) logs_.pop_front();
  }

  std::string RecentLogs() {
    std::lock_guard<std::mutex> lock(log_mutex_);
    std::string out;
    for (const auto& line : logs_) out += line + "\n";
    return out;
  }

  void SetLastError(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_error_ = text;
  }
  std::string LastError() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_error_;
  }

  int Setup(const std::string& base_dir, const std::string& temp_dir) {
    SetLastError("");
    if (HasFault("setup_fail")) {
      SetLastError("setup: cannot prepare working directory " + base_dir + ": simulated failure");
      Log("setup failed");
      return 2;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      base_dir_ = base_dir;
      temp_dir_ = temp_dir;
    }
    Log("setup base=" + base_dir + " temp=" + temp_dir);
    return 0;
  }

  int Start(const std::string& config_json) {
    const auto config = json::Parse(config_json);
    std::vector<std::string> faults;
    if (config && config->is_object()) {
      if (const json::Value* sim = json::Find(*config, "vosk_sim"); sim && sim->is_object()) {
        if (const json::Value* listed = json::Find(*sim, "faults")) {
          if (listed->is_array()) {
            for (const auto& f : *listed) {
              if (f.is_string()) faults.push_back(f.get<std::string>());
            }
          } else if (listed->is_string()) {
            faults = SplitList(listed->get<std::string>());
          }
        }
      }
    }
    // Faults strike before any lock is taken, so the library stays usable after one.
    if (HasFault("crash_start") || std::find(faults.begin(), faults.end(), "crash_start") != faults.end()) Fault();

    std::lock_guard<std::mutex> op(op_mutex_);
    SetLastError("");
    {
      std::lock_guard<std::mutex> lock(mutex_);
      config_faults_ = std::move(faults);
    }
    if (state_ == State::kStarted) return Fail("start: core is already running");
    if (!config || !config->is_object()) return Fail("decode config: invalid JSON");
    {
      // Like the real core, refuse a configuration that names what it does not declare.
      std::string base;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        base = base_dir_;
      }
      const std::string problem = CheckCoreConfig(*config, base);
      if (!problem.empty()) return Fail(problem);
    }

    uint64_t stops_seen = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stops_seen = stop_requests_;
    }
    SetState(State::kStarting, "");
    Log("start requested");
    if (HasFault("hang_start")) {
      // Hangs until a stop arrives after this start began.
      std::unique_lock<std::mutex> lock(mutex_);
      hang_.wait(lock, [this, stops_seen] { return stop_requests_ != stops_seen; });
      lock.unlock();
      return FailIdle("start: cancelled");
    }
    if (HasFault("already_exists_once")) {
      already_exists_failed_last_ = !already_exists_failed_last_;  // under op_mutex_
      if (already_exists_failed_last_) {
        return FailIdle("configure tun interface: Cannot create a file when that file already exists.");
      }
    }
    if (HasFault("already_exists")) {
      return FailIdle("configure tun interface: Cannot create a file when that file already exists.");
    }
    if (HasFault("fwpm")) {
      return FailIdle("start firewall: FwpmFilterAdd0 failed: Access is denied. (0x80070005)");
    }

    std::string listen = "127.0.0.1";
    int64_t port = -1;
    if (const json::Value* inbounds = json::Find(*config, "inbounds"); inbounds && inbounds->is_array()) {
      for (const auto& inbound : *inbounds) {
        if (json::StringOr(inbound, "type") == "mixed") {
          listen = json::StringOr(inbound, "listen", "127.0.0.1");
          port = json::IntOr(inbound, "listen_port", 0);
        }
      }
    }
    if (HasFault("port_in_use")) {
      return FailIdle("start inbound/mixed[mixed-in]: listen tcp " + listen + ":" + std::to_string(port) +
                      ": bind: address already in use");
    }
    up_ = 0;
    down_ = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sample_time_ = SteadyClock::now();
      sample_up_ = 0;
      sample_down_ = 0;
      up_speed_ = 0;
      down_speed_ = 0;
    }
    if (port >= 0) {
      if (port > 65535) return FailIdle("start inbound/mixed[mixed-in]: invalid listen_port " + std::to_string(port));
      std::string error;
      if (!proxy_.Start(listen, static_cast<uint16_t>(port), &up_, &down_, &error)) {
        return FailIdle("start inbound/mixed[mixed-in]: " + error);
      }
      Log("mixed inbound listening on " + listen + ":" + std::to_string(proxy_.port()));
    } else {
      Log("no mixed inbound; tunnel inbounds are accepted as configured");
    }
    SetState(State::kStarted, "");
    Log("core started");
    traffic_reads_since_start_ = 0;
    if (HasFault("crash_after_start")) die_after_start_ = true;
    return 0;
  }

  int Stop() {
    {
      // A start that hangs is released first, so that the stop can take its turn.
      std::lock_guard<std::mutex> lock(mutex_);
      ++stop_requests_;
    }
    hang_.notify_all();
    std::lock_guard<std::mutex> op(op_mutex_);
    die_after_start_ = false;
    if (state_ != State::kStarted) {
      SetState(State::kIdle, "");  // a stop also clears what a failed start left behind
      return 0;
    }
    SetState(State::kStopping, "");
    proxy_.Stop();
    SetState(State::kIdle, "");
    Log("core stopped");
    return 0;
  }

  std::string StatusJson() {
    // Only the host's monitor reads the traffic: a traffic read since the start means that one
    // monitor cycle has seen the core running. Other status reads (the host checking whether
    // the core is active, a test looking at it) never move the moment.
    if (die_after_start_.load() && traffic_reads_since_start_.load() > 0) {
      // The core's runtime gives up: its port closes and it reports the fatal error.
      std::unique_lock<std::mutex> op(op_mutex_, std::try_to_lock);
      if (op.owns_lock() && die_after_start_.exchange(false) && state_ == State::kStarted) {
        proxy_.Stop();
        SetState(State::kIdle, "fatal error: unexpected signal during runtime execution");
        Log("core died");
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    static const char* kNames[] = {"idle", "starting", "started", "stopping"};
    return "{\"state\":\"" + std::string(kNames[static_cast<int>(state_.load())]) +
           "\",\"error\":" + json::Quote(status_error_) + "}";
  }

  std::string TrafficJson() {
    if (state_ == State::kStarted) ++traffic_reads_since_start_;
    const int64_t up = up_.load();
    const int64_t down = down_.load();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = SteadyClock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - sample_time_).count();
    if (state_ != State::kStarted) {
      up_speed_ = down_speed_ = 0;
    } else if (elapsed >= 250) {
      up_speed_ = (up - sample_up_) * 1000 / elapsed;
      down_speed_ = (down - sample_down_) * 1000 / elapsed;
      sample_time_ = now;
      sample_up_ = up;
      sample_down_ = down;
    }
    return "{\"up\":" + std::to_string(up) + ",\"down\":" + std::to_string(down) +
           ",\"up_speed\":" + std::to_string(up_speed_) + ",\"down_speed\":" + std::to_string(down_speed_) + "}";
  }

  std::string SealKeyId() {
    const std::string configured = Env("VOSK_SIM_SEAL_KEY_ID");
    return configured.empty() ? std::string(kDefaultSealKeyId) : configured;
  }

  int SpeedStallMs() { return EnvMs("VOSK_SIM_SPEED_STALL_MS", 10000); }
  int PingTimeoutMs() { return EnvMs("VOSK_SIM_PING_TIMEOUT_MS", 5000); }

 private:
  enum class State { kIdle, kStarting, kStarted, kStopping };

  void SetState(State state, const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
    status_error_ = error;
  }

  int Fail(const std::string& text) {
    SetLastError(text);
    Log("error: " + text);
    return 1;
  }

  // A failed start leaves the core idle with the failure as its status error.
  int FailIdle(const std::string& text) {
    SetState(State::kIdle, text);
    return Fail(text);
  }

  std::mutex op_mutex_;  // start and stop, one at a time
  std::mutex mutex_;     // everything below
  std::mutex log_mutex_;
  std::condition_variable hang_;
  uint64_t stop_requests_ = 0;
  std::atomic<State> state_{State::kIdle};
  std::string status_error_;
  std::string last_error_;
  std::string base_dir_;
  std::string temp_dir_;
  std::vector<std::string> config_faults_;
  bool already_exists_failed_last_ = false;
  std::atomic<bool> die_after_start_{false};           // crash_after_start: armed by a start
  std::atomic<int> traffic_reads_since_start_{0};
  std::deque<std::string> logs_;
  MixedProxy proxy_;
  std::atomic<int64_t> up_{0};
  std::atomic<int64_t> down_{0};
  SteadyClock::time_point sample_time_ = SteadyClock::now();
  int64_t sample_up_ = 0;
  int64_t sample_down_ = 0;
  int64_t up_speed_ = 0;
  int64_t down_speed_ = 0;
};

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void OnLoad() {
  const std::string delay = Env("VOSK_SIM_LOAD_DELAY_MS");
  if (!delay.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay.c_str())));
  for (const auto& f : SplitList(Env("VOSK_SIM_FAULT"))) {
    if (f == "crash_load") Fault();
  }
}

}  // namespace
}  // namespace vosk::sim

using vosk::sim::Core;

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) vosk::sim::OnLoad();
  return TRUE;
}
#else
__attribute__((constructor)) static void VoskSimOnLoad() { vosk::sim::OnLoad(); }
#endif

extern "C" {

int vosk_setup(const char* base_dir, const char* temp_dir) {
  Core::Instance().CrashIf("setup");
  return Core::Instance().Setup(vosk::sim::Text(base_dir), vosk::sim::Text(temp_dir));
}

int vosk_start(const char* config_json) { return Core::Instance().Start(vosk::sim::Text(config_json)); }

int vosk_stop(void) {
  Core::Instance().CrashIf("stop");
  return Core::Instance().Stop();
}

char* vosk_status(void) {
  Core& core = Core::Instance();
  core.CrashIf("status");
  if (core.HasFault("status_null")) return nullptr;
  if (core.HasFault("status_garbage")) return vosk::sim::Copy("state=started; <not json>");
  if (core.HasFault("huge_status")) {
    return vosk::sim::Copy("{\"state\":\"idle\",\"error\":\"" + std::string(4 << 20, 'x') + "\"}");
  }
  return vosk::sim::Copy(core.StatusJson());
}

char* vosk_traffic(void) {
  Core::Instance().CrashIf("traffic");
  return vosk::sim::Copy(Core::Instance().TrafficJson());
}

char* vosk_last_error(void) {
  Core::Instance().CrashIf("last_error");
  const std::string text = Core::Instance().LastError();
  return text.empty() ? nullptr : vosk::sim::Copy(text);
}

char* vosk_get_seal_key_id(void) {
  Core::Instance().CrashIf("get_seal_key_id");
  return vosk::sim::Copy(Core::Instance().SealKeyId());
}

char* vosk_ping_outbounds(const char* outbounds_json, const char* config_json, int32_t rounds) {
  Core& core = Core::Instance();
  core.CrashIf("ping_outbounds");
  if (core.HasFault("ping_fail")) return vosk::sim::Copy("{\"error\":\"probe: no route to any outbound (simulated)\"}");
  if (const char* scripted = std::getenv("VOSK_SIM_PING_REPLY")) {
    return vosk::sim::Copy(vosk::sim::ReplaceAll(scripted, "{rounds}", std::to_string(rounds)));
  }
  (void)config_json;  // the probes connect directly; the base configuration adds nothing here
  return vosk::sim::Copy(vosk::sim::PingOutbounds(vosk::sim::Text(outbounds_json), rounds, core.SealKeyId(),
                                                  core.PingTimeoutMs()));
}

void vosk_free(char* text) { std::free(text); }

#if !defined(VOSK_SIM_WITHOUT_OPTIONAL_EXPORTS)
char* vosk_speed_test(const char* outbound_json, const char* url, int64_t max_bytes) {
  Core& core = Core::Instance();
  core.CrashIf("speed_test");
  if (const char* scripted = std::getenv("VOSK_SIM_SPEED_REPLY")) {
    return vosk::sim::Copy(vosk::sim::ReplaceAll(scripted, "{max_bytes}", std::to_string(max_bytes)));
  }
  return vosk::sim::Copy(
      vosk::sim::SpeedTest(vosk::sim::Text(outbound_json), vosk::sim::Text(url), max_bytes, core.SealKeyId(),
                           core.SpeedStallMs()));
}

char* vosk_recent_logs(void) {
  Core::Instance().CrashIf("recent_logs");
  return vosk::sim::Copy(Core::Instance().RecentLogs());
}
#endif

}  // extern "C"
