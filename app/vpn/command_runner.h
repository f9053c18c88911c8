#pragma once
// Runs a program by its path with an argument list, never through a shell, so nothing in an
// argument can change what runs. On Windows it starts the program; elsewhere (where the system
// tools it is used for do not exist) it records the call and answers success, which is what the
// tests read.
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include <QCoro/QCoroTask>

namespace vosk {

// The program could not be started (or did not finish in time).
class CommandFailedException : public std::runtime_error {
 public:
  explicit CommandFailedException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class CommandRunner {
 public:
  struct Result {
    int exitCode = 0;
    QString output;  // standard output
    QString error;   // standard error
  };
  struct Call {
    QString program;
    QStringList arguments;
  };

  virtual ~CommandRunner() = default;
  // Throws CommandFailedException when the program cannot be run.
  virtual QCoro::Task<Result> run(QString program, QStringList arguments) = 0;

  // The platform's runner: a process runner on Windows, the recording runner elsewhere.
  static CommandRunner& platform();
};

// Starts the program with QProcess (argument list, no shell) and waits up to 30 s.
class ProcessCommandRunner : public CommandRunner {
 public:
  QCoro::Task<Result> run(QString program, QStringList arguments) override;
};

// Keeps every call and answers with `answer` (or throws CommandFailedException when `fails`).
class RecordingCommandRunner : public CommandRunner {
 public:
  QCoro::Task<Result> run(QString program, QStringList arguments) override;
  QList<Call> calls;
  Result answer;
  bool fails = false;
};

}  // namespace vosk
