#pragma once
// Self-update: the boot's check with the provider, the sheet that offers a newer client, and the
// installer's download, verification and start, after which the program ends so that the
// installer can replace it. An installer is started only when the offer gave its SHA-256 digest
// and the file matches it, checked on the open file right before the start; downloads go only
// to https addresses (loopback http where the settings allow it) and into a fresh folder of our
// own with a random name.
#include "app/shell/update/installer_download.h"
#include "app/shell/update/upgrade_manifest.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace vosk {

class ApiClient;
class InstallerLauncher;

class UpgradeController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
  Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
  Q_PROPERTY(QString errorKey READ errorKey NOTIFY stateChanged)
 public:
  static constexpr const char* kCheckPath = "/api/v1/app/upgrade/check";
  static constexpr const char* kInstallerName = "VoskVPN_latest.exe";
  static constexpr const char* kSheetUrl = "qrc:/shell/qml/update/UpgradeSheet.qml";
  static constexpr const char* kRequiredUrl = "qrc:/shell/qml/update/UpgradeRequired.qml";
  // Lets http on loopback through (the local stand-in and the tests); https everywhere else.
  static constexpr const char* kAllowLoopbackHttpKey = "upgrade.allow_loopback_http";
  static constexpr qint64 kDisconnectLimitMs = 3000;
  static constexpr qint64 kQuitDelayMs = 1000;

  struct Dependencies {
    ApiClient* api = nullptr;
    std::function<QString()> version;        // default: the application's version
    InstallerLauncher* launcher = nullptr;   // default: the platform's
    QString downloadRoot;                    // default: the system's temporary folder
    std::optional<InstallerDownload::Options> download;  // default: the Part's limits and the setting
    std::function<QString()> siteUrl;        // the service's web site, for the required state
  };

  explicit UpgradeController(Dependencies deps, QObject* parent = nullptr);
  ~UpgradeController() override;

  static QString distributionKey();
  static bool hasInstallSource(const UpgradeInfo& info);

  // The check: the offer, or none (no update, or any failure, which is logged).
  QCoro::Task<std::optional<UpgradeInfo>> check();
  // The boot's step: true when the boot must stop (a forced update). A forced offer that this
  // build cannot act on holds the boot in the "update required" state until a retry finds
  // something else.
  QCoro::Task<bool> checkUpdate();
  // Opens the sheet for the offer and completes when it closes.
  QCoro::Task<void> showSheet(UpgradeInfo info);
  // The "update required" state: true when the user asks for a new check.
  QCoro::Task<bool> showRequired(UpgradeInfo info);
  QCoro::Task<void> download(UpgradeArtifact artifact);
  QCoro::Task<void> openInstaller(QString path);
  QCoro::Task<void> reopenInstaller();
  void fail(const QString& key);
  void reset();

  bool downloading() const { return downloading_; }
  bool ready() const { return ready_; }
  bool failed() const { return failed_; }
  double progress() const { return progress_; }
  QString errorKey() const { return errorKey_; }
  const QList<TvRelease>& tvReleases() const { return tvReleases_; }
  std::optional<QString> installerPath() const { return installerPath_; }
  const std::optional<UpgradeInfo>& offer() const { return offer_; }

  // What the sheet shows of an offer.
  static QVariantMap offerVariant(const UpgradeInfo& info);

  // The sheet's main button: the download of the first "direct" artifact, or the start of the
  // verified installer again.
  Q_INVOKABLE void pressMain();
  Q_INVOKABLE void openLink(const QString& url);

 signals:
  void stateChanged();
  void progressChanged();

 private:
  QString makeDownloadFolder();
  void discardDownload();
  void setDownloading(bool value);
  void setProgress(double value);

  Dependencies deps_;
  std::unique_ptr<InstallerDownload> downloader_;
  bool downloading_ = false;
  bool ready_ = false;
  bool failed_ = false;
  double progress_ = 0.0;
  QString errorKey_;
  QList<TvRelease> tvReleases_;
  std::optional<QString> installerPath_;
  QString expectedSha256_;
  QString downloadFolder_;
  std::optional<UpgradeInfo> offer_;
  quint64 downloadRun_ = 0;
  bool allowLoopbackHttp_ = false;
};

}  // namespace vosk
