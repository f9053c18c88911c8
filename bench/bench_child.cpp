/*
 * Runs one child process, exchanges text lines with it and reads its CPU time from /proc. After
 * start, ask writes a command and waitForLine takes the answer out of buffer_; idle fills the same
 * buffer, so output that arrives between commands is kept for the next search. frames and
 * waitForVpn are built on ask. The destructor kills a child that still runs.
 */
#include "bench/bench_child.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <unistd.h>

#include "bench/startup_common.h"

namespace vosk::bench {

BenchChild::~BenchChild() { stop(); }

bool BenchChild::start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start(program, args);
  return process_.waitForStarted(10000);
}

QByteArray BenchChild::waitForLine(const QByteArray& prefix, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    // Buffered lines are searched before the deadline and the child's state are looked at, so an
    // answer already read still counts. Lines passed over are dropped; whatever follows the match
    // stays for the next call.
    for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
      const QByteArray line = buffer_.left(end);
      buffer_.remove(0, end + 1);
      if (line.startsWith(prefix)) return line;
    }
    if (deadline.hasExpired() || process_.state() != QProcess::Running) return {};
    if (process_.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 1000))))
      buffer_ += process_.readAllStandardOutput();
    process_.readAllStandardError();  // never let a chatty child block on a full pipe
  }
}

QByteArray BenchChild::ask(const QByteArray& command, const QByteArray& prefix, int timeoutMs) {
  process_.write(command + '\n');
  process_.waitForBytesWritten(1000);
  return waitForLine(prefix, timeoutMs);
}

qint64 BenchChild::frames() {
  const QByteArray line = ask("frames", "frames ");
  bool ok = false;
  // An empty answer fails the conversion and gives -1; "frames 120" gives 120.
  const qint64 n = line.mid(7).trimmed().toLongLong(&ok);
  return ok ? n : -1;
}

bool BenchChild::waitForVpn(const QByteArray& status, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    if (ask("vpn", "vpn ").mid(4).trimmed() == status) return true;
    idle(200);
  }
  return false;
}

void BenchChild::idle(int ms) {
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
    if (process_.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 200))))
      buffer_ += process_.readAllStandardOutput();
    process_.readAllStandardError();
  }
  // A child that has exited does not shorten the pause: the rest of `ms` is slept.
  if (process_.state() != QProcess::Running) QThread::msleep(static_cast<unsigned long>(qMax<qint64>(0, deadline.remainingTime())));
}

double BenchChild::cpuMs() const {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(process_.processId()));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // The fields after the command name, which sits in parentheses and may hold blanks.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  // At 100 ticks per second, 120 user and 30 system ticks give 1500 ms.
  const double ticks = fields[11].toDouble() + fields[12].toDouble();  // utime, stime
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

qint64 BenchChild::residentKiB() const { return vosk::bench::residentKiB(process_.processId()); }

// Holds only what came since the last drain, as waitForLine and idle discard the error output they
// read.
QString BenchChild::errorText() {
  return QString::fromLocal8Bit(process_.readAllStandardError()).right(2000);
}

void BenchChild::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.closeWriteChannel();
  process_.kill();
  process_.waitForFinished(5000);
}

double loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return file.readAll().split(' ').value(0).toDouble();
}

}  // namespace vosk::bench
