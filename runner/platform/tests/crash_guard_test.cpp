/*
 * Calls exports that fault on purpose through RunGuarded and reads from the outcome whether a
 * fault was caught and under which code. The fixture loads the library anew for each of its tests,
 * and the function pointers taken from it are good while it stays loaded. Several cases then guard
 * again, to show that an earlier fault, a nested guard or a C++ exception left nothing behind. The
 * first-chance hook is shared by the whole process, so the test that installs it also removes it.
 */
#include "runner/platform/crash_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runner/platform/crash_handlers.h"
#include "runner/platform/dynamic_library.h"
#include "runner/platform/paths.h"

namespace vosk::platform {
namespace {

using IntFn = int (*)(int);

class CrashGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    lib_ = DynamicLibrary::Open(Paths::ExecutableFolder() / DynamicLibrary::FileName("vosk_test_faulty"), error);
    ASSERT_NE(lib_, nullptr) << error;
  }
  // Hands out every export as int(int). A caller whose export has another signature must cast it
  // back to the true type before calling.
  IntFn Fn(const char* name) {
    std::string error;
    auto fn = reinterpret_cast<IntFn>(lib_->Symbol(name, error));
    EXPECT_NE(fn, nullptr) << error;
    return fn;
  }
  std::unique_ptr<DynamicLibrary> lib_;
};

TEST_F(CrashGuardTest, CallWithoutFaultReturnsItsResult) {
  int result = 0;
  auto add = reinterpret_cast<int (*)(int, int)>(Fn("faulty_add"));
  auto outcome = RunGuarded([&] { result = add(2, 3); });
  EXPECT_FALSE(outcome.faulted);
  EXPECT_EQ(outcome.code, 0u);
  EXPECT_EQ(result, 5);
}

TEST_F(CrashGuardTest, FaultsComeBackWithTheirWindowsCodes) {
  struct Case {
    const char* name;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"faulty_null_write", kStatusAccessViolation},
      {"faulty_divide_by_zero", kStatusIntegerDivideByZero},
      {"faulty_illegal_instruction", kStatusIllegalInstruction},
  };
  for (const auto& c : cases) {
    IntFn fn = Fn(c.name);
    // None of these exports would return -7 for the argument 1, so finding it unchanged shows that
    // the assignment was skipped.
    int result = -7;
    auto outcome = RunGuarded([&] { result = fn(1); });
    EXPECT_TRUE(outcome.faulted) << c.name;
    EXPECT_EQ(outcome.code, c.code) << c.name << " gave 0x" << std::hex << outcome.code;
    EXPECT_EQ(result, -7) << c.name;
    // The same export faults again and is caught again: nothing was left broken.
    EXPECT_TRUE(RunGuarded([&] { fn(2); }).faulted) << c.name;
  }
}

TEST_F(CrashGuardTest, WildStringReadIsCaught) {
  auto wild = reinterpret_cast<std::size_t (*)()>(Fn("faulty_wild_strlen"));
  auto outcome = RunGuarded([&] { (void)wild(); });
  EXPECT_TRUE(outcome.faulted);
  EXPECT_EQ(outcome.code, kStatusAccessViolation);
}

TEST_F(CrashGuardTest, NestedGuardsRecoverToTheInnermost) {
  IntFn fault = Fn("faulty_null_write");
  bool after_inner = false;
  GuardOutcome inner;
  auto outer = RunGuarded([&] {
    // Recovery must land here and not in the outer guard, or the rest of the outer lambda would be
    // skipped and after_inner stay false.
    inner = RunGuarded([&] { fault(1); });
    after_inner = true;
  });
  EXPECT_TRUE(inner.faulted);
  EXPECT_TRUE(after_inner);
  EXPECT_FALSE(outer.faulted);
  // With the inner guard gone the outer one catches.
  auto second = RunGuarded([&] { fault(1); });
  EXPECT_TRUE(second.faulted);
}

TEST_F(CrashGuardTest, CppExceptionsPassThroughAndLeaveNoRecoveryPoint) {
  // The exception leaves the guard without a normal return. Were its recovery point still set, a
  // later fault could jump into a stack frame that is gone.
  EXPECT_THROW(RunGuarded([] { throw std::runtime_error("boom"); }), std::runtime_error);
  IntFn fault = Fn("faulty_null_write");
  EXPECT_TRUE(RunGuarded([&] { fault(1); }).faulted);
}

TEST_F(CrashGuardTest, ManyThreadsFaultAtOnce) {
  IntFn fault = Fn("faulty_null_write");
  auto add = reinterpret_cast<int (*)(int, int)>(Fn("faulty_add"));
  std::atomic<int> caught{0}, clean{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // The parity of i + t splits each thread's 50 rounds into 25 faults and 25 plain calls, so
        // 8 threads give 200 of either kind, mixed in time.
        if ((i + t) % 2 == 0) {
          if (RunGuarded([&] { fault(i); }).faulted) ++caught;
        } else {
          int r = 0;
          // The sum is compared as well, so a plain call disturbed by a fault on another thread
          // would not count.
          if (!RunGuarded([&] { r = add(i, t); }).faulted && r == i + t) ++clean;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(caught.load(), 200);
  EXPECT_EQ(clean.load(), 200);
}

std::atomic<int> g_first_chance_calls{0};
std::atomic<std::uint32_t> g_first_chance_code{0};
// Other codes are passed over, so the count reflects the provoked null write.
void CountFirstChance(const FaultReport& report) {
  if (report.code == kStatusAccessViolation) {
    g_first_chance_code = report.code;
    ++g_first_chance_calls;
  }
}

TEST_F(CrashGuardTest, FirstChanceHookSeesGuardedFaultsAndNamesTheModule) {
  // Static, so the hook lambda can reach it without a capture.
  static std::string module;
  InstallFirstChanceHook([](const FaultReport& report) {
    CountFirstChance(report);
    if (report.code == kStatusAccessViolation) module = ModuleFileNameForAddress(report.address);
  });
  // The test compares a difference because the counter is global and keeps its value when the test
  // is repeated in one process.
  const int before = g_first_chance_calls;
  IntFn fault = Fn("faulty_null_write");
  EXPECT_TRUE(RunGuarded([&] { fault(1); }).faulted);
  // Taken out before the checks, so faults of later tests no longer reach this lambda.
  InstallFirstChanceHook(nullptr);
  EXPECT_EQ(g_first_chance_calls - before, 1);
  EXPECT_EQ(module, DynamicLibrary::FileName("vosk_test_faulty"));
}

#ifdef _WIN32
TEST(CrashGuardObserve, FaultInLibraryInitialisationFailsTheLoadAndIsNoted) {
  std::string error;
  std::unique_ptr<DynamicLibrary> lib;
  // Windows' loader turns a fault in DllMain into a failed load, so both signs are expected: no
  // library and a noted fault.
  auto outcome = RunGuarded(
      [&] { lib = DynamicLibrary::Open(Paths::ExecutableFolder() / "vosk_test_faulty_init.dll", error); },
      GuardMode::Observe);
  EXPECT_EQ(lib, nullptr);
  EXPECT_TRUE(outcome.faulted);
  EXPECT_EQ(outcome.code, kStatusAccessViolation);
}
#endif

}  // namespace
}  // namespace vosk::platform
