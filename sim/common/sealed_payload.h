#pragma once
// The sealed connection details of a server node, as the provider stand-in hands them out and
// the stand-in core opens them:
//   {"v": 1, "c": "<seal key id>", "e": "<standard base64 of UTF-8 JSON
//                                        {"host":"127.0.0.1","port":N,"tag":"<outbound tag>"}>"}
// Std-only and header-only so that both stand-ins (and their tests) share one definition.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/common/json_helpers.h"

namespace vosk::sim {

// The seal key id the stand-in core reports unless VOSK_SIM_SEAL_KEY_ID names another; the
// provider stand-in seals its nodes under it.
inline constexpr const char* kDefaultSealKeyId = "sim-seal-key-1";
inline constexpr int kSealedPayloadVersion = 1;

struct SealedTarget {
  std::string host;
  uint16_t port = 0;
  std::string tag;
};

inline std::string Base64Encode(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

// Strict standard base64 (padding required); nullopt for anything else.
inline std::optional<std::string> Base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = value(c);
      if (v[k] < 0) return std::nullopt;
    }
    const uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

// The node's sealed payload as compact JSON text.
inline std::string SealNodePayload(const std::string& seal_key_id, const std::string& host, uint16_t port,
                                   const std::string& tag) {
  const std::string inner = "{\"host\":" + json::Quote(host) + ",\"port\":" + std::to_string(port) +
                            ",\"tag\":" + json::Quote(tag) + "}";
  return "{\"v\":" + std::to_string(kSealedPayloadVersion) + ",\"c\":" + json::Quote(seal_key_id) +
         ",\"e\":" + json::Quote(Base64Encode(inner)) + "}";
}

// Opens "e" of a sealed payload (or of a probe outbound carrying v/c/e). `error` says why not.
inline std::optional<SealedTarget> OpenSealedPayload(const json::Value& sealed, const std::string& expected_key_id,
                                                     std::string* error) {
  auto fail = [error](const std::string& why) -> std::optional<SealedTarget> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!sealed.is_object()) return fail("sealed payload is not an object");
  if (json::IntOr(sealed, "v", kSealedPayloadVersion) != kSealedPayloadVersion) return fail("unsupported sealed version");
  if (json::StringOr(sealed, "c") != expected_key_id) return fail("sealed with unknown key id \"" + json::StringOr(sealed, "c") + "\"");
  const auto plain = Base64Decode(json::StringOr(sealed, "e"));
  if (!plain || plain->empty()) return fail("sealed payload is not valid base64");
  const auto inner = json::Parse(*plain);
  if (!inner || !inner->is_object()) return fail("sealed payload is not valid JSON");
  SealedTarget target;
  target.host = json::StringOr(*inner, "host");
  const int64_t port = json::IntOr(*inner, "port", 0);
  target.tag = json::StringOr(*inner, "tag");
  if (target.host.empty() || port <= 0 || port > 65535) return fail("sealed payload has no usable address");
  target.port = static_cast<uint16_t>(port);
  return target;
}

}  // namespace vosk::sim
