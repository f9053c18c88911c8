#include <gtest/gtest.h>

#include "runner/platform/process_info.h"

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

// The heaps the allocator keeps, as it reports them.
int heapCount() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) return -1;
  malloc_info(0, out);
  std::fclose(out);
  int count = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++count;
  std::free(text);
  return count;
}

// Threads that all hold memory at the same moment, then how many heaps there are.
int heapsWithThreadsHolding(int threads) {
  std::latch holding(threads);
  std::latch done(1);
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i)
    workers.emplace_back([&] {
      std::vector<char*> blocks;
      for (int b = 0; b < 16; ++b) blocks.push_back(static_cast<char*>(std::malloc(2048)));
      holding.count_down();
      done.wait();
      for (char* block : blocks) std::free(block);
    });
  holding.wait();
  const int heaps = heapCount();
  done.count_down();
  for (std::thread& worker : workers) worker.join();
  return heaps;
}

// Each case runs in a fresh process: heaps a test made before would stay counted.
TEST(HeapArenas, WorkerThreadsShareOneHeapBesideTheMainThreadsOnceLimited) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vosk::platform::LimitHeapArenas();
        const int heaps = heapsWithThreadsHolding(6);
        std::fprintf(stderr, "heaps: %d\n", heaps);
        std::exit(heaps >= 1 && heaps <= 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "heaps: ");
  // Without the limit the same threads get heaps of their own: the case above shows the limit.
  EXPECT_EXIT(
      {
        const int heaps = heapsWithThreadsHolding(6);
        std::fprintf(stderr, "heaps: %d\n", heaps);
        std::exit(heaps > 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "heaps: ");
}

}  // namespace
#endif
