/*
 * Runs the plugin registration loop over small tables of stub functions and checks which entries
 * were reached, in what order, and what went to the startup log. Two records are compared: the
 * names for which a registrar was asked, and the marks the stubs leave in a global list. The log
 * lives in a temporary roaming folder that the fixture sets before opening it.
 */
#include "runner/core/plugin_registrant.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/core/startup_log.h"
#include "runner/platform/paths.h"
#include "runner/platform/tests/temp_folder.h"

namespace vosk {
namespace {

std::vector<std::string> g_registered;

void RegisterFine(PluginRegistrar*) { g_registered.push_back("fine"); }
void RegisterAgain(PluginRegistrar*) { g_registered.push_back("again"); }
void RegisterThrowing(PluginRegistrar*) { throw std::runtime_error("plugin broke"); }
void RegisterFaulting(PluginRegistrar*) {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

class PluginRegistrantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_registered.clear();
    // The override must come before OpenStartupLog, which would otherwise not place its file under
    // the folder that Log reads.
    platform::Paths::SetRoamingAppDataOverride(dir_.path());
    OpenStartupLog();
  }
  void TearDown() override { platform::Paths::SetRoamingAppDataOverride(std::nullopt); }
  std::string Log() {
    std::ifstream in(dir_.path() / "Vosk" / "VoskVPN" / "logs" / "startup.log", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A null registrar is enough, because the stubs ignore their argument; the returned function
  // holds this fixture's pointer and must not outlive it.
  PluginRegistrant::RegistrarFor Recorder() {
    return [this](const std::string& name) {
      asked_.push_back(name);
      return static_cast<PluginRegistrar*>(nullptr);
    };
  }
  platform::testing::TempFolder dir_;
  std::vector<std::string> asked_;
};

TEST_F(PluginRegistrantTest, RegistersInTableOrderAndFetchesRegistrarsOfEmptyEntries) {
  const std::vector<PluginRegistration> table = {
      {"First", RegisterFine}, {"ErrorReport", nullptr}, {"Third", RegisterAgain}};
  EXPECT_TRUE(PluginRegistrant::RegisterAll(table, Recorder()));
  // "ErrorReport" has no function to call, yet its registrar is still requested; only g_registered
  // skips it.
  EXPECT_EQ(asked_, (std::vector<std::string>{"First", "ErrorReport", "Third"}));
  EXPECT_EQ(g_registered, (std::vector<std::string>{"fine", "again"}));
  EXPECT_EQ(Log().find("plugin registration threw"), std::string::npos);
}

TEST_F(PluginRegistrantTest, AThrowOrAFaultSkipsTheRestAndIsLoggedOnce) {
  for (auto broken : {RegisterThrowing, RegisterFaulting}) {
    g_registered.clear();
    asked_.clear();
    // Starts a fresh log for each kind of failure, so the line left by the throw cannot satisfy
    // the check for the fault.
    OpenStartupLog();
    const std::vector<PluginRegistration> table = {{"First", RegisterFine}, {"Broken", broken}, {"Third", RegisterAgain}};
    EXPECT_FALSE(PluginRegistrant::RegisterAll(table, Recorder()));
    EXPECT_EQ(asked_, (std::vector<std::string>{"First", "Broken"}));
    EXPECT_EQ(g_registered, (std::vector<std::string>{"fine"}));
    const std::string log = Log();
    const std::string line = "OnCreate: a plugin registration threw \xE2\x80\x94 continued";
    const auto at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    // Searching resumes behind the first hit, so only a second line would be found.
    EXPECT_EQ(log.find("plugin registration threw", at + line.size()), std::string::npos) << "logged twice";
  }
}

}  // namespace
}  // namespace vosk
