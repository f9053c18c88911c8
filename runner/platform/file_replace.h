#pragma once
// File moves that never leave a half-written target.
#include <cstdint>
#include <filesystem>

namespace vosk::platform {

// Moves `from` over `to`, replacing it, and returns once the move is on disk
// (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH; rename + fsync elsewhere).
// On failure `error` is the system error number.
bool ReplaceFileDurably(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& error);
// Plain move that fails when `to` exists.
bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& error);
// Flushes a written file's data to disk.
bool FlushFileToDisk(const std::filesystem::path& file);

}  // namespace vosk::platform
