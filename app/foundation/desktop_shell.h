#pragma once
#include <QCoro/QCoroTask>

namespace vosk {

// The desktop shell (tray, window behaviour, launch at startup) as the bootstrap starts it after
// the first frame. The shell registers its controller under this interface; both operations log
// their own failures and never throw.
class DesktopShell {
 public:
  virtual ~DesktopShell() = default;
  virtual QCoro::Task<void> init(bool launchedMinimized) = 0;
  virtual QCoro::Task<void> hideForLaunchMinimized() = 0;
};

}  // namespace vosk
