// Host entry: one instance per machine, the start-up log and crash handlers, the deep-link
// scheme, the application object and the main window.
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/core/host_entry.h"
#include "runner/core/startup_log.h"
#include "runner/platform/paths.h"
#include "runner/platform/session_end.h"
#include "runner/platform/single_instance.h"
#include "runner/platform/user_registry.h"
#include "runner/qt/host_window.h"

namespace {

// Where a second start finds the first one on systems without findable native windows. Only
// the user's own processes may connect, and a connection carries nothing: it only raises.
QString ActivationServerName() {
  return QStringLiteral("VoskVPN-Singleton-") + qEnvironmentVariable("USER", QStringLiteral("user"));
}

bool ActivateFirstInstance() {
  if (vosk::platform::SingleInstance::ActivateRunningWindow(vosk::kMainWindowTitle)) return true;
  QLocalSocket socket;
  socket.connectToServer(ActivationServerName());
  if (!socket.waitForConnected(2000)) return false;
  socket.disconnectFromServer();
  return true;
}

std::vector<std::u16string> ArgumentsAfterProgram() {
  std::vector<std::u16string> out;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    out.emplace_back(reinterpret_cast<const char16_t*>(argument.utf16()), static_cast<size_t>(argument.size()));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vosk;
  auto instance = platform::SingleInstance::Acquire(kSingleInstanceName);
  if (!instance.IsFirstInstance()) {
    // Second start: nothing is logged and nothing is passed on (arguments and links are dropped).
    QGuiApplication app(argc, argv);
    if (!ActivateFirstInstance()) {
      platform::SingleInstance::ShowInformation(kMainWindowTitleUtf8, kAlreadyRunningText);
    }
    return 0;
  }

  OpenStartupLog();
  InstallCrashHandlers();
  LogLine("wWinMain: instance acquired");
  // From here on the data folder and the core library are found beside the program.
  if (const auto folder = platform::Paths::ExecutableFolder(); !folder.empty()) {
    std::error_code ec;
    std::filesystem::current_path(folder, ec);
  }
  if (const auto exe = platform::Paths::ExecutablePath(); !exe.empty()) {
    RegisterUrlScheme(platform::UserRegistry::Default(), exe);
  }

  QGuiApplication app(argc, argv);
  QGuiApplication::setOrganizationName(QStringLiteral("VoskVPN"));
  QGuiApplication::setApplicationName(QStringLiteral("VoskVPN"));

  std::vector<std::string> arguments = ArgumentsAsUtf8(ArgumentsAfterProgram());
  const bool start_minimized = IsStartMinimized(arguments);
  int exit_code = 0;
  {
    HostWindow window(std::move(arguments), start_minimized);
    LogLine("wWinMain: creating window");
    const int created = window.Create();
    if (created != 0) {
      LogLine("wWinMain: window.Create FAILED");
      return created;
    }

    QLocalServer activation;
    QLocalServer::removeServer(ActivationServerName());  // a leftover of a crashed run; we hold the lock
    activation.setSocketOptions(QLocalServer::UserAccessOption);
    if (activation.listen(ActivationServerName())) {
      QObject::connect(&activation, &QLocalServer::newConnection, &window, [&] {
        while (QLocalSocket* peer = activation.nextPendingConnection()) {
          peer->disconnectFromServer();
          peer->deleteLater();
          window.Activate();
        }
      });
    }
    // Log-off or shut-down elsewhere than Windows: clean up on the UI thread, then let it end.
    platform::InstallSessionEndWatcher([&window] {
      QMetaObject::invokeMethod(&window, [&window] { window.EndSession(); }, Qt::BlockingQueuedConnection);
    });

    LogLine("wWinMain: window created, entering message loop");
    exit_code = app.exec();
  }
  return exit_code;
}
