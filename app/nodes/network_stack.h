#pragma once
#include "app/service/discovery/network_stack.h"

#include <QString>

namespace vosk {

// The text form in requests and reports.
inline QString networkStackText(NetworkStack s) {
  switch (s) {
    case NetworkStack::v6Only: return QStringLiteral("v6");
    case NetworkStack::dual: return QStringLiteral("dual");
    default: return QStringLiteral("v4");
  }
}

}  // namespace vosk
