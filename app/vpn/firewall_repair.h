#pragma once
// Rewrites the inbound firewall rule of the application's program file when a tunnel connects
// but carries no TCP: deletes the rule named after this program for this program file only
// (rules an administrator made for it under other names stay), then adds it again. netsh runs by
// its absolute path with an argument list; the program path travels as one argument.
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace vosk {

class CommandRunner;

class FirewallRepair {
 public:
  static constexpr const char* kRuleName = "VoskVPN";

  // programPath: the running program file; systemRoot: the Windows folder (empty: from
  // %SystemRoot%, else C:\Windows).
  FirewallRepair(CommandRunner& runner, QString programPath, QString systemRoot = {});

  QString netshPath() const;
  QStringList deleteArguments() const;
  QStringList addArguments() const;
  // Both commands, one after the other; failures are logged and never stop the second.
  QCoro::Task<void> run();

 private:
  QCoro::Task<void> runOne(QStringList arguments);

  CommandRunner& runner_;
  QString programPath_;
  QString systemRoot_;
};

}  // namespace vosk
