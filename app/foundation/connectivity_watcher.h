#pragma once
#include "app/foundation/enum_names.h"

#include <QList>
#include <QObject>

namespace vosk {

// The kinds of connection the platform reports; `none` stands for "no connection".
enum class ConnectionKind { bluetooth, wifi, ethernet, mobile, vpn, satellite, other, none };
using ConnectionKinds = QList<ConnectionKind>;

// The platform's view of the machine's network connections: the current list of connection
// kinds and a signal for every change. Only whether a connection exists is acted upon; the kinds
// are kept for log lines and for the shell. Implementations: QtConnectivityWatcher, and a
// scriptable fake in test_support.
class ConnectivityWatcher : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The current list. Throws when the platform cannot answer; callers drop such a failure.
  virtual ConnectionKinds checkConnectivity() = 0;

  // A list is a connection when it is not empty and holds something other than `none`.
  static bool isConnection(const ConnectionKinds& kinds);

 signals:
  void connectivityChanged(const vosk::ConnectionKinds& kinds);
};

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::ConnectionKind, "bluetooth", "wifi", "ethernet", "mobile", "vpn", "satellite", "other", "none");
