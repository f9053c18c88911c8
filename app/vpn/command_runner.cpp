/*
 * Runs a command as a coroutine and returns its exit code with both output streams decoded from
 * the local 8-bit encoding. Failure to run is an exception, while a non-zero exit code is an
 * ordinary result that the caller has to check. The runner is chosen at compile time and is a
 * single static object, so callers of platform() share whatever it records.
 */
#include "app/vpn/command_runner.h"

#include <QProcess>
#include <QCoro/QCoroProcess>

namespace vosk {

QCoro::Task<CommandRunner::Result> ProcessCommandRunner::run(QString program, QStringList arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  const bool started = co_await qCoro(process).start(QIODevice::ReadOnly);
  if (!started) throw CommandFailedException(process.errorString());
  const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(30));
  if (!finished) {
    process.kill();
    throw CommandFailedException(QStringLiteral("timed out"));
  }
  Result result;
  result.exitCode = process.exitCode();
  result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
  result.error = QString::fromLocal8Bit(process.readAllStandardError());
  co_return result;
}

QCoro::Task<CommandRunner::Result> RecordingCommandRunner::run(QString program, QStringList arguments) {
  // Recorded before the failure test, so a call that throws still appears in the list.
  calls.append(Call{program, arguments});
  if (fails) throw CommandFailedException(QStringLiteral("cannot run ") + program);
  Result copy = answer;
  co_return copy;
}

CommandRunner& CommandRunner::platform() {
#ifdef Q_OS_WIN
  static ProcessCommandRunner runner;
#else
  static RecordingCommandRunner runner;
#endif
  return runner;
}

}  // namespace vosk
