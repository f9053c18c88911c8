/*
 * Runs the self-update from the boot's check to the start of the downloaded installer. checkUpdate
 * repeats check and showSheet, and turns to showRequired when a forced offer has no install source
 * here. The sheet's button enters through pressMain, which leads to a download or a renewed start;
 * both end in openInstaller, where the digest is compared and the file started. The steps are
 * coroutines over shared flags, so code that touches members after a wait first looks at a
 * QPointer to the controller, and download also compares its run number.
 */
#include "app/shell/update/upgrade_controller.h"

#include "app/foundation/app_distribution.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/app_quit.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/crypto.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/transport/api_client.h"
#include "app/shell/common/external_url.h"
#include "app/shell/update/installer_launcher.h"

#include <QCoreApplication>
#include "vosk_version.h"
#include <QDir>
#include <QFile>
#include <QPointer>

namespace vosk {
namespace {

QString keyOf(InstallerDownload::FailureKind kind) {
  using K = InstallerDownload::FailureKind;
  // There is no default label, so a compiler can warn when a new kind is left out.
  switch (kind) {
    case K::insecureAddress: return QStringLiteral("upgrade.error.network");
    case K::connection: return QStringLiteral("upgrade.error.connection");
    case K::timeout: return QStringLiteral("upgrade.error.timeout");
    case K::notFound: return QStringLiteral("upgrade.error.fileNotFound");
    case K::status:
    case K::noResponse:
    case K::tooLarge: return QStringLiteral("upgrade.error.network");
    case K::server: return QStringLiteral("upgrade.error.server");
    case K::file: return QStringLiteral("upgrade.error.permission");
    // A cancelled fetch has no text of its own and leaves the switch for the generic key.
    case K::cancelled: break;
  }
  return QStringLiteral("upgrade.error.generic");
}

// The digest of the file behind an open handle, read from its start; none when reading fails.
std::optional<QString> digestOf(QFile& file) {
  if (!file.seek(0)) return std::nullopt;
  // The result of read goes back unchanged, the -1 of a failed read included, so an error is not
  // taken for the end of the file.
  const auto digest = crypto::sha256Stream([&file](char* buffer, qint64 size) { return file.read(buffer, size); });
  if (!digest) return std::nullopt;
  return QString::fromLatin1(digest->toHex());
}

}  // namespace

UpgradeController::UpgradeController(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
  if (!deps_.version)
    deps_.version = [] {
      const QString version = QCoreApplication::applicationVersion();
      // An application that never set its version reports the one built in, so the check always
      // has a text to send unless a caller's own function returns an empty one.
      return version.isEmpty() ? QStringLiteral(VOSK_VERSION_TEXT) : version;
    };
  if (!deps_.launcher) deps_.launcher = &InstallerLauncher::platform();
  InstallerDownload::Options options;
  options.allowLoopbackHttp = BuildSettings::boolean(QString::fromLatin1(kAllowLoopbackHttpKey), false);
  // Options given by the caller replace the whole set, so the loopback setting counts only when
  // none were given.
  const InstallerDownload::Options chosen = deps_.download.value_or(options);
  // Kept so that download can refuse an address by the same rule the downloader was built with.
  allowLoopbackHttp_ = chosen.allowLoopbackHttp;
  // Owned twice, by the pointer and by the QObject parent: the member is destroyed first and takes
  // itself off the parent's child list, so it is deleted once.
  downloader_ = std::make_unique<InstallerDownload>(chosen, this);
}

UpgradeController::~UpgradeController() { discardDownload(); }

QString UpgradeController::distributionKey() {
  return UpgradeManifest::distributionKey(AppDistribution::current().name);
}

bool UpgradeController::hasInstallSource(const UpgradeInfo& info) {
  return UpgradeManifest::hasInstallSource(info, AppDistribution::current().updateStrategy);
}

// ---- the check -------------------------------------------------------------------------------

QCoro::Task<std::optional<UpgradeInfo>> UpgradeController::check() {
  // Turns null if the controller is destroyed while the request is under way; members are out of
  // bounds from then on.
  QPointer<UpgradeController> self(this);
  try {
    // Thrown rather than returned, so that a missing client is logged in the handler below like
    // any other failure.
    if (!deps_.api) throw std::runtime_error("no API client");
    const QString version = deps_.version();
    Json body = Json::object();
    body["platform"] = distributionKey().toStdString();
    body["current_version"] = version.toStdString();
    const HttpResponse response = co_await deps_.api->post(QString::fromLatin1(kCheckPath), std::move(body));
    if (!self) co_return std::nullopt;
    // A reply without data, or with null, means no offer and leaves the earlier tvReleases_ as
    // they were.
    const Json* data = response.body.is_object() && response.body.contains("data") ? &response.body["data"] : nullptr;
    if (!data || data->is_null()) co_return std::nullopt;
    UpgradeCheckReply reply = UpgradeManifest::parseCheckReply(*data, version);
    // Stored even when the reply holds no offer, since the TV list does not depend on one.
    tvReleases_ = std::move(reply.tvReleases);
    co_return std::move(reply.offer);
  } catch (...) {
    AppLogger::warn(QStringLiteral("upgrade check failed"), std::current_exception());
  }
  co_return std::nullopt;
}

QCoro::Task<bool> UpgradeController::checkUpdate() {
  QPointer<UpgradeController> self(this);
  // Comes round again only for a forced offer without an install source, after the user asked for
  // a retry; other outcomes return.
  for (;;) {
    std::optional<UpgradeInfo> offer = co_await check();
    // A failed check looks the same as no update here, so the boot goes on without the provider.
    if (!self || !offer) co_return false;
    const bool force = offer->force;
    const bool installable = hasInstallSource(*offer);
    co_await showSheet(*offer);
    // The flag was copied into the coroutine's frame, so a forced offer still stops the boot when
    // the controller is gone.
    if (!self) co_return force;
    if (!force) co_return false;
    // A forced sheet with a way to install never closes; without one the boot must not go on,
    // nor sit on its spinner: it waits in the "update required" state for a retry.
    if (installable || !UiHost::instance().hasNavigator()) co_return true;
    const bool retry = co_await showRequired(*offer);
    if (!self) co_return true;
    if (!retry) co_return true;
  }
}

QCoro::Task<bool> UpgradeController::showRequired(UpgradeInfo info) {
  UiHost& ui = UiHost::instance();
  // With no window to show it in, the answer is "no retry", which checkUpdate takes as a stopped
  // boot.
  if (!ui.hasNavigator()) co_return false;
  QVariantMap properties{{QStringLiteral("info"), offerVariant(info)},
                         {QStringLiteral("siteUrl"), deps_.siteUrl ? deps_.siteUrl() : QString()},
                         {QStringLiteral("upgrade"), QVariant::fromValue<QObject*>(this)}};
  SheetOptions options;
  options.title = TextLookup::text(QStringLiteral("upgrade.title"));
  options.tag = TextLookup::text(QStringLiteral("upgrade.forceTag"));
  options.dismissible = false;
  options.icon = QString(QChar(0xe62a));
  options.scrollable = false;
  const QVariant retry = co_await ui.sheet(QString::fromLatin1(kRequiredUrl), properties, options);
  // A sheet that closes without a value gives an invalid QVariant, which reads as false.
  co_return retry.toBool();
}

QVariantMap UpgradeController::offerVariant(const UpgradeInfo& info) {
  QVariantList changelog;
  for (const ReleaseNoteLine& line : info.changelog)
    changelog.append(QVariantMap{{QStringLiteral("text"), line.text}, {QStringLiteral("highlight"), line.highlight}});
  QStringList pans;
  for (const UpgradeArtifact& a : info.artifacts)
    if (a.type == QLatin1String("pan")) pans.append(a.url);
  // "force" is the provider's wish, "forced" what the sheet enforces. A forced offer with only an
  // artifact this build cannot use gives force true and forced false: the sheet can be closed, and
  // checkUpdate moves on to the required state.
  const bool installable = hasInstallSource(info);
  return {{QStringLiteral("force"), info.force},
          {QStringLiteral("forced"), info.force && installable},
          {QStringLiteral("currentVersion"), info.currentVersion},
          {QStringLiteral("latestVersion"), info.latestVersion},
          {QStringLiteral("changelog"), changelog},
          {QStringLiteral("hasDirect"), UpgradeManifest::firstOfType(info, QStringLiteral("direct")).has_value()},
          {QStringLiteral("pans"), pans},
          {QStringLiteral("officialWeb"), info.officialWeb.value_or(QString())}};
}

QCoro::Task<void> UpgradeController::showSheet(UpgradeInfo info) {
  UiHost& ui = UiHost::instance();
  if (!ui.hasNavigator()) co_return;
  // Ends a download left from an earlier sheet and voids its run before the new offer takes its
  // place.
  reset();
  // pressMain takes the artifact to download from here.
  offer_ = info;
  const QVariantMap variant = offerVariant(info);
  SheetOptions options;
  options.title = TextLookup::text(QStringLiteral("upgrade.title"));
  options.dismissible = !variant.value(QStringLiteral("forced")).toBool();
  options.icon = QString(QChar(0xe62a));
  if (info.force) options.tag = TextLookup::text(QStringLiteral("upgrade.forceTag"));
  options.scrollable = false;
  QVariantMap properties{{QStringLiteral("info"), variant}, {QStringLiteral("upgrade"), QVariant::fromValue<QObject*>(this)}};
  (void)co_await ui.sheet(QString::fromLatin1(kSheetUrl), properties, options);
}

// ---- state ---------------------------------------------------------------------------------

void UpgradeController::reset() {
  // Must come before the flag is cleared below, as only the flag tells that a fetch is running.
  if (downloading_) downloader_->cancel();
  // The cancelled coroutine resumes later, sees that its number is out of date and leaves the
  // state of the new run alone.
  ++downloadRun_;
  downloading_ = false;
  ready_ = false;
  failed_ = false;
  errorKey_.clear();
  emit stateChanged();
  setProgress(0.0);
}

void UpgradeController::fail(const QString& key) {
  // ready_ is left as it is: after a failed start the file can be tried again, and callers for
  // whom the file is lost clear it themselves.
  downloading_ = false;
  failed_ = true;
  errorKey_ = key;
  emit stateChanged();
}

void UpgradeController::setDownloading(bool value) {
  downloading_ = value;
  emit stateChanged();
}

void UpgradeController::setProgress(double value) {
  // qFuzzyCompare is relative and useless next to 0, hence the shift by one: 0.0 to 0.5 compares
  // 1.0 with 1.5 and emits, 0.0 to 0.0 stays silent.
  if (qFuzzyCompare(progress_ + 1.0, value + 1.0)) return;
  progress_ = value;
  emit progressChanged();
}

// ---- download --------------------------------------------------------------------------------

QString UpgradeController::makeDownloadFolder() {
  const QString root = deps_.downloadRoot.isEmpty() ? QDir::tempPath() : deps_.downloadRoot;
  QDir dir(root);
  // A name clash is as good as impossible with 16 random hex digits; the limit ends the loop when
  // the root is missing or not writable, and the empty result tells the caller.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString name = QStringLiteral("VoskVPN-update-") + QString::fromLatin1(crypto::randomBytes(8).toHex());
    // Made here, now, by us, or not at all: a folder that already exists is never reused.
    if (dir.mkdir(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) return dir.filePath(name);
  }
  return {};
}

void UpgradeController::discardDownload() {
  // The file goes first, because rmdir removes only an empty folder.
  if (installerPath_) QFile::remove(*installerPath_);
  if (!downloadFolder_.isEmpty()) QDir().rmdir(downloadFolder_);
  installerPath_.reset();
  // Without the digest and the path openInstaller refuses to start anything, so a discarded file
  // cannot be opened by a late call.
  expectedSha256_.clear();
  downloadFolder_.clear();
}

QCoro::Task<void> UpgradeController::download(UpgradeArtifact artifact) {
  if (downloading_) co_return;
  reset();
  setDownloading(true);
  // Read after reset, which has just raised the number; taken earlier, the run would count as out
  // of date from the start.
  const quint64 run = downloadRun_;
  QPointer<UpgradeController> self(this);

  // Nothing is fetched that could not be started.
  if (!artifact.sha256 || !UpgradeManifest::isSha256(*artifact.sha256)) {
    AppLogger::warn(QStringLiteral("upgrade download refused: the offer names no valid SHA-256 digest"));
    fail(QStringLiteral("upgrade.error.generic"));
    co_return;
  }
  const QUrl url(artifact.url, QUrl::StrictMode);
  if (!InstallerDownload::isAllowedAddress(url, allowLoopbackHttp_)) {
    AppLogger::warn(QStringLiteral("upgrade download refused: not an https address"));
    fail(QStringLiteral("upgrade.error.network"));
    co_return;
  }

  // Waits until the offer has passed both tests, so a refused one does not cost the user the
  // installer already there. From here on the old file is given up.
  discardDownload();
  const QString folder = makeDownloadFolder();
  if (folder.isEmpty()) {
    AppLogger::warn(QStringLiteral("upgrade download: no folder of our own in ") + QDir::tempPath());
    fail(QStringLiteral("upgrade.error.permission"));
    co_return;
  }
  downloadFolder_ = folder;
  const QString path = QDir(folder).filePath(QString::fromLatin1(kInstallerName));
  auto file = std::make_unique<QFile>(path);
  // Startable by us alone: where programs carry no extension, the start needs the owner's
  // execute bit (the folder keeps everyone else out anyway).
  if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
    AppLogger::warn(QStringLiteral("upgrade download: cannot create the file: ") + file->errorString());
    discardDownload();
    fail(QStringLiteral("upgrade.error.permission"));
    co_return;
  }
  // Set only once the file was created by this call, so discardDownload never removes a file that
  // was already there.
  installerPath_ = path;

