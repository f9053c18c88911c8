#pragma once

namespace vosk {

// Which IP families reach the internet. `unknown` holds only until the first probe.
enum class NetworkStack { unknown, v4Only, v6Only, dual };

}  // namespace vosk
