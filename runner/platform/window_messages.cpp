/*
 * Turns window message numbers and their wparam into the host's power and session events. Neither
 * function keeps state, and a message of another kind gives std::nullopt.
 */
#include "runner/platform/window_messages.h"

namespace vosk::platform {

std::optional<PowerEvent> DecodePowerBroadcast(std::uint32_t message, std::uintptr_t wparam) {
  if (message != kWmPowerBroadcast) return std::nullopt;
  switch (wparam) {
    case kPbtApmSuspend: return PowerEvent::Suspend;
    case kPbtApmResumeSuspend: return PowerEvent::ResumeSuspend;
    case kPbtApmResumeAutomatic: return PowerEvent::ResumeAutomatic;
    // An unlisted code is still a power message: wparam 10 gives Other, not std::nullopt.
    default: return PowerEvent::Other;
  }
}

std::optional<SessionMessage> DecodeSessionMessage(std::uint32_t message, std::uintptr_t wparam) {
  if (message == kWmQueryEndSession) return SessionMessage::QueryEnd;
  if (message == kWmEndSession) return wparam != 0 ? SessionMessage::Ending : SessionMessage::EndCancelled;
  return std::nullopt;
}

}  // namespace vosk::platform
