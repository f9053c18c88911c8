#pragma once
// The folder in which an update installer asks the running program to quit, by creating the file
// "quit_request" there. A request is honoured only while the folder is one that ordinary programs
// of the user cannot write: on Windows the administrators own the folder and it carries our own
// protected access list (the elevated program and the system may write, the user's ordinary
// programs only read); elsewhere it is a private (0700) folder of the user's runtime folder.
// Under wine, which keeps no access lists (it maps them onto the Unix mode, in which the owner
// always writes), no folder is private and requests are refused.
#include <filesystem>
#include <string>

namespace vosk::platform {

class QuitHandoff {
 public:
  static constexpr const char* kFileName = "quit_request";

  // Windows: %APPDATA%\Vosk\VoskVPN (the variable as it stands; empty when it is missing or
  // empty). Elsewhere: a folder of the runtime folder named after the roaming data folder, so a
  // run on a data folder of its own (a test) has a hand-off folder of its own. Empty when none
  // can be had.
  static std::filesystem::path Folder();
  // Creates the folder (and its parents) when missing and makes it private. False with a reason.
  static bool Prepare(const std::filesystem::path& folder, std::string* error);
  // Whether the folder is (still) private as Prepare leaves it.
  static bool IsPrivate(const std::filesystem::path& folder);
};

}  // namespace vosk::platform
