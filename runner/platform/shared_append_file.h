#pragma once
// A log file that any thread (or another program) may read while lines are appended. Nothing
// stays open between two appends, so lines from several threads land whole.
#include <filesystem>
#include <string_view>

namespace vosk::platform {

class SharedAppendFile {
 public:
  // Opens for appending only (read/write sharing), creating the file when missing, moves to
  // its end, writes the bytes in one write and closes it. False when any step failed.
  static bool Append(const std::filesystem::path& file, std::string_view bytes);
  // Creates the file anew (empty), shared for reading, and closes it.
  static bool Truncate(const std::filesystem::path& file);
};

}  // namespace vosk::platform
