#include "app/foundation/qt_connectivity_watcher.h"

#include "app/foundation/app_logger.h"

#include <QFileInfo>
#include <QNetworkInformation>

namespace vosk {
namespace {

ConnectionKind kindOf(QNetworkInformation::TransportMedium medium) {
  switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
      return ConnectionKind::ethernet;
    case QNetworkInformation::TransportMedium::WiFi:
      return ConnectionKind::wifi;
    case QNetworkInformation::TransportMedium::Cellular:
      return ConnectionKind::mobile;
    case QNetworkInformation::TransportMedium::Bluetooth:
      return ConnectionKind::bluetooth;
    default:
      return ConnectionKind::other;
  }
}

}  // namespace

QString QtConnectivityWatcher::platformServiceRunDir() {
#if defined(Q_OS_LINUX)
  return QStringLiteral("/run/NetworkManager");
#else
  return {};
#endif
}

QtConnectivityWatcher::QtConnectivityWatcher(QObject* parent, const QString& serviceRunDir) : ConnectivityWatcher(parent) {
  const bool serviceMayRun = serviceRunDir.isEmpty() || QFileInfo::exists(serviceRunDir);
  if (!QNetworkInformation::instance() && serviceMayRun) QNetworkInformation::loadDefaultBackend();
  auto* info = QNetworkInformation::instance();
  backend_ = info && info->supports(QNetworkInformation::Feature::Reachability);
  if (!backend_) {
    AppLogger::debug(QStringLiteral("[net] no connectivity backend; relying on probes"));
    return;
  }
  auto emitChange = [this] { emit connectivityChanged(checkConnectivity()); };
  connect(info, &QNetworkInformation::reachabilityChanged, this, emitChange);
  connect(info, &QNetworkInformation::transportMediumChanged, this, emitChange);
}

ConnectionKinds QtConnectivityWatcher::checkConnectivity() {
  auto* info = QNetworkInformation::instance();
  if (!backend_ || !info) return {ConnectionKind::other};
  switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
      return {ConnectionKind::none};
    case QNetworkInformation::Reachability::Unknown:
      return {ConnectionKind::other};
    default:
      break;
  }
  if (!info->supports(QNetworkInformation::Feature::TransportMedium)) return {ConnectionKind::other};
  return {kindOf(info->transportMedium())};
}

}  // namespace vosk
