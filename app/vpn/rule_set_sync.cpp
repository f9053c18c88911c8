/*
 * Moves .srs files along in stages: bundled assets seed the staging folder, refresh replaces
 * staged files whose hash differs from the manifest's, and promoteStaged copies the ones that
 * differ into the base folder. Downloads go through the API first and turn to the configured
 * addresses only when that pass throws. A record per tag in local storage holds a tag back for a
 * while after a failure. File writes go to a .tmp name beside the target and are then moved over
 * it, so a failed write leaves the previous file in place.
 */
#include "app/vpn/rule_set_sync.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/app_paths.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/clock.h"
#include "app/foundation/crypto.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/state_error.h"
#include "app/service/transport/http_client.h"
#include "app/vpn/config_bundle_source.h"
#include "app/vpn/core_paths.h"
#include "app/vpn/plain_get.h"
#include "app/vpn/rule_set_api.h"
#include "runner/platform/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <filesystem>
#include <system_error>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace vosk {

namespace {
const QString kSuffix = QStringLiteral(".srs");
const QString kTmpSuffix = QStringLiteral(".srs.tmp");

// One record per tag, so a failing rule set does not hold back the others.
QString attemptKey(const QString& tag) { return QStringLiteral("rule_set.last_attempt.") + tag; }

QString sha256Hex(const QByteArray& bytes) { return QString::fromLatin1(crypto::sha256(bytes).toHex()); }

// A non-object, a missing key and a value of another type all read as an empty string, which
// callers treat as absent; asking the library for a string directly would throw.
QString text(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Tags become file names; one that could name another folder is refused.
bool acceptTag(const QString& tag) {
  // Both download paths ask this before they join a tag into a path, so a new caller that builds a
  // path from a tag must do the same.
  if (CorePaths::isPlainName(tag)) return true;
  AppLogger::warn(QStringLiteral("rule_set: refusing tag \"%1\": not a plain file name").arg(tag));
  return false;
}

// Writes bytes to the temporary file next to a target, handed to the file system.
void writeTemporary(const QString& tmp, const QByteArray& bytes) {
  // The file closes when this function returns, before the callers move it; Windows generally
  // refuses to rename a file that is still open.
  QFile file(tmp);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(tmp, file.errorString()).toStdString());
  // A short write counts as a failure, so the move that follows never puts a truncated file in
  // place. The flush empties Qt's buffer but does not wait for the disk.
  if (file.write(bytes) != bytes.size() || !file.flush())
    throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(tmp, file.errorString()).toStdString());
}

// Writes bytes aside, flushed to disk, and moves them over the target in one step.
void writeAtomically(const QString& tmp, const QString& target, const QByteArray& bytes) {
  writeTemporary(tmp, bytes);
  std::uint32_t error = 0;
  if (!platform::ReplaceFileDurably(QFileInfo(tmp).filesystemFilePath(), QFileInfo(target).filesystemFilePath(), error))
    throw std::runtime_error(QStringLiteral("cannot move %1 into place (error %2)").arg(tmp).arg(error).toStdString());
}

// Writes bytes aside and moves them over the target in one step, without waiting for the disk:
// for files that can be made again from the bundled copies (see seedDamaged).
void writeAside(const QString& tmp, const QString& target, const QByteArray& bytes) {
  writeTemporary(tmp, bytes);
  std::error_code error;
  std::filesystem::rename(QFileInfo(tmp).filesystemFilePath(), QFileInfo(target).filesystemFilePath(), error);
  if (error)
    throw std::runtime_error(
        QStringLiteral("cannot move %1 into place: %2").arg(tmp, QString::fromStdString(error.message())).toStdString());
}

// What a seed written without waiting for the disk can be after a crash: empty, cut short, or
// the right length of zeros. A file that is none of these is a whole seed or a verified download.
bool seedDamaged(const QByteArray& staged, const QByteArray& asset) {
  // Take an asset of 100 bytes. A staged file with its first 40 bytes is a prefix and shorter, so
  // damaged; all 100 bytes are a prefix but not shorter, so intact; 100 zeros are no prefix but
  // hold 100 zero bytes out of 100, so damaged. Other content is taken for a download and kept. An
  // empty file counts as a prefix, so it is damaged too.
  if (staged.size() > asset.size()) return false;
  if (asset.startsWith(staged)) return staged.size() < asset.size();
  return staged.count('\0') == staged.size();
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
  return file.readAll();
}

