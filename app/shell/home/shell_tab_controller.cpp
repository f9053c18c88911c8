/*
 * Holds the shell's selected tab and signals only a real change, ignoring out-of-range indexes.
 */
#include "app/shell/home/shell_tab_controller.h"

namespace vosk {

int ShellTabController::changeTab(int index) {
  if (index < 0 || index >= kTabCount) return index_;
  if (index_ != index) {
    index_ = index;
    emit indexChanged();
  }
  return index_;
}

}  // namespace vosk
