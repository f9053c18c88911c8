/*
 * Maps the preference and the abilities of network and node to a plan, with the IPv6 flag set only
 * when both have IPv6 and the preference is not v4.
 */
#include "app/vpn/stack_plan.h"

namespace vosk {

StackPlan StackPlan::plan(VpnIpStack preference, bool networkHasV4, bool networkHasV6, bool nodeSupportsV6) {
  switch (preference) {
    case VpnIpStack::v4:
      return {CoreStack::v4, false};
    case VpnIpStack::v6:
      if (!networkHasV6) return {CoreStack::v4, false};
      if (nodeSupportsV6) return {CoreStack::v6, true};
      return {CoreStack::dual, false};
    case VpnIpStack::auto_:
      if (nodeSupportsV6 && networkHasV6) {
        if (networkHasV4) return {CoreStack::dual, true};
        return {CoreStack::v6, true};
      }
      return {CoreStack::dual, false};
  }
  // Reached only for a value outside the enumerators.
  return {CoreStack::dual, false};
}

}  // namespace vosk
