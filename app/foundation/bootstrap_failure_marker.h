#pragma once
#include <QString>
#include <exception>
#include <optional>

namespace vosk {

// The marker as read back.
struct BootstrapFailure {
  QString errorType;  // never empty
  bool resetDone = false;
};

// A two-line text file left by a failed start ("<error type>\n0"), rewritten after a local data
// reset ("<error type>\n1") and deleted by the next start that succeeds. It lives in the support
// folder, or in the system's temporary folder when the support folder cannot be used. None of the
// operations ever fails its caller.
class BootstrapFailureMarker {
 public:
  static QString fileName();  // "bootstrap_failure.txt"

  // Where the marker goes now; empty when neither folder can be used.
  static QString file();
  static void write(const std::exception_ptr& error);
  static void writeType(const QString& errorType);
  static std::optional<BootstrapFailure> read();
  static void markReset();
  static void clear();

  // A stable name of the exception's type without namespaces ("StorageUnavailableException");
  // "unknown" when there is none.
  static QString errorTypeName(const std::exception_ptr& error);
};

}  // namespace vosk
