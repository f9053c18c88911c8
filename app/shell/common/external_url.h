#pragma once
#include <QString>
#include <functional>

namespace vosk {

// Opens a link that came from the service or its configuration in the system browser. Only
// http and https addresses with a host are handed on: anything else (file:, UNC paths, custom
// schemes) could start a local program or read local files, so it is refused with a log line.
class ExternalUrl {
 public:
  using Launcher = std::function<bool(const QString& url)>;

  static bool isOpenable(const QString& url);
  // Returns whether the link was handed to the browser.
  static bool open(const QString& url);
  // Tests replace the system browser; an empty function restores it.
  static void setLauncher(Launcher launcher);
};

}  // namespace vosk