  std::optional<QString> failure;
  try {
    // Named before the wait: GCC 12 destroys a temporary argument of an awaited call twice.
    InstallerDownload::Progress onProgress = [self, run](qint64 received, qint64 total) {
      // A total of 0 means an unknown size and leaves the bar at 0; 25 of 100 bytes give 0.25. A
      // late chunk of an older run is ignored.
      if (self && self->downloadRun_ == run && total > 0) self->setProgress(double(received) / double(total));
    };
    QCoro::Task<qint64> fetching = downloader_->fetch(url, file.get(), std::move(onProgress));
    (void)co_await std::move(fetching);
    // QFile buffers its writes, so a full disk may show only here; it is then reported like a
    // write error during the fetch.
    if (!file->flush()) throw InstallerDownload::Failure(InstallerDownload::FailureKind::file, file->errorString());
  } catch (const InstallerDownload::Failure& e) {
    AppLogger::warn(QStringLiteral("upgrade download failed: ") + QString::fromUtf8(e.what()));
    // Only noted for now: fail changes members, which must wait for the two tests after the close.
    failure = keyOf(e.kind());
  } catch (...) {
    AppLogger::error(QStringLiteral("upgrade download failed"), std::current_exception());
    failure = QStringLiteral("upgrade.error.generic");
  }
  // Closed before anything else, because Windows does not delete an open file and openInstaller
  // has to read the complete content.
  file->close();
  if (!self) co_return;
  // The shared members may describe a newer run by now, so only the local path is used.
  if (run != downloadRun_) {
    // The sheet was opened anew meanwhile: this download is void.
    QFile::remove(path);
    co_return;
  }
  if (failure) {
    discardDownload();
    fail(*failure);
    co_return;
  }
  // Lower case because digestOf gets its digits from toHex, which writes "ab", never "AB"; an
  // upper-case digest in the offer would otherwise never match.
  expectedSha256_ = artifact.sha256->toLower();
  downloading_ = false;
  // Says that the file is complete, not that it is genuine: the digest is compared in
  // openInstaller at each start.
  ready_ = true;
  emit stateChanged();
  co_await openInstaller(path);
}

