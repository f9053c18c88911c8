#pragma once
// A client (or baseline) process that a benchmark starts and steers through its standard input
// (the client's VOSK_BENCH_CONTROL commands), with its CPU time and resident memory read from /proc.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vosk::bench {

class BenchChild {
 public:
  BenchChild() = default;
  ~BenchChild();
  BenchChild(const BenchChild&) = delete;
  BenchChild& operator=(const BenchChild&) = delete;

  bool start(const QString& program, const QStringList& args, const QProcessEnvironment& env);
  // Waits for a line that starts with `prefix`; returns it (empty after `timeoutMs` or an exit).
  QByteArray waitForLine(const QByteArray& prefix, int timeoutMs = 30000);
  // Sends a command and waits for its answer, the line that starts with `prefix`.
  QByteArray ask(const QByteArray& command, const QByteArray& prefix, int timeoutMs = 10000);
  // The number at the end of the answer to "frames"; -1 without one.
  qint64 frames();
  // Asks "vpn" until the status is `status`; false after `timeoutMs`.
  bool waitForVpn(const QByteArray& status, int timeoutMs = 30000);
  // Keeps reading (and answering nothing) for `ms`, so that the child never blocks on its output.
  void idle(int ms);

  // User plus system CPU time of the process so far, in milliseconds; -1 when unreadable.
  double cpuMs() const;
  qint64 residentKiB() const;
  QString errorText();
  void stop();

 private:
  QProcess process_;
  QByteArray buffer_;
};

// The 1-minute load average of the machine, for the figures' context.
double loadAverage();

}  // namespace vosk::bench
