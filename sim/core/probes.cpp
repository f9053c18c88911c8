/*
 * Times TCP connects to sealed outbounds and the download of a plain HTTP body, and returns both
 * results as JSON text. The ping path parses the list, lets worker threads claim entries through
 * one shared counter, and joins them before writing the answer in input order. The speed path runs
 * on the calling thread: the outbound has to open, but the connection goes to the host in the URL.
 * Failures travel back inside the JSON as error text.
 */
#include "sim/core/probes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sim/common/json_helpers.h"
#include "sim/common/sealed_payload.h"
#include "sim/common/socket_shim.h"

namespace vosk::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The defaults describe a failure: the delay stays -1 until all rounds have connected, and an
// empty error means success.
struct PingResult {
  std::string tag;
  int64_t delay_ms = -1;
  std::string error;
};

// The address to probe: the sealed one, or the override an optimized copy carries (same port).
bool ResolveTarget(const json::Value& outbound, const std::string& seal_key_id, SealedTarget& target,
                   std::string& error) {
  if (!outbound.is_object()) {
    error = "outbound is not an object";
    return false;
  }
  const std::string type = json::StringOr(outbound, "type");
  if (type != "sealed") {
    error = "unsupported outbound type \"" + type + "\"";
    return false;
  }
  auto opened = OpenSealedPayload(outbound, seal_key_id, &error);
  if (!opened) return false;
  target = *opened;
  // Applied after the payload has opened, so an override can't rescue an outbound whose payload is
  // refused.
  const std::string override_host = json::StringOr(outbound, "address_override");
  if (!override_host.empty()) target.host = override_host;
  return true;
}

// Connects one round after another and sums the times. One failed round discards the sum: rounds
// of 2 and 3 ms followed by a failure give -1, not 5.
PingResult PingOne(const json::Value& outbound, int32_t rounds, const std::string& seal_key_id, int timeout_ms) {
  PingResult result;
  result.tag = json::StringOr(outbound, "tag");
  SealedTarget target;
  if (!ResolveTarget(outbound, seal_key_id, target, result.error)) return result;
  int64_t total = 0;
  for (int32_t i = 0; i < rounds; ++i) {
    const auto begin = Clock::now();
    std::string error;
    net::Socket s = net::ConnectTcp(target.host, target.port, timeout_ms, &error);
    // Taken before the socket is checked or closed, so closing adds nothing to the delay.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
    if (s == net::kInvalidSocket) {
      result.error = error;
      result.delay_ms = -1;
      return result;
    }
    net::Close(s);
    // Rounds up to whole milliseconds: 1200 us gives (1200 + 999) / 1000 = 2, and 0 us gives 0,
    // which max lifts to 1.
    total += std::max<int64_t>(1, (micros + 999) / 1000);
  }
  result.delay_ms = total;
  return result;
}

std::string SpeedJson(int64_t speed, int64_t bytes, int64_t duration, const std::string& error) {
  return "{\"speed_bps\":" + std::to_string(speed) + ",\"downloaded_bytes\":" + std::to_string(bytes) +
         ",\"duration_ms\":" + std::to_string(duration) + ",\"error\":" + json::Quote(error) + "}";
}

}  // namespace

std::string PingOutbounds(const std::string& outbounds_json, int32_t rounds, const std::string& seal_key_id,
                          int connect_timeout_ms) {
  const auto parsed = json::Parse(outbounds_json);
  if (!parsed || !parsed->is_array()) return "{\"error\":\"invalid outbounds: expected a JSON array\"}";
  // With no rounds the loop in PingOne would not run, and an untried outbound would report a delay
  // of 0.
  if (rounds < 1) rounds = 1;
  const auto& outbounds = *parsed;
  // Sized up front so that each worker writes just the slot it claimed; this needs no lock and
  // keeps the input order.
  std::vector<PingResult> results(outbounds.size());
  // A bounded pool: a large batch must not start one thread per outbound.
  const size_t pool = std::min<size_t>(outbounds.size(), 32);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  workers.reserve(pool);
  for (size_t w = 0; w < pool; ++w) {
    // The lambda borrows this function's locals, so the threads must be joined before it returns.
    workers.emplace_back([&] {
      for (size_t i = next++; i < outbounds.size(); i = next++)
        results[i] = PingOne(outbounds[i], rounds, seal_key_id, connect_timeout_ms);
    });
  }
  for (auto& w : workers) w.join();
  std::string out = "[";
  for (size_t i = 0; i < results.size(); ++i) {
    if (i) out += ",";
    out += "{\"tag\":" + json::Quote(results[i].tag) + ",\"delay_ms\":" + std::to_string(results[i].delay_ms);
    if (!results[i].error.empty()) out += ",\"error\":" + json::Quote(results[i].error);
    out += "}";
  }
  return out + "]";
}

