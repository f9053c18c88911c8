#pragma once
#include "app/vpn/vpn_enums.h"

namespace vosk {

// The IP family plan of one session: which base configuration to use and whether the tunnel
// carries IPv6.
struct StackPlan {
  CoreStack coreStack = CoreStack::dual;
  bool ipv6 = false;

  // The plan for the user's preference, what the network has (dual: both; v4Only / v6Only: one;
  // unknown: neither) and whether the node can carry IPv6.
  static StackPlan plan(VpnIpStack preference, bool networkHasV4, bool networkHasV6, bool nodeSupportsV6);

  friend bool operator==(const StackPlan&, const StackPlan&) = default;
};

}  // namespace vosk
