/*
 * Turns the reachability and transport medium that Qt reports into the application's connection
 * kinds, and loads the backend plugins behind them. The constructor settles once whether a usable
 * backend exists: with one, two Qt signals lead to checkConnectivity() and its answer is emitted;
 * without one, that method keeps answering other. preloadBackends() can run earlier on a warm-up
 * thread to spare the constructor the library loading, but nothing depends on it having run.
 */
#include "app/foundation/qt_connectivity_watcher.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/warm_up_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QNetworkInformation>
#include <QPluginLoader>
#include <mutex>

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
  // Empty tells both the constructor and loadBackendLibraries() to skip the folder check, so
  // loading is then attempted without a condition.
  return {};
#endif
}

QStringList QtConnectivityWatcher::loadBackendLibraries(const QString& serviceRunDir) {
  QStringList loaded;
  // Where the watcher would load no backend, nothing is mapped ahead of it either.
  if (!serviceRunDir.isEmpty() && !QFileInfo::exists(serviceRunDir)) return loaded;
  for (const QString& root : QCoreApplication::libraryPaths()) {
    const QDir dir(root + QStringLiteral("/networkinformation"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
      const QString path = dir.filePath(name);
      if (!QLibrary::isLibrary(path)) continue;
      // Loaded only: the factory makes the backend on the UI thread as before, and finds the
      // library through the same plugin record. Never unloaded.
      QPluginLoader loader(path);
      if (loader.load()) loaded << path;
    }
  }
  return loaded;
}

void QtConnectivityWatcher::preloadBackends() {
  static std::once_flag once;
  std::call_once(once, [] {
    WarmUpThread::start(QStringLiteral("Network backends"), [] { (void)loadBackendLibraries(); });
  });
}

QtConnectivityWatcher::QtConnectivityWatcher(QObject* parent, const QString& serviceRunDir) : ConnectivityWatcher(parent) {
  const bool serviceMayRun = serviceRunDir.isEmpty() || QFileInfo::exists(serviceRunDir);
  // An instance loaded elsewhere in the process is reused, even when the run-time folder is
  // missing.
  if (!QNetworkInformation::instance() && serviceMayRun) QNetworkInformation::loadDefaultBackend();
  auto* info = QNetworkInformation::instance();
  // A backend that cannot report reachability counts as none, since checkConnectivity() starts
  // from that value.
  backend_ = info && info->supports(QNetworkInformation::Feature::Reachability);
  if (!backend_) {
    AppLogger::debug(QStringLiteral("[net] no connectivity backend; relying on probes"));
    return;
  }
  // Either signal causes a full new reading, so one network switch that changes both values can
  // emit twice.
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
    // Local, Site and Online all count as connected; the medium then decides the kind.
    default:
      break;
  }
  if (!info->supports(QNetworkInformation::Feature::TransportMedium)) return {ConnectionKind::other};
  return {kindOf(info->transportMedium())};
}

}  // namespace vosk