// mkpath also succeeds for a folder that already exists, so this can be called on each resolve.
QString ensureFolder(const QString& path) {
  if (!QDir().mkpath(path)) throw std::runtime_error(QStringLiteral("cannot create %1").arg(path).toStdString());
  return path;
}
}  // namespace

// The HTTP client is a child of this object and is deleted with it. The storage, API and bundle
// are borrowed, and the storage must also outlive the writes that recordAttempt leaves running.
RuleSetSync::RuleSetSync(LocalStorage& storage, RuleSetApi* api, ConfigBundleSource* bundle, QObject* parent)
    : QObject(parent), storage_(storage), api_(api), bundle_(bundle), http_(new HttpClient(this)) {}
RuleSetSync::~RuleSetSync() = default;

QString RuleSetSync::baseFolder() {
  if (baseFolder_) {
    // A cached folder that was deleted meanwhile is made again. If that fails, the cache is
    // dropped and the path is resolved afresh below. setBaseFolder clears both caches, because the
    // staging folder normally lies inside the base folder.
    if (QDir(*baseFolder_).exists() || QDir().mkpath(*baseFolder_)) return *baseFolder_;
    baseFolder_.reset();
  }
  const QString base = baseOverride_.isEmpty() ? AppPaths::supportDir() : baseOverride_;
  if (base.isEmpty()) throw std::runtime_error("no application support folder");
  baseFolder_ = ensureFolder(base);
  return *baseFolder_;
}

QString RuleSetSync::stagingFolder() {
  if (stagingFolder_) {
    if (QDir(*stagingFolder_).exists() || QDir().mkpath(*stagingFolder_)) return *stagingFolder_;
    stagingFolder_.reset();
  }
  const QString staging = baseFolder() + QStringLiteral("/rule_sets");
  if (QDir().mkpath(staging)) {
    stagingFolder_ = staging;
    return staging;
  }
  AppLogger::warn(QStringLiteral("rule_set: staging dir unwritable, using support dir: cannot create %1").arg(staging));
  // This path differs from the one just tried only when a base folder was set; if it cannot be
  // created either, ensureFolder throws.
  stagingFolder_ = ensureFolder(AppPaths::supportDir() + QStringLiteral("/rule_sets"));
  return *stagingFolder_;
}

QString RuleSetSync::fileSha256(const QString& path) { return sha256Hex(readFile(path)); }

bool RuleSetSync::throttled(const QString& tag) const {
  const QString stored = storage_.readString(attemptKey(tag));
  if (stored.isEmpty()) return false;
  // With exceptions turned off, broken JSON gives a discarded value, which fails the object test
  // below. A malformed record therefore never blocks a tag.
  const auto value = nlohmann::json::parse(stored.toStdString(), nullptr, false);
  if (!value.is_object() || !value.contains("ts") || !value["ts"].is_number() || !value.contains("ok") ||
      !value["ok"].is_boolean())
    return false;
  if (value["ok"].get<bool>()) return false;
  // Only a failure younger than 1,800,000 ms (30 * 60 * 1000) holds a tag back. One from ten
  // minutes ago gives 600,000, which is less, so the tag waits; at exactly 1,800,000 it may be
  // tried again.
  return Clock::instance().nowMs() - value["ts"].get<qint64>() < kThrottleMs;
}

void RuleSetSync::recordAttempt(const QString& tag, bool ok) {
  const nlohmann::json record{{"ts", Clock::instance().nowMs()}, {"ok", ok}};
  // The lambda captures nothing and takes the key and value by copy, so the coroutine frame owns
  // what it needs after this method returns. Errors are swallowed because a lost record only
  // affects when throttled lets the tag be tried next.
  auto write = [](LocalStorage* storage, QString key, QString value) -> QCoro::Task<void> {
    try {
      co_await storage->write(key, value);
    } catch (...) {
    }
  };
  // A QCoro task starts at once and is not cancelled when its handle is destroyed, so the write
  // goes on by itself. Callers cannot rely on the record being stored when this returns.
  QCoro::Task<void> detached = write(&storage_, attemptKey(tag), QString::fromStdString(record.dump()));
  Q_UNUSED(detached);
}

