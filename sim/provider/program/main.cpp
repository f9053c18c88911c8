// vosk-provider: the local stand-in for the provider's service, for the run command and for
// manual testing. Prints "settings: <path>" once it listens; the client reads that file through
// VOSK_SETTINGS_FILE.
#include "sim/provider/cdn_edges.h"
#include "sim/provider/demo_data.h"
#include "sim/provider/ntp_responder.h"
#include "sim/provider/provider_server.h"
#include "sim/provider/routes/core_config_routes.h"
#include "sim/provider/routes/region_routes.h"
#include "sim/provider/routes/cdn_routes.h"
#include "sim/provider/routes/upgrade_routes.h"
#include "sim/provider/node_listeners.h"
#include "sim/provider/settings_file.h"
#include "sim/provider/routes/accounts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <cstdio>

namespace {

bool parseListen(const QString& text, QHostAddress* address, quint16* port) {
  const qsizetype colon = text.lastIndexOf(u':');
  if (colon <= 0) return false;
  QString host = text.left(colon);
  if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
  bool ok = false;
  const uint p = text.mid(colon + 1).toUInt(&ok);
  if (!ok || p > 65535) return false;
  if (host == QLatin1String("localhost")) host = QStringLiteral("127.0.0.1");
  if (!address->setAddress(host)) return false;
  *port = quint16(p);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vosk-provider"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Local stand-in for the VoskVPN provider service (loopback only)."));
  parser.addHelpOption();
  QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Address and port, e.g. 127.0.0.1:8787 (0 = any free port)."),
                                  QStringLiteral("host:port"), QStringLiteral("127.0.0.1:0"));
  QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder (keys, devices, demo account and nodes)."),
                                QStringLiteral("folder"), QStringLiteral("provider-data"));
  QCommandLineOption settingsOption(QStringLiteral("settings"), QStringLiteral("Where to write the client settings file (default <data>/client-settings.json)."),
                                    QStringLiteral("file"));
  parser.addOption(listenOption);
  parser.addOption(dataOption);
  QCommandLineOption ntpSkewOption(QStringLiteral("ntp-skew-ms"),
                                   QStringLiteral("How far the time server's answers are ahead of this machine's clock."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
  // A client started with a remembered sign-in (benchmarks, tools) sends a token this server
  // must know: the demo account signed in with it earlier, as far as the server remembers.
  QCommandLineOption sessionTokenOption(QStringLiteral("session-token"),
                                        QStringLiteral("Treat this token as a sign-in of the demo account."),
                                        QStringLiteral("token"));
  parser.addOption(settingsOption);
  parser.addOption(ntpSkewOption);
  QCommandLineOption latestOption(QStringLiteral("latest-version"),
                                  QStringLiteral("The client version the update check offers (default: the client's own, so no update)."),
                                  QStringLiteral("version"));
  QCommandLineOption forceOption(QStringLiteral("force-update"), QStringLiteral("The offered update is forced."));
  QCommandLineOption installerOption(QStringLiteral("installer"),
                                     QStringLiteral("The file served as the update installer (default: vosk-installer-standin beside this program)."),
                                     QStringLiteral("file"));
  parser.addOption(latestOption);
  parser.addOption(forceOption);
  parser.addOption(installerOption);
  parser.addOption(sessionTokenOption);
  parser.process(app);

  QHostAddress address;
  quint16 port = 0;
  if (!parseListen(parser.value(listenOption), &address, &port)) {
    std::fprintf(stderr, "vosk-provider: --listen wants host:port, got %s\n", qPrintable(parser.value(listenOption)));
    return 2;
  }
  if (!address.isLoopback()) {
    std::fprintf(stderr, "vosk-provider: only loopback addresses are served (got %s)\n", qPrintable(address.toString()));
    return 2;
  }

  vosk::sim::ProviderServer server;
  vosk::sim::CoreConfigRoutes coreConfigRoutes(server);
  vosk::sim::RegionRoutes regionRoutes(server);
  QString error;
  const QString dataDir = QDir(parser.value(dataOption)).absolutePath();
  if (!server.openDataDir(dataDir, &error)) {
    std::fprintf(stderr, "vosk-provider: %s\n", qPrintable(error));
    return 1;
  }
  // The update check: the stand-in installer asks the running client to quit, as a real one does.
  const QString installer = parser.isSet(installerOption)
                                ? QFileInfo(parser.value(installerOption)).absoluteFilePath()
                                : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vosk-installer-standin"));
  if (QFileInfo::exists(installer)) vosk::sim::UpgradeRoutes::setInstallerFile(server, installer);
  if (parser.isSet(latestOption)) vosk::sim::UpgradeRoutes::setLatestVersion(server, parser.value(latestOption));
  if (parser.isSet(forceOption)) server.store(QStringLiteral("upgrade"))["force_update"] = true;
  if (parser.isSet(sessionTokenOption)) {
    if (!vosk::sim::Accounts::bindDemoToken(server, parser.value(sessionTokenOption))) {
      std::fprintf(stderr, "vosk-provider: --session-token: the data folder holds no account\n");
      return 1;
    }
    server.saveStore(QStringLiteral("accounts"));
  }
  if (!server.listen(address, port)) {
    std::fprintf(stderr, "vosk-provider: cannot listen on %s: port in use or not allowed\n",
                 qPrintable(parser.value(listenOption)));
    return 1;
  }
  // The client finds this server by its own endpoint discovery (hello race over the relay
  // ports, name resolution through our resolvers, the rescue file), as it would the real one.
  if (!server.startDiscovery()) {
    std::fprintf(stderr, "vosk-provider: cannot open the discovery listeners on loopback\n");
    return 1;
  }
  // Online demo nodes answer the client's latency probes; the others stay dead.
  vosk::sim::NodeListeners nodeListeners;
  std::fprintf(stderr, "vosk-provider: %d nodes listening\n", nodeListeners.start(server));
  vosk::sim::NtpResponder ntp;
  bool skewOk = false;
  ntp.setSkewMs(parser.value(ntpSkewOption).toLongLong(&skewOk));
  if (!skewOk) {
    std::fprintf(stderr, "vosk-provider: --ntp-skew-ms wants a whole number, got %s\n", qPrintable(parser.value(ntpSkewOption)));
    return 2;
  }
  if (!ntp.listen(address, 0)) {
    std::fprintf(stderr, "vosk-provider: cannot open the time server on %s\n", qPrintable(address.toString()));
    return 1;
  }
  const QString settingsPath = parser.isSet(settingsOption) ? QFileInfo(parser.value(settingsOption)).absoluteFilePath()
                                                            : QDir(dataDir).filePath(QStringLiteral("client-settings.json"));
  // The address optimizer's candidates: edges on the demo provider's loopback range, one port.
  vosk::sim::CdnEdges edges;
  const quint16 edgePort = edges.start(8);
  if (edgePort != 0) {
    for (nlohmann::json& provider : vosk::sim::CdnRoutes::providers(server))
      if (provider.is_object())
        provider["speed_test_url"] = "http://speed.cdn.test:" + std::to_string(edgePort) + vosk::sim::CdnRoutes::kDownloadPath +
                                     "?bytes=20971520";
    server.saveStore(QStringLiteral("cdn"));
  }
  std::fprintf(stderr, "vosk-provider: %d content-delivery edges on port %d\n", edges.count(), int(edgePort));
  const QString downloadUrl =
      server.baseUrl() + QString::fromLatin1(vosk::sim::CdnRoutes::kDownloadPath) + QStringLiteral("?bytes=20971520");
  // The configuration bundle names the speed-test download too, and the client prefers it: it
  // points at this server's download on the port of this run.
  server.store(QStringLiteral("config"))["bundle"]["app.connection.speedtest_url"] = downloadUrl.toStdString();
  server.saveStore(QStringLiteral("config"));
  // The client's reachability probe knocks on this server instead of public resolvers.
  nlohmann::ordered_json probeTargets{
      {"stack_probe.v4_targets", {QStringLiteral("127.0.0.1:%1").arg(server.port()).toStdString()}},
      {"stack_probe.v6_targets", nlohmann::ordered_json::array()},
      // The check after a connect that TCP gets through knocks here too: a run against the
      // stand-ins stays on the loopback, where a public host may be out of reach and a false
      // "blocked by a firewall" would follow every connect.
      {"firewall_probe.hosts", {QStringLiteral("127.0.0.1:%1").arg(server.port()).toStdString()}},
      // Node speed tests download from this server; the optimizer's demo ranges are loopback ones.
      {"speedtest.url", downloadUrl.toStdString()},
      {"cdn.allow_loopback", true},
      // The installer comes from this server, over plain http on loopback.
      {"upgrade.allow_loopback_http", true}};
  if (edgePort != 0) probeTargets["cdn.ping_port"] = int(edgePort);
  if (!server.writeSettingsFile(settingsPath, &error) || !ntp.writeSettingsFile(settingsPath, &error) ||
      !vosk::sim::mergeSettingsFile(settingsPath, probeTargets, &error)) {
    std::fprintf(stderr, "vosk-provider: %s\n", qPrintable(error));
    return 1;
  }
  std::fprintf(stderr, "vosk-provider: listening on %s\n", qPrintable(server.baseUrl()));
  // Printed on stdout so the run command can show it before the client's window opens.
  std::printf("demo account: %s  password: %s\n", vosk::sim::DemoData::kDemoEmail,
              qPrintable(vosk::sim::DemoData::demoPassword(server)));
  // One line per answered request on stderr, for whoever watches the stand-in.
  QObject::connect(&server, &vosk::sim::ProviderServer::requestFinished, &server, [](const QString& path, int status) {
    std::fprintf(stderr, "%s %s -> %d\n", qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)), qPrintable(path),
                 status);
  });
  std::printf("settings: %s\n", qPrintable(settingsPath));
  std::fflush(stdout);

  return app.exec();
}
