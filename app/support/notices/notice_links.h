#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>

namespace vosk {

// A tap on a link in a notice body: the user confirms (the confirmation names the whole
// address) and the system's handler for the scheme opens it. Only http, https and mailto
// addresses are offered: a notice must not start local programs or read local files.
class NoticeLinks {
 public:
  // Throws when the system could not be asked; its own "no" is not an error.
  using Launcher = std::function<void(const QUrl& url)>;

  // Whether the address is one a notice may open.
  static bool isOpenable(const QUrl& url);
  static QCoro::Task<void> onLinkTap(QString url);
  // Tests replace the system's handler; an empty function restores it.
  static void setLauncher(Launcher launcher);
};

}  // namespace vosk