QStringList RuleSetSync::assetNames() const {
  // The default folder is a Qt resource path, which QDir lists like a folder on disk. A missing
  // folder gives an empty list, so seeding then writes nothing.
  QDir dir(assetFolder_);
  if (!dir.exists()) {
    AppLogger::warn(QStringLiteral("rule_set: failed to read AssetManifest"));
    return {};
  }
  return dir.entryList({QStringLiteral("*.srs")}, QDir::Files, QDir::Name);
}

QCoro::Task<void> RuleSetSync::seedFromAssetsSafe() {
  try {
    // What reaches this handler is mainly a folder that cannot be created; a failure on a single
    // asset is already logged and skipped inside seedFromAssets.
    co_await seedFromAssets();
  } catch (const std::exception& e) {
    AppLogger::error(QStringLiteral("rule_set: seeding failed (non-fatal)"), e);
  }
}

QCoro::Task<void> RuleSetSync::seedFromAssets() {
  const QString staging = stagingFolder();
  const QDir dir(staging);
  for (const QString& name : dir.entryList(QDir::Files)) {
    // These are left by a run that ended between writing and moving. Nothing resumes them, so they
    // are removed before new seeds are written.
    if (!name.endsWith(kTmpSuffix)) continue;
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.remove()) AppLogger::warn(QStringLiteral("rule_set: failed to clean tmp %1: %2").arg(path, file.errorString()));
  }
  int written = 0;
  for (const QString& name : assetNames()) {
    const QString target = dir.filePath(name);
    try {
      const QString assetPath = assetFolder_ + QLatin1Char('/') + name;
      // A staged file is never overwritten, except a seed a crash left damaged: the seeds are
      // written without waiting for the disk (the boot waits for them), so they are made again.
      // A file larger than its seed is a download: nothing to read on the boot's path.
      const QFileInfo staged(target);
      if (staged.exists() && staged.size() > QFileInfo(assetPath).size()) continue;
      const QByteArray asset = readFile(assetPath);
      if (staged.exists()) {
        // A file no larger than its asset can still be a download, so the content decides and not
        // the size.
        if (!seedDamaged(readFile(target), asset)) continue;
        AppLogger::warn(QStringLiteral("rule_set: seed %1 was damaged, writing it again").arg(name));
      }
      // For cn.srs this gives cn.srs.tmp, which ends in the suffix cleaned above, so an
      // interrupted seed is tidied at the next seeding.
      writeAside(target + QStringLiteral(".tmp"), target, asset);
      ++written;
    } catch (const std::exception& e) {
      AppLogger::warn(QStringLiteral("rule_set: failed to seed %1").arg(name), e);
    }
  }
  AppLogger::info(QStringLiteral("rule_set seeded: %1 (staging=%2)").arg(written).arg(staging));
  co_return;
}

QList<RuleSetEntry> RuleSetSync::parseEntries(const nlohmann::json& value) {
  nlohmann::json list = value;
  // The value may be an array or a string holding one. The text
  // [{"tag":"a","url":"u","sha256":"AB"},{"tag":"b"}] gives one entry, a with u and ab; the second
  // is dropped because it has no url.
  if (value.is_string()) {
    list = nlohmann::json::parse(value.get<std::string>(), nullptr, false);
  }
  QList<RuleSetEntry> entries;
  if (!list.is_array()) return entries;
  for (const auto& element : list) {
    if (!element.is_object()) continue;
    // The hash is lowered because it is compared as text with the lower-case output of sha256Hex.
    // An empty one is kept and means that syncEntry has no hash to check.
    RuleSetEntry entry{text(element, "tag"), text(element, "url"), text(element, "sha256").toLower()};
    if (entry.tag.isEmpty() || entry.url.isEmpty()) continue;
    entries.append(entry);
  }
  return entries;
}

QList<RuleSetEntry> RuleSetSync::configuredSets() const {
  if (!bundle_) return {};
  return parseEntries(bundle_->item(QStringLiteral("app.rule_sets")));
}

