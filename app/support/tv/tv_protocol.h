#pragma once
// The public constants of the companion TV app's local protocol, shared by the application's
// client and the TV stand-in (sim/tv). Header only: the stand-in links none of the application.
#include <QByteArrayView>

namespace vosk::tv {

inline constexpr int kDefaultPort = 19876;
// The oldest TV app this application pairs with; a TV that names none is older.
inline constexpr const char* kMinTvVersion = "5.2.1";

// Pairing key: X25519 between the two sides' fresh key pairs, then HKDF-SHA256 with these
// labels (10 and 11 ASCII bytes), 32 bytes of output.
inline constexpr QByteArrayView kHkdfSalt = "vosk-tv-v1";
inline constexpr QByteArrayView kHkdfInfo = "pairing-key";
inline constexpr int kKeySize = 32;

// Sealed bodies, replies and frames: AES-256-GCM with a fresh 12-byte nonce and no associated
// data; the tag follows the ciphertext. Requests name the parts "nonce" and "data", replies and
// frames "n" and "d", all in standard padded base64.
inline constexpr int kNonceSize = 12;
inline constexpr int kTagSize = 16;

inline constexpr const char* kStatusPath = "/status";
inline constexpr const char* kPairPath = "/pair";
inline constexpr const char* kConnectPath = "/connect";
inline constexpr const char* kUnpairPath = "/unpair";
inline constexpr const char* kUpgradeInfoPath = "/upgrade-info";
inline constexpr const char* kSyncRulesPath = "/sync-rules";
inline constexpr const char* kEventsPath = "/ws";

// The rule-set files pushed after a pairing, in this order (assets/rule_sets/<name>).
inline constexpr const char* kRuleSetFiles[] = {"geoip-cn.srs", "geosite-geolocation-cn.srs", "geosite-apple.srs",
                                                "geosite-tencent.srs"};

static_assert(kHkdfSalt.size() == 10 && kHkdfInfo.size() == 11);

}  // namespace vosk::tv
