/*
 * Replaces one Windows firewall rule by running netsh twice through the injected CommandRunner.
 * The constructor brings the program path and the Windows folder into a fixed form, so the
 * argument builders can paste them in unchanged. run() awaits the delete before it starts the add.
 * Each step catches its own std::exception, so an error in one is logged and the other still gets
 * its turn.
 */
#include "app/vpn/firewall_repair.h"

#include "app/foundation/app_logger.h"
#include "app/vpn/command_runner.h"

namespace vosk {

// The runner is kept by reference and must outlive this object. A path such as C:/App/a.exe, the
// form Qt uses, is stored as C:\App\a.exe.
FirewallRepair::FirewallRepair(CommandRunner& runner, QString programPath, QString systemRoot)
    : runner_(runner), programPath_(programPath.replace(QLatin1Char('/'), QLatin1Char('\\'))), systemRoot_(std::move(systemRoot)) {
  if (systemRoot_.isEmpty()) systemRoot_ = qEnvironmentVariable("SystemRoot");
  // Only an absolute drive path is trusted; anything else falls back to the default folder.
  if (systemRoot_.size() < 3 || systemRoot_[1] != QLatin1Char(':')) systemRoot_ = QStringLiteral("C:\\Windows");
  while (systemRoot_.endsWith(QLatin1Char('\\')) || systemRoot_.endsWith(QLatin1Char('/'))) systemRoot_.chop(1);
}

QString FirewallRepair::netshPath() const { return systemRoot_ + QStringLiteral("\\System32\\netsh.exe"); }

QStringList FirewallRepair::deleteArguments() const {
  return {QStringLiteral("advfirewall"), QStringLiteral("firewall"), QStringLiteral("delete"), QStringLiteral("rule"),
          QStringLiteral("name=") + QLatin1String(kRuleName), QStringLiteral("program=") + programPath_};
}

QStringList FirewallRepair::addArguments() const {
  return {QStringLiteral("advfirewall"),
          QStringLiteral("firewall"),
          QStringLiteral("add"),
          QStringLiteral("rule"),
          QStringLiteral("name=") + QLatin1String(kRuleName),
          QStringLiteral("dir=in"),
          QStringLiteral("action=allow"),
          QStringLiteral("program=") + programPath_,
          QStringLiteral("enable=yes")};
}

QCoro::Task<void> FirewallRepair::run() {
  // The delete has to come first: its name and program filter would also match the rule that the
  // add creates.
  co_await runOne(deleteArguments());
  co_await runOne(addArguments());
}

QCoro::Task<void> FirewallRepair::runOne(QStringList arguments) {
  // For the log only; the runner gets the list itself, so a space in the program path does not
  // split the argument.
  const QString line = QStringLiteral("netsh ") + arguments.join(QLatin1Char(' '));
  try {
    const QString program = netshPath();
    QCoro::Task<CommandRunner::Result> running = runner_.run(program, arguments);
    const CommandRunner::Result result = co_await std::move(running);
    // A non-zero exit code is a normal result here, logged with the output and not treated as an
    // exception.
    AppLogger::info(line + QStringLiteral(" → exit=") + QString::number(result.exitCode) + QLatin1Char(' ') +
                    result.output.trimmed());
  } catch (const std::exception& e) {
    AppLogger::warn(line + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace vosk
