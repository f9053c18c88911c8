// A scripted stand-in for the core library: each export answers what the test told it to
// (a text, null, a huge text, a wild pointer, a return code or a fault), and counts releases.
// Variants leave exports out or fault in every export.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#ifdef _WIN32
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// An export the test never scripted gets a default-made Script from Get, so these defaults select
// the built-in answer.
struct Script {
  std::string mode = "default";  // default | text | null | fault | huge | wild | rc
  // The reply itself in mode text, but a decimal length in mode huge: "5000" yields 5000 letters
  // x.
  std::string text;
  int rc = 0;
};

// Guards g_scripts and g_last_args; the two counters are atomic and are read without it.
std::mutex g_mutex;
std::map<std::string, Script> g_scripts;
std::atomic<int> g_freed{0};
std::atomic<int> g_allocated{0};
std::string g_last_args;

[[noreturn]] void Fault() {
  // Pointer and target are both volatile, so the null write may not be optimised away; the abort
  // keeps the noreturn promise should the write return.
  volatile int* volatile target = nullptr;
  *target = 1;
  std::abort();
}

// Hands back a copy, so the caller can go on using it after the lock is released, even if the
// script is replaced meanwhile.
Script Get(const char* name) {
  std::lock_guard lock(g_mutex);
  auto it = g_scripts.find(name);
  return it == g_scripts.end() ? Script{} : it->second;
}

// Uses malloc because vosk_free releases with std::free; the extra byte carries the terminating
// zero.
char* Dup(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  ++g_allocated;
  return p;
}

char* Text(const char* name, const char* default_text) {
#ifdef FAKE_CORE_CRASHING
  (void)name, (void)default_text;
  Fault();
#else
  Script s = Get(name);
  if (s.mode == "null") return nullptr;
  if (s.mode == "fault") Fault();
  // Address 16 is neither null nor an allocation of this library, and it is not counted in
  // g_allocated.
  if (s.mode == "wild") return reinterpret_cast<char*>(std::uintptr_t{16});
  if (s.mode == "huge") return Dup(std::string(static_cast<std::size_t>(std::atoll(s.text.c_str())), 'x'));
  if (s.mode == "text") return Dup(s.text);
  return default_text ? Dup(default_text) : nullptr;
#endif
}

int Code(const char* name) {
#ifdef FAKE_CORE_CRASHING
  (void)name;
  Fault();
#else
  Script s = Get(name);
  if (s.mode == "fault") Fault();
  // An rc stored under another mode is ignored and the call reports 0.
  return s.mode == "rc" ? s.rc : 0;
#endif
}

}  // namespace

FAKE_EXPORT void fake_core_script(const char* export_name, const char* mode, const char* text, int rc) {
  std::lock_guard lock(g_mutex);
  // Replaces the export's whole earlier script. The mode must not be null, as it becomes a
  // std::string, while a null text turns into an empty one.
  g_scripts[export_name] = Script{mode, text ? text : "", rc};
}

FAKE_EXPORT void fake_core_reset() {
  std::lock_guard lock(g_mutex);
  g_scripts.clear();
  g_freed = 0;
  g_allocated = 0;
  g_last_args.clear();
}

FAKE_EXPORT int fake_core_freed() { return g_freed; }
FAKE_EXPORT int fake_core_allocated() { return g_allocated; }
// The copy comes from Dup, so asking for the arguments itself raises g_allocated by one.
FAKE_EXPORT char* fake_core_last_args() {
  std::lock_guard lock(g_mutex);
  return Dup(g_last_args);
}

namespace {
void Remember(const std::string& args) {
  std::lock_guard lock(g_mutex);
  g_last_args = args;
}
}  // namespace

FAKE_EXPORT int vosk_setup(const char* base, const char* temp) {
  // Recorded before the answer is looked up, so the arguments are kept even when the script then
  // faults.
  Remember(std::string("setup|") + base + "|" + temp);
  return Code("vosk_setup");
}
FAKE_EXPORT int vosk_start(const char* config) {
  Remember(std::string("start|") + config);
  return Code("vosk_start");
}
FAKE_EXPORT int vosk_stop() { return Code("vosk_stop"); }
FAKE_EXPORT char* vosk_status() { return Text("vosk_status", "{\"state\":\"idle\",\"error\":\"\"}"); }
FAKE_EXPORT char* vosk_traffic() {
  return Text("vosk_traffic", "{\"up\":1,\"down\":2,\"up_speed\":3,\"down_speed\":4}");
}
FAKE_EXPORT char* vosk_last_error() { return Text("vosk_last_error", nullptr); }
FAKE_EXPORT char* vosk_get_seal_key_id() { return Text("vosk_get_seal_key_id", "seal-key-1"); }
#ifndef FAKE_CORE_NO_PING
FAKE_EXPORT char* vosk_ping_outbounds(const char* outbounds, const char* config, std::int32_t rounds) {
  Remember(std::string("ping|") + outbounds + "|" + config + "|" + std::to_string(rounds));
  return Text("vosk_ping_outbounds", "[{\"delay_ms\":120,\"error\":\"\"}]");
}
#endif
#if !defined(FAKE_CORE_NO_OPTIONAL)
FAKE_EXPORT char* vosk_speed_test(const char* outbound, const char* url, std::int64_t max_bytes) {
  Remember(std::string("speed|") + outbound + "|" + url + "|" + std::to_string(max_bytes));
  return Text("vosk_speed_test", "{\"speed_bps\":1000,\"downloaded_bytes\":5000,\"duration_ms\":5,\"error\":\"\"}");
}
FAKE_EXPORT char* vosk_recent_logs() { return Text("vosk_recent_logs", "log line 1\nlog line 2\n"); }
#endif
FAKE_EXPORT void vosk_free(char* text) {
#ifdef FAKE_CORE_CRASHING
  (void)text;
  Fault();
#else
  // A scripted fault comes before the count and the release; otherwise each call counts, even one
  // with a null text, which free accepts.
  if (Get("vosk_free").mode == "fault") Fault();
  ++g_freed;
  std::free(text);
#endif
}