QCoro::Task<void> RuleSetSync::refresh(QList<RuleSetEntry> configured) {
  // This object may be destroyed while a call is awaited, so the pointer is tested after the
  // awaits before members are used again.
  QPointer<RuleSetSync> self(this);
  bool failed = false;
  try {
    const nlohmann::json manifest = co_await api_->manifest();
    if (!self) co_return;
    // An empty list, which is also what manifest() gives for a reply without one, ends the refresh
    // with neither a fallback nor a new update time.
    if (manifest.empty()) co_return;
    const QString staging = stagingFolder();
    bool complete = true;
    for (const auto& item : manifest) {
      const QString tag = text(item, "tag");
      const QString sha = text(item, "sha256").toLower();
      if (tag.isEmpty() || sha.isEmpty() || !acceptTag(tag)) continue;
      // The throttle is asked before the staged file is hashed. A tag that is held back makes the
      // pass incomplete, whereas an entry without a tag or hash, or with a refused tag, does not.
      if (throttled(tag)) {
        complete = false;
        continue;
      }
      const QString staged = staging + QLatin1Char('/') + tag + kSuffix;
      if (QFileInfo::exists(staged) && fileSha256(staged) == sha) {
        recordAttempt(tag, true);
        continue;
      }
      // A failed download comes back as false and not as an exception, so it does not start the
      // fallback; the remaining tags are still tried.
      const bool ok = co_await downloadViaApi(tag, sha, staging);
      if (!self) co_return;
      if (!ok) complete = false;
    }
    if (complete) co_await storage_.write(QStringLiteral("rule_set.last_updated"), Clock::instance().nowMs());
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("rule_set: API manifest failed, trying legacy"), e);
    // A coroutine cannot await inside a catch handler, so the flag carries the failure to the
    // fallback below.
    failed = true;
  }
  if (failed && self && !configured.isEmpty()) co_await syncConfigured(configured);
}

QCoro::Task<bool> RuleSetSync::downloadViaApi(QString tag, QString expected, QString staging) {
  const QString tmp = staging + QLatin1Char('/') + tag + kTmpSuffix;
  const QString target = staging + QLatin1Char('/') + tag + kSuffix;
  try {
    const QByteArray bytes = co_await api_->download(tag);
    // More than 16 bytes are required: 16 are refused and 17 pass. This only screens out stubs;
    // the hash below decides. It is mandatory on this path, as refresh skips entries without one.
    if (!hasContent(bytes)) throw std::runtime_error("downloaded file is not a valid .srs");
    const QString got = sha256Hex(bytes);
    if (got != expected) {
      AppLogger::warn(QStringLiteral("rule_set: sha256 mismatch for %1 (got=%2 expected=%3)").arg(tag, got, expected));
      QFile::remove(tmp);
      recordAttempt(tag, false);
      co_return false;
    }
    // Verified before anything is written: the staged name only ever holds a whole, checked file.
    writeAtomically(tmp, target, bytes);
    recordAttempt(tag, true);
    AppLogger::info(QStringLiteral("rule_set: staged %1 (%2B) via API").arg(tag).arg(bytes.size()));
    co_return true;
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("rule_set: API download failed for %1").arg(tag), e);
  }
  // Shared end of the failures caught above. Removing a temporary file that was never written does
  // no harm, and the record starts the throttle.
  QFile::remove(tmp);
  recordAttempt(tag, false);
  co_return false;
}

QCoro::Task<void> RuleSetSync::syncConfigured(QList<RuleSetEntry> entries) {
  if (entries.isEmpty()) co_return;
  const QString staging = stagingFolder();
  std::vector<QCoro::Task<void>> running;
  // Each task runs up to its first suspension as soon as it is created, so the downloads overlap.
  // The loop below waits for all of them, and each task holds its own copy of the entry.
  for (const RuleSetEntry& entry : entries) running.push_back(syncEntry(entry, staging));
  for (auto& task : running) co_await std::move(task);
}

