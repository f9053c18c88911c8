#pragma once

namespace vosk {

// Which IP families reach the internet. `unknown` holds only until the first probe.
enum class NetworkStack { unknown, v4Only, v6Only, dual };

inline bool hasV4(NetworkStack stack) { return stack == NetworkStack::v4Only || stack == NetworkStack::dual; }
inline bool hasV6(NetworkStack stack) { return stack == NetworkStack::v6Only || stack == NetworkStack::dual; }

}  // namespace vosk
