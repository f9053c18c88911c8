// Host entry: one instance per machine, the start-up log and crash handlers, the deep-link
// scheme, the application object and the main window.
#include <QGuiApplication>
#include <QPointer>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/core/host_entry.h"
#include "runner/core/startup_log.h"
#include "runner/platform/activation_channel.h"
#include "runner/platform/com_apartment.h"
#include "runner/platform/console.h"
#include "runner/platform/paths.h"
#include "runner/platform/process_info.h"
#include "runner/platform/session_end.h"
#include "runner/platform/single_instance.h"
#include "runner/platform/user_registry.h"
#include "runner/qt/host_window.h"
#include "vosk_version.h"

namespace {

// How long a second start gives the first one to take its message.
constexpr int kHandOverTimeoutMs = 2000;

// A second start hands its deep link (or nothing) to the first one over the activation channel
// beside the instance lock, as private as the lock; the first one comes to the front and passes
// the link to the application. Where the window can be found by class, it is raised from here
// too (only the starting process may take the foreground on Windows).
bool HandOverToFirstInstance(const std::string& instance_name, const std::string& link) {
  using vosk::platform::SingleInstance;
  const bool raised = SingleInstance::ActivateRunningWindow(vosk::kMainWindowClass, vosk::kMainWindowTitle);
  const std::string channel = SingleInstance::ActivationName(instance_name);
  const bool handed = !channel.empty() && vosk::platform::SendActivation(channel, link, kHandOverTimeoutMs);
  return raised || handed;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vosk;
  platform::LimitHeapArenas();
  // One machine-wide name on Windows; elsewhere one per user and data folder.
  const std::string instance_name =
      platform::SingleInstance::NameFor(kSingleInstanceName, platform::Paths::RoamingAppData());
  auto instance = platform::SingleInstance::Acquire(instance_name);
  if (!instance.IsFirstInstance()) {
    // Second start: nothing is logged; only a deep link among the arguments is passed on.
    QGuiApplication app(argc, argv);
    const std::string link = FindLinkArgument(ArgumentsAsUtf8(platform::ArgumentsAfterProgram(argc, argv)));
    if (!HandOverToFirstInstance(instance_name, link)) {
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

  // No widgets: the window is Qt Quick, and the notification-area icon and its menu are the
  // platform plugin's own.
  QGuiApplication app(argc, argv);
  QGuiApplication::setOrganizationName(QStringLiteral("VoskVPN"));
  QGuiApplication::setApplicationName(QStringLiteral("VoskVPN"));
  QGuiApplication::setApplicationVersion(QStringLiteral(VOSK_VERSION_TEXT));

  // From the wide command line on Windows: links and paths keep every character.
  std::vector<std::string> arguments = ArgumentsAsUtf8(platform::ArgumentsAfterProgram(argc, argv));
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

    // A later start's message arrives on the listener's thread and is handled on this one.
    QPointer<HostWindow> target(&window);
    const auto activation = platform::ActivationListener::Start(
        platform::SingleInstance::ActivationName(instance_name), [target](std::string message) {
          QMetaObject::invokeMethod(
              qApp,
              [target, message = std::move(message)]() mutable {
                if (!target) return;
                target->Activate();
                if (!FindLinkArgument({message}).empty()) target->DeliverLink(std::move(message));
              },
              Qt::QueuedConnection);
        });
    // Log-off or shut-down elsewhere than Windows: clean up on the UI thread, then let it end.
    platform::InstallSessionEndWatcher([&window] {
      QMetaObject::invokeMethod(&window, [&window] { window.EndSession(); }, Qt::BlockingQueuedConnection);
    });

    LogLine("wWinMain: window created, entering message loop");
    exit_code = app.exec();
  }
  return exit_code;
}
