/*
 * Works on real files in a temporary folder and reads them back byte for byte to check the log
 * appends and the two kinds of file move. The log tests go from one writer to a file held open by
 * a reader and to six threads at once. The move tests look at both ends, since a move has to fill
 * the target and remove the source, while a refused one must leave the target as it was and give a
 * non-zero error number.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "runner/platform/file_replace.h"
#include "runner/platform/shared_append_file.h"
#include "runner/platform/tests/temp_folder.h"

namespace vosk::platform {
namespace {

// Binary mode keeps "\r\n" as written. A file that can't be opened also reads as "", so an empty
// result does not prove that the file exists.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& text) {
  // The stream closes on return, so the text is out of its buffer before the code under test opens
  // the file.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(SharedAppendFile, CreatesAppendsAndTruncates) {
  testing::TempFolder dir;
  auto file = dir.path() / "startup.log";
  EXPECT_TRUE(SharedAppendFile::Append(file, "one\r\n"));
  EXPECT_TRUE(SharedAppendFile::Append(file, "two\r\n"));
  EXPECT_EQ(ReadFile(file), "one\r\ntwo\r\n");
  EXPECT_TRUE(SharedAppendFile::Truncate(file));
  EXPECT_EQ(ReadFile(file), "");
  EXPECT_TRUE(SharedAppendFile::Append(file, "three"));
  EXPECT_EQ(ReadFile(file), "three");
}

TEST(SharedAppendFile, FailsQuietlyWithoutFolderOrPath) {
  testing::TempFolder dir;
  // Append creates a missing file but not a missing folder.
  EXPECT_FALSE(SharedAppendFile::Append(dir.path() / "missing" / "x.log", "x"));
  EXPECT_FALSE(SharedAppendFile::Append({}, "x"));
  EXPECT_FALSE(SharedAppendFile::Truncate({}));
}

TEST(SharedAppendFile, AppendsWhileAnotherHandleHoldsTheFileOpen) {
  testing::TempFolder dir;
  auto file = dir.path() / "startup.log";
  ASSERT_TRUE(SharedAppendFile::Append(file, "a\n"));
  std::ifstream reader(file, std::ios::binary);  // a support tool reading the log
  ASSERT_TRUE(reader.is_open());
  // On Windows this depends on the sharing mode: an append that asked for sole access would fail
  // while the reader is open.
  EXPECT_TRUE(SharedAppendFile::Append(file, "b\n"));
  reader.close();
  EXPECT_EQ(ReadFile(file), "a\nb\n");
}

TEST(SharedAppendFile, LinesFromManyThreadsLandWhole) {
  testing::TempFolder dir;
  auto file = dir.path() / "startup.log";
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      // With a one-digit t the line has 11 + 200 + 2 = 213 bytes; getline later takes off the
      // "\n", which leaves 212.
      std::string line = "[thread " + std::to_string(t) + "] " + std::string(200, static_cast<char>('a' + t)) + "\r\n";
      for (int i = 0; i < 40; ++i) {
        if (!SharedAppendFile::Append(file, line)) ++failed;
      }
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream in(ReadFile(file));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    ASSERT_EQ(line.size(), 212u) << line;  // "[thread N] " + 200 + "\r"
    // Index 8 is the digit after "[thread ". For '3' the body must be 200 times 'd', so a line
    // mixed from two threads fails here.
    const char c = line[8];
    EXPECT_EQ(line.substr(11, 200), std::string(200, static_cast<char>('a' + (c - '0'))));
  }
  EXPECT_EQ(failed.load(), 0);
  // 6 threads with 40 lines each.
  EXPECT_EQ(count, 240);
}

TEST(FileReplace, ReplacesAnExistingTargetAndRemovesTheSource) {
  testing::TempFolder dir;
  auto tmp = dir.path() / "proxy_backup.json.tmp";
  auto target = dir.path() / "proxy_backup.json";
  WriteFile(target, "old");
  WriteFile(tmp, "new");
  std::uint32_t error = 0;
  ASSERT_TRUE(ReplaceFileDurably(tmp, target, error)) << error;
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_FALSE(std::filesystem::exists(tmp));
  // The source went with the first replace, so this one has nothing to move and must not damage
  // the target.
  EXPECT_FALSE(ReplaceFileDurably(tmp, target, error));
  EXPECT_NE(error, 0u);
  EXPECT_EQ(ReadFile(target), "new");
}

TEST(FileReplace, MoveWithoutReplaceKeepsAnExistingTarget) {
  testing::TempFolder dir;
  auto from = dir.path() / "legacy.json";
  auto to = dir.path() / "current.json";
  WriteFile(from, "legacy");
  WriteFile(to, "current");
  std::uint32_t error = 0;
  EXPECT_FALSE(MoveFileNoReplace(from, to, error));
  EXPECT_NE(error, 0u);
  EXPECT_EQ(ReadFile(to), "current");
  std::filesystem::remove(to);
  // Succeeds only if the refused move above left the source in place.
  EXPECT_TRUE(MoveFileNoReplace(from, to, error));
  EXPECT_EQ(ReadFile(to), "legacy");
  EXPECT_FALSE(std::filesystem::exists(from));
}

}  // namespace
}  // namespace vosk::platform
