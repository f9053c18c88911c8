/*
 * Runs a table of plugin registrations inside one guard, so that a throw or a fault ends the loop
 * and becomes a logged false.
 */
#include "runner/core/plugin_registrant.h"

#include "runner/core/startup_log.h"
#include "runner/platform/crash_guard.h"

namespace vosk {

const std::vector<PluginRegistration>& PluginRegistrant::BuildTable() {
  static const std::vector<PluginRegistration> table;
  return table;
}

bool PluginRegistrant::RegisterAll(const std::vector<PluginRegistration>& table, const RegistrarFor& registrar_for) {
  bool threw = false;
  const auto outcome = platform::RunGuarded([&] {
    // C++ exceptions are caught inside the guarded call and flagged through threw; faults are
    // reported by outcome.faulted.
    try {
      for (const auto& entry : table) {
        PluginRegistrar* registrar = registrar_for(entry.registrar_name);
        if (entry.register_with) entry.register_with(registrar);
      }
    } catch (...) {
      threw = true;
    }
  });
  if (!threw && !outcome.faulted) return true;
  LogLine("OnCreate: a plugin registration threw — continued");
  return false;
}

}  // namespace vosk