bool RuleSetSync::urlAllowed(const QString& text) const {
  const QUrl url(text);
  if (url.scheme() == QLatin1String("https") && !url.host().isEmpty()) return true;
  if (url.scheme() != QLatin1String("http") || !BuildSettings::boolean(QString::fromLatin1(kAllowLoopbackHttpSetting)))
    return false;
  // QUrl gives an IPv6 host without its brackets, hence the bare ::1. The whole host is compared,
  // so a longer name that merely begins with localhost is refused.
  const QString host = url.host();
  return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

QCoro::Task<void> RuleSetSync::syncEntry(RuleSetEntry entry, QString staging) {
  const QString tag = entry.tag;
  if (!acceptTag(tag) || throttled(tag)) co_return;
  const QString tmp = staging + QLatin1Char('/') + tag + kTmpSuffix;
  const QString target = staging + QLatin1Char('/') + tag + kSuffix;
  try {
    // A matching file saves the download. An entry without a hash cannot be matched this way and
    // is fetched on each call that is not throttled.
    if (!entry.sha256.isEmpty() && QFileInfo::exists(target) && fileSha256(target) == entry.sha256) {
      recordAttempt(tag, true);
      co_return;
    }
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("rule_set: update failed for %1").arg(tag), e);
    recordAttempt(tag, false);
    co_return;
  }
  QPointer<RuleSetSync> self(this);
  try {
    // Thrown inside the try, so a refused address is logged and throttled like any failed
    // download.
    if (!urlAllowed(entry.url)) throw std::runtime_error("refusing a rule-set address that is not https");
    const HttpRequest request = plainGet(entry.url, HttpTimeouts{15'000, 15'000, 60'000});
    const HttpResponse response = co_await http_->send(request);
    if (!self) co_return;
    const QByteArray body = response.raw;
    if (body.isEmpty()) throw std::runtime_error("empty rule-set payload");
    if (!hasContent(body)) throw std::runtime_error("downloaded file is not a valid .srs");
    const QString got = sha256Hex(body);
    // Without a configured hash only the size check above stands between the reply and the staged
    // file.
    if (!entry.sha256.isEmpty() && got != entry.sha256) {
      AppLogger::warn(QStringLiteral("rule_set: sha256 mismatch for %1 (got=%2 expected=%3)").arg(tag, got, entry.sha256));
      QFile::remove(tmp);
      recordAttempt(tag, false);
      co_return;
    }
    writeAtomically(tmp, target, body);
    recordAttempt(tag, true);
    AppLogger::info(QStringLiteral("rule_set: staged %1 (%2B)").arg(tag).arg(body.size()));
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("rule_set: update failed for %1").arg(tag), e);
    QFile::remove(tmp);
    // The temporary path belongs to the coroutine frame and can be used even when this object is
    // gone, but the record needs its storage.
    if (self) recordAttempt(tag, false);
  }
}

QCoro::Task<void> RuleSetSync::promoteStaged() {
  const QString staging = stagingFolder();
  const QString base = baseFolder();
  const QDir dir(staging);
  if (!dir.exists()) {
    AppLogger::warn(QStringLiteral("rule_set: staging listing failed (non-fatal)"), QStringLiteral("no folder %1").arg(staging));
    co_return;
  }
  QStringList copied;
  // The filter leaves out names ending in .srs.tmp. Files are only added or replaced here: a base
  // file with no staged counterpart stays.
  for (const QString& name : dir.entryList({QStringLiteral("*.srs")}, QDir::Files, QDir::Name)) {
    try {
      const QString from = dir.filePath(name);
      const QString to = base + QLatin1Char('/') + name;
      // The bytes are read once, so what is compared is exactly what gets copied. Equal content is
      // skipped, which leaves the file the core reads untouched.
      const QByteArray bytes = readFile(from);
      if (QFileInfo::exists(to) && fileSha256(to) == sha256Hex(bytes)) continue;
      writeAtomically(to + QStringLiteral(".tmp"), to, bytes);
      copied << name;
    } catch (const std::exception& e) {
      AppLogger::warn(QStringLiteral("rule_set: sync failed for %1").arg(name), e);
    }
  }
  if (!copied.isEmpty()) AppLogger::info(QStringLiteral("rule_set synced: %1").arg(copied.join(QLatin1Char(','))));
}

}  // namespace vosk