QCoro::Task<void> UpgradeController::openInstaller(QString path) {
  QPointer<UpgradeController> self(this);
  if (expectedSha256_.isEmpty() || !installerPath_ || path != *installerPath_) {
    // Only a file this run downloaded and whose digest it knows is ever started.
    AppLogger::warn(QStringLiteral("open file failed: no verified installer at ") + path);
    fail(QStringLiteral("upgrade.error.generic"));
    co_return;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    AppLogger::warn(QStringLiteral("open file failed: cannot read the installer: ") + file.errorString());
    fail(QStringLiteral("upgrade.error.permission"));
    co_return;
  }
  // Checked on the handle that stays open across the start.
  const std::optional<QString> digest = digestOf(file);
  // A file that cannot be read to its end has no digest and is handled like a wrong one.
  if (!digest || *digest != expectedSha256_) {
    file.close();
    AppLogger::warn(QStringLiteral("upgrade: the installer's SHA-256 digest does not match the offer"));
    discardDownload();
    // Makes the next press of the main button download again, as the file is gone; the signal for
    // it comes from fail.
    ready_ = false;
    fail(QStringLiteral("upgrade.error.sha256Mismatch"));
    co_return;
  }
  const InstallerLauncher::Result opened = deps_.launcher->open(path);
  file.close();
  // The file and ready_ stay, so another press repeats the digest test and the start without a new
  // download.
  if (!opened.ok) {
    AppLogger::warn(QStringLiteral("open file failed: ") + opened.type + QLatin1Char(' ') + opened.message);
    fail(QStringLiteral("upgrade.error.openFailed"));
    co_return;
  }
  // Reached only when the launcher reported success, since quitting after a failed start would
  // leave the user with neither program nor installer.
  AppLogger::info(QStringLiteral("upgrade installer started; quitting"));
  AppQuit::Options options;
  options.reason = QStringLiteral("update installer started");
  options.disconnectLimitMs = kDisconnectLimitMs;
  options.delayMs = kQuitDelayMs;
  co_await AppQuit::quitApplication(std::move(options));
}

QCoro::Task<void> UpgradeController::reopenInstaller() {
  try {
    // The fallback path is never started: with installerPath_ empty openInstaller refuses it, and
    // it serves only to name a place in the log.
    const QString path = installerPath_.value_or(QDir(QDir::tempPath()).filePath(QString::fromLatin1(kInstallerName)));
    co_await openInstaller(path);
  } catch (...) {
    AppLogger::warn(QStringLiteral("open file failed"), std::current_exception());
  }
}

void UpgradeController::pressMain() {
  if (downloading_) return;
  // Comes before the download branch, so a complete file is started again instead of fetched
  // twice.
  if (ready_) {
    detachTask(reopenInstaller(), QStringLiteral("upgrade install"));
    return;
  }
  if (!offer_) return;
  // An offer without a "direct" artifact makes the press do nothing; "pan" addresses reach the
  // sheet through offerVariant instead.
  if (auto direct = UpgradeManifest::firstOfType(*offer_, QStringLiteral("direct")))
    detachTask(download(*direct), QStringLiteral("upgrade download"));
}

void UpgradeController::openLink(const QString& url) { ExternalUrl::open(url); }

}  // namespace vosk
