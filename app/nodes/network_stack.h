#pragma once
#include <QString>

namespace vosk {

// The IP families of the local network, as the network-stack probe finds them.
enum class NetworkStack { unknown, v4Only, v6Only, dual };

// The text form in requests and reports.
inline QString networkStackText(NetworkStack s) {
  switch (s) {
    case NetworkStack::v6Only: return QStringLiteral("v6");
    case NetworkStack::dual: return QStringLiteral("dual");
    default: return QStringLiteral("v4");
  }
}

}  // namespace vosk
