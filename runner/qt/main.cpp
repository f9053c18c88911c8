// Host entry: one instance per machine, the start-up log and crash handlers, the deep-link
// scheme, the application object and the main window.
#include <QApplication>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/core/host_entry.h"
#include "runner/core/startup_log.h"
#include "runner/platform/com_apartment.h"
#include "runner/platform/console.h"
#include "runner/platform/paths.h"
#include "runner/platform/session_end.h"
#include "runner/platform/single_instance.h"
#include "runner/platform/user_registry.h"
#include "runner/qt/host_window.h"
#include "vosk_version.h"

namespace {

// Where a second start finds the first one when its window can't be found by class: beside the
// instance lock, so it is as private as the lock. Only the user's own processes may connect,
// and a connection carries nothing: it only raises.
QString ActivationServerName(const std::string& instance_name) {
  return QString::fromStdString(vosk::platform::SingleInstance::ActivationName(instance_name));
}

bool ActivateFirstInstance(const std::string& instance_name) {
  using vosk::platform::SingleInstance;
  if (SingleInstance::ActivateRunningWindow(vosk::kMainWindowClass, vosk::kMainWindowTitle)) return true;
  const QString server = ActivationServerName(instance_name);
  if (server.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(server);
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
  // One machine-wide name on Windows; elsewhere one per user and data folder.
  const std::string instance_name =
      platform::SingleInstance::NameFor(kSingleInstanceName, platform::Paths::RoamingAppData());
  auto instance = platform::SingleInstance::Acquire(instance_name);
  if (!instance.IsFirstInstance()) {
    // Second start: nothing is logged and nothing is passed on (arguments and links are dropped).
    QGuiApplication app(argc, argv);
    if (!ActivateFirstInstance(instance_name)) {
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
  platform::AttachParentConsole();
  const platform::ComApartment com;  // for the window's whole life; uninitialised last

  // The widgets application: the notification-area icon and its menu are widgets.
  QApplication app(argc, argv);
  QGuiApplication::setOrganizationName(QStringLiteral("VoskVPN"));
  QGuiApplication::setApplicationName(QStringLiteral("VoskVPN"));
  QGuiApplication::setApplicationVersion(QStringLiteral(VOSK_VERSION_TEXT));

  std::vector<std::string> arguments = ArgumentsAsUtf8(ArgumentsAfterProgram());
  const bool start_minimized = IsStartMinimized(arguments);
  int exit_code = 0;
  {
    HostWindow window(std::move(arguments), start_minimized);
    LogLine("wWinMain: creating window");
    // 1 when the window could not be made; the application's own code when it could not start.
    // Either way the window object goes, which stops the core and restores the proxy.
    const int created = window.Create();
    if (created != 0) {
      LogLine("wWinMain: window.Create FAILED");
      return created;
    }

    QLocalServer activation;
    const QString activation_name = ActivationServerName(instance_name);
    QLocalServer::removeServer(activation_name);  // a leftover of a crashed run; we hold the lock
    activation.setSocketOptions(QLocalServer::UserAccessOption);
    if (!activation_name.isEmpty() && activation.listen(activation_name)) {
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
