#pragma once
// Node probes of the stand-in core: latency by TCP connect to the address sealed in each
// outbound, and a download speed test from a plain HTTP URL.
#include <cstdint>
#include <string>

namespace vosk::sim {

// JSON array, one object per outbound in order: {"tag", "delay_ms"} with the connect times of
// all rounds summed (whole milliseconds, at least 1 per round), or {"tag", "delay_ms": -1,
// "error"} for an outbound that could not be reached; {"error"} when the list is unusable.
std::string PingOutbounds(const std::string& outbounds_json, int32_t rounds, const std::string& seal_key_id,
                          int connect_timeout_ms);

// {"speed_bps", "downloaded_bytes", "duration_ms", "error"}: bytes per second of a download of
// at most max_bytes (0: the whole body) from an http:// URL. A server silent for
// stall_timeout_ms ends the download ("download stalled", with the bytes received so far).
std::string SpeedTest(const std::string& outbound_json, const std::string& url, int64_t max_bytes,
                      const std::string& seal_key_id, int stall_timeout_ms);

}  // namespace vosk::sim
