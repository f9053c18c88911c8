#pragma once
#include <QObject>
#include <QPointer>

namespace vosk {

class DesktopController;

// The screens' handle on the desktop shell (QML singleton "Desktop"): the title bar's caption
// buttons and drag area, and the launch-at-startup choice of the onboarding and the profile. It
// follows whichever desktop controller is registered; without one (the boot-failure screen) the
// close button closes the window for real.
class DesktopWindowBridge : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool launchAtStartup READ launchAtStartup NOTIFY launchAtStartupChanged)
  Q_PROPERTY(bool launchAtStartupSupported READ launchAtStartupSupported NOTIFY launchAtStartupChanged)
 public:
  explicit DesktopWindowBridge(QObject* parent = nullptr);

  bool launchAtStartup() const;
  bool launchAtStartupSupported() const;

  Q_INVOKABLE void minimize();
  Q_INVOKABLE void toggleMaximized();
  Q_INVOKABLE void close();
  Q_INVOKABLE void drag();
  Q_INVOKABLE void setLaunchAtStartup(bool on);

 signals:
  void launchAtStartupChanged();

 private:
  DesktopController* controller() const;
  mutable QPointer<DesktopController> followed_;
};

}  // namespace vosk