std::string SpeedTest(const std::string& outbound_json, const std::string& url, int64_t max_bytes,
                      const std::string& seal_key_id, int stall_timeout_ms) {
  const auto outbound = json::Parse(outbound_json);
  SealedTarget target;
  std::string error;
  if (!outbound || !ResolveTarget(*outbound, seal_key_id, target, error)) {
    return SpeedJson(0, 0, 0, error.empty() ? "invalid outbound" : error);
  }
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return SpeedJson(0, 0, 0, "unsupported url: " + url);
  const size_t path_start = url.find('/', scheme.size());
  const std::string authority =
      url.substr(scheme.size(), path_start == std::string::npos ? std::string::npos : path_start - scheme.size());
  const std::string path = path_start == std::string::npos ? "/" : url.substr(path_start);
  std::string host = authority;
  uint16_t port = 80;
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = static_cast<uint16_t>(std::atoi(authority.c_str() + colon + 1));
  }
  // Port 0 also catches port text that isn't a number, for which atoi returns 0.
  if (host.empty() || port == 0) return SpeedJson(0, 0, 0, "invalid url: " + url);

  const auto begin = Clock::now();
  net::Socket s = net::ConnectTcp(host, port, 10000, &error);
  if (s == net::kInvalidSocket) return SpeedJson(0, 0, 0, error);
  // A server that stops sending ends the test instead of holding the probe's worker for good.
  net::SetRecvTimeout(s, stall_timeout_ms);
  bool stalled = false;
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + authority +
                              "\r\nUser-Agent: vosk-core\r\nConnection: close\r\n\r\n";
  if (!net::SendAll(s, request)) {
    net::Close(s);
    return SpeedJson(0, 0, 0, "write failed");
  }
  std::string head;
  int64_t body = 0;
  bool in_body = false;
  char buffer[64 * 1024];
  while (max_bytes <= 0 || body < max_bytes) {
    const long n = net::Recv(s, buffer, sizeof buffer);
    if (n < 0) stalled = true;
    if (n <= 0) break;
    if (in_body) {
      body += n;
      continue;
    }
    head.append(buffer, static_cast<size_t>(n));
    // The whole head is searched again, since the blank line may be split between two reads.
    const size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (head.size() > 64 * 1024) break;
      continue;
    }
    const std::string status = head.substr(0, head.find("\r\n"));
    if (status.find(" 200") == std::string::npos) {
      net::Close(s);
      return SpeedJson(0, 0, 0, "unexpected response: " + status);
    }
    in_body = true;
    // The read that completes the header may already carry body: 150 bytes with the blank line at
    // 96 leave 150 - 96 - 4 = 50.
    body += static_cast<int64_t>(head.size() - end - 4);
  }
  net::Close(s);
  if (!in_body) return SpeedJson(0, 0, 0, (stalled ? "download stalled: " : "no response from ") + authority);
  // The last read may overshoot the limit, so the count is cut back to it.
  if (max_bytes > 0 && body > max_bytes) body = max_bytes;
  // At least 1, because the speed divides by it. The time includes connecting and waiting for the
  // header.
  const int64_t duration =
      std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count());
  return SpeedJson(body * 1000 / duration, body, duration, stalled ? "download stalled" : std::string());
}

}  // namespace vosk::sim
