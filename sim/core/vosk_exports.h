#pragma once
// The exports of the VPN core library, as the stand-in provides them. Strings handed in stay
// the caller's; every string returned belongs to the library until given to vosk_free.
#include <stdint.h>

#if defined(_WIN32)
#define VOSK_CORE_EXPORT __declspec(dllexport)
#else
#define VOSK_CORE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
VOSK_CORE_EXPORT int vosk_setup(const char* base_dir, const char* temp_dir);
VOSK_CORE_EXPORT int vosk_start(const char* config_json);
VOSK_CORE_EXPORT int vosk_stop(void);
VOSK_CORE_EXPORT char* vosk_status(void);
VOSK_CORE_EXPORT char* vosk_traffic(void);
VOSK_CORE_EXPORT char* vosk_last_error(void);
VOSK_CORE_EXPORT char* vosk_get_seal_key_id(void);
VOSK_CORE_EXPORT char* vosk_ping_outbounds(const char* outbounds_json, const char* config_json, int32_t rounds);
VOSK_CORE_EXPORT void vosk_free(char* text);
#if !defined(VOSK_SIM_WITHOUT_OPTIONAL_EXPORTS)
VOSK_CORE_EXPORT char* vosk_speed_test(const char* outbound_json, const char* url, int64_t max_bytes);
VOSK_CORE_EXPORT char* vosk_recent_logs(void);
#endif
}
