/*
 * Keeps named secrets encrypted in the preferences file: a keyed hash of the name forms the entry
 * key, and the value is sealed with AES-256-GCM. Reads, writes, removals and the full wipe go
 * through enqueue(), which chains each behind the last one on Impl::tail. When its turn comes,
 * runStep() opens the file, loads the keys and migrates old values if the store is not ready, then
 * runs the operation's body. Time limits answer the caller early, but the next step waits until
 * the work has really ended, so two bodies do not touch the shared Impl at once.
 */
#include "app/foundation/sealed_store.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/app_paths.h"
#include "app/foundation/async_result.h"
#include "app/foundation/clock.h"
#include "app/foundation/crypto.h"
#include "app/foundation/owner_only_file.h"
#include "app/foundation/storage_reset.h"
#include "app/foundation/storage_unavailable_exception.h"
#include "app/foundation/timeout_exception.h"
#include "app/foundation/with_timeout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <functional>

namespace vosk {
namespace {

const QString kEntryPrefix = QStringLiteral("vs1.");
const QString kValuePrefix = QStringLiteral("vs1:");
constexpr int kMinSealedBytes = crypto::kGcmNonceSize + crypto::kGcmTagSize;  // 28: empty plaintext

// Set when an operation's limit has passed: the body stops at its next check instead of
// changing anything further.
struct CancelFlag {
  bool cancelled = false;
};
using Cancel = std::shared_ptr<CancelFlag>;

// Thrown inside a body that noticed its cancellation; its caller has already been failed.
struct Cancelled : std::runtime_error {
  Cancelled() : std::runtime_error("cancelled after its time limit") {}
};

void checkCancel(const Cancel& cancel) {
  if (cancel && cancel->cancelled) throw Cancelled();
}

QString describe(const std::exception_ptr& e) { return AppLogger::describe(e); }

}  // namespace

// Held by shared pointer: each queued step keeps its own reference, so the state and keys outlive
// the SealedStore until the last step ends, and the destructor then wipes the keys.
struct SealedStore::Impl {
  SealedStoreOptions options;
  std::unique_ptr<PreferencesStore> prefs;
  QByteArray aesKey;
  QByteArray hmacKey;
  bool ready = false;
  AsyncResult<void> tail;  // completes when the last queued step has really ended

  Impl() { tail.set(); }
  ~Impl() {
    crypto::wipe(aesKey);
    crypto::wipe(hmacKey);
  }

  QString folder() const { return options.folder.isEmpty() ? AppPaths::supportDir() : options.folder; }
  bool keysLoaded() const { return aesKey.size() == 32 && hmacKey.size() == 32; }
  void forgetKeys() {
    crypto::wipe(aesKey);
    crypto::wipe(hmacKey);
    aesKey.clear();
    hmacKey.clear();
  }
};

namespace {

using ImplPtr = std::shared_ptr<SealedStore::Impl>;

QString entryKey(const SealedStore::Impl& impl, const QString& name) {
  return kEntryPrefix +
         QString::fromLatin1(crypto::base64UrlEncode(crypto::hmacSha256(impl.hmacKey, name.toUtf8()), false));
}

// Each call draws a new nonce, as GCM must not use one twice under a key, so equal values look
// different in the file. The name is authenticated with the value, which ties the text to its
// entry. A 5-byte value becomes 12 + 5 + 16 = 33 bytes, or 44 base64 characters after the prefix.
QString seal(const SealedStore::Impl& impl, const QString& name, const QString& value) {
  const QByteArray nonce = crypto::randomBytes(crypto::kGcmNonceSize);
  QByteArray plain = value.toUtf8();
  const QByteArray box = crypto::aes256GcmSeal(impl.aesKey, nonce, plain, name.toUtf8());
  crypto::wipe(plain);
  return kValuePrefix + QString::fromLatin1(crypto::base64Encode(nonce + box));
}

// Failures end as none with a warning that names the entry and the reason, while text without the
// prefix gives none silently.
std::optional<QString> open(const SealedStore::Impl& impl, const QString& name, const QString& stored) {
  if (!stored.startsWith(kValuePrefix)) return std::nullopt;
  try {
    const auto raw = crypto::base64Decode(QStringView(stored).mid(kValuePrefix.size()).toLatin1());
    if (!raw) throw std::runtime_error("value is not valid base64");
    if (raw->size() < kMinSealedBytes)
      throw std::runtime_error(QStringLiteral("sealed value too short (%1 bytes)").arg(raw->size()).toStdString());
    const QByteArrayView all(*raw);
    auto plain = crypto::aes256GcmOpen(impl.aesKey, all.first(crypto::kGcmNonceSize),
                                       all.sliced(crypto::kGcmNonceSize), name.toUtf8());
    if (!plain) throw std::runtime_error("authentication failed (wrong key, damaged value or another name)");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The QString type forces the conversion here, since decode() returns a lazy object that would
    // otherwise read the bytes after the wipe. Stateless makes a cut-off sequence at the end an
    // error instead of waiting for more input, and hasError() is meaningful only after the
    // conversion.
    const QString text = decoder.decode(*plain);
    crypto::wipe(*plain);
    if (decoder.hasError()) throw std::runtime_error("value is not valid UTF-8");
    return text;
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("vsec: decrypt failed for %1: %2").arg(name, QString::fromUtf8(e.what())));
    return std::nullopt;
  }
}

// The migration marker and the attempt counter share the prefix but are not secrets. Counting them
// as entries would report orphans in an empty store, and wiping them would start the migration
// again.
bool isSealedEntryKey(const QString& key) {
  return key.startsWith(kEntryPrefix) && key != SealedStore::migratedKey() && key != SealedStore::migrAttemptsKey();
}

int countSealedEntries(const PreferencesStore& prefs) {
  int n = 0;
  for (const QString& key : prefs.keys()) n += isSealedEntryKey(key) ? 1 : 0;
  return n;
}

QCoro::Task<void> wipeEntriesChecked(PreferencesStore& prefs, Cancel cancel) {
  // A copy of the list, because remove() changes the object being listed. Each entry is a separate
  // write, so a cancelled wipe leaves the remaining entries in place.
  const QStringList keys = prefs.keys();
  for (const QString& key : keys) {
    if (!isSealedEntryKey(key)) continue;
    checkCancel(cancel);
    co_await prefs.remove(key);
  }
}

QCoro::Task<void> loadKeys(ImplPtr impl) {
  if (impl->keysLoaded()) co_return;
  const QString folder = impl->folder();
  if (folder.isEmpty()) throw StoreFileException("no application support folder for the key file");
  if (!QDir().mkpath(folder)) throw StoreFileException(QStringLiteral("cannot create %1").arg(folder).toStdString());
  const QString path = SealedStore::keyFilePath(folder);

  if (QFileInfo::exists(path)) {
    QFile file(path);
    QByteArray bytes;
    bool readOk = file.open(QIODevice::ReadOnly);
    if (readOk) {
      // Asking for one byte more than a valid file holds exposes a file that is too long;
      // otherwise its start would pass the size check.
      bytes = file.read(SealedStore::kKeyFileSize + 1);
      readOk = file.error() == QFileDevice::NoError;
      file.close();
    }
    if (readOk && bytes.size() == SealedStore::kKeyFileSize) {
      impl->aesKey = bytes.left(32);
      impl->hmacKey = bytes.mid(32);
      crypto::wipe(bytes);
      co_return;
    }
    crypto::wipe(bytes);
    AppLogger::error(QStringLiteral("vsec: key file invalid, regenerating (entries dropped)"));
    // The bad file goes first. If the process dies during the wipe, the next start finds no key
    // file but leftover entries, and finishes the job in the branch below.
    QFile::remove(path);
    co_await SealedStore::wipeEntries(*impl->prefs);
  } else if (const int orphans = countSealedEntries(*impl->prefs); orphans > 0) {
    // Entry keys are derived from the HMAC key, so entries sealed under a lost key file can never
    // be found again, let alone opened: remove them instead of leaving them behind for good.
    AppLogger::warn(QStringLiteral("vsec: key file missing, dropping %1 orphaned entries").arg(orphans));
    co_await SealedStore::wipeEntries(*impl->prefs);
  }

  QByteArray fresh = crypto::randomBytes(SealedStore::kKeyFileSize);
  const QString error = OwnerOnlyFile::write(path, fresh);
  if (!error.isEmpty()) {
    crypto::wipe(fresh);
    throw StoreFileException(QStringLiteral("cannot write %1: %2").arg(path, error).toStdString());
  }
  // Set only after the file was written, so nothing is sealed under a key that would be gone at
  // the next start.
  impl->aesKey = fresh.left(32);
  impl->hmacKey = fresh.mid(32);
  crypto::wipe(fresh);
}

QCoro::Task<void> migrateLegacy(ImplPtr impl, Cancel cancel) {
  PreferencesStore& prefs = *impl->prefs;
  if (prefs.getBool(SealedStore::migratedKey()).value_or(false)) co_return;

  if (impl->options.freshInstall) {
    co_await prefs.setBool(SealedStore::migratedKey(), true);
    AppLogger::info(QStringLiteral("vsec: fresh install, legacy migration skipped"));
    co_return;
  }

  const qint64 attempts = prefs.getInt(SealedStore::migrAttemptsKey()).value_or(0);
  // With two starts that die, the counter goes to 1, then 2; the third computes 3 and gives up
  // without touching the legacy store. A repeated initialisation within one process uses up an
  // attempt as well.
  const qint64 attempt = attempts + 1;
  if (attempt > 2) {
    co_await prefs.setBool(SealedStore::migratedKey(), true);
    co_await prefs.remove(SealedStore::migrAttemptsKey());
    AppLogger::error(QStringLiteral("vsec: migration abandoned, legacy backend killed %1 boots").arg(attempts));
    co_return;
  }
  // Count the attempt on disk before touching the legacy store: a start that dies inside it has
  // still used up its attempt.
  co_await prefs.setInt(SealedStore::migrAttemptsKey(), attempt);
  checkCancel(cancel);

  std::shared_ptr<LegacySecureStore> legacy = impl->options.legacy;
  bool clean = true;
  QStringList imported;
  for (const QString& name : impl->options.secretNames) {
    const QString key = entryKey(*impl, name);
    if (prefs.contains(key)) continue;  // a newer value is never overwritten
    try {
      std::optional<QString> value;
      if (legacy)
        value = co_await withTimeout(legacy->read(name), SealedStore::kLegacyTimeoutMs,
                                     QStringLiteral("legacy read"));
      checkCancel(cancel);
      if (!value || value->isEmpty()) continue;
      co_await prefs.setString(key, seal(*impl, name, *value));
      imported << name;
    } catch (const Cancelled&) {
      // Must get past the catch-all below, which would take the cancellation for a failed read and
      // go on to the next name. A legacy read that times out does land there and costs only that
      // name.
      throw;
    } catch (...) {
      AppLogger::warn(
          QStringLiteral("vsec: migrate read failed for %1: %2").arg(name, describe(std::current_exception())));
      clean = false;
    }
    checkCancel(cancel);
  }

  if (!clean && attempt < 2) co_return;  // the next start tries once more

  // Marker before counter: a crash in between leaves a finished migration with a stale counter,
  // not a new round of attempts.
  co_await prefs.setBool(SealedStore::migratedKey(), true);
  co_await prefs.remove(SealedStore::migrAttemptsKey());
  AppLogger::info(QStringLiteral("vsec: migration done (imported=%1 ok=%2 attempts=%3)")
                      .arg(imported.join(QLatin1Char(',')), clean ? QStringLiteral("true") : QStringLiteral("false"))
                      .arg(attempt));
  // The old copies are removed only after a run without failures that imported something; by then
  // the new entries and the marker have been written.
  if (!clean || imported.isEmpty() || !legacy) co_return;
  for (const QString& name : impl->options.secretNames) {
    try {
      co_await withTimeout(legacy->remove(name), SealedStore::kLegacyTimeoutMs, QStringLiteral("legacy delete"));
    } catch (...) {
      // Each further removal could cost the full time limit, so the first failure ends the
      // clean-up. What remains is not tried again, as the marker is set.
      break;
    }
  }
}

// The order matters: loadKeys() may have to drop entries from the open file, and the migration
// seals with the keys. ready is left for runStep() to set. The last check turns a run that overran
// its limit into Cancelled, so its operation does not start.
QCoro::Task<void> initialize(ImplPtr impl, Cancel cancel) {
  impl->ready = false;
  impl->prefs.reset();  // an earlier instance finishes its pending writes here
  std::unique_ptr<PreferencesStore> prefs = co_await PreferencesStore::open(impl->folder());
  checkCancel(cancel);
  impl->prefs = std::move(prefs);
  co_await loadKeys(impl);
  checkCancel(cancel);
  co_await migrateLegacy(impl, cancel);
  checkCancel(cancel);
}

// Awaits work until it has really ended and returns its result. When limitMs passes first, the
// cancellation flag is set and onTimeout receives the TimeoutException, so the caller can be
// answered at once while the work winds down.
template <typename W>
QCoro::Task<W> untilEnded(QCoro::Task<W> work, qint64 limitMs, QString what, Cancel cancel,
                          std::function<void(std::exception_ptr)> onTimeout) {
  AsyncResult<W> ended;
  TimerHandle timer = Clock::instance().schedule(limitMs, nullptr, [ended, cancel, onTimeout, what, limitMs] {
    if (ended.isDone()) return;
    cancel->cancelled = true;
    onTimeout(std::make_exception_ptr(TimeoutException(what, limitMs)));
  });
  {
    // Dropping the task handle does not stop the coroutine: it runs on by itself and reports
    // through ended.
    QCoro::Task<void> forwarder = detail::forwardInto<W>(std::move(work), ended);
  }
  try {
    if constexpr (std::is_void_v<W>) {
      co_await ended;
      timer.cancel();
    } else {
      W value = co_await ended;
      timer.cancel();
      co_return value;
    }
  } catch (...) {
    timer.cancel();
    throw;
  }
}

template <typename T>
using Body = std::function<QCoro::Task<T>(ImplPtr, Cancel)>;
using Cleanup = std::function<QCoro::Task<void>(ImplPtr)>;

// One queued step: initialisation when needed, then the body. outcome answers the caller, at the
// latest when a limit passes; this coroutine itself ends only when the work has really ended.
template <typename T>
QCoro::Task<void> runStep(ImplPtr impl, QString op, Body<T> body, AsyncResult<T> outcome, Cleanup cleanup) {
  auto failCaller = [outcome, op](std::exception_ptr e) mutable {
    outcome.fail(StorageUnavailableException::wrap(op, e));
  };
  bool failed = false;
  try {
    if (!impl->ready) {
      // Initialisation and body have separate flags and limits, so a slow start takes nothing from
      // the body's time.
      Cancel cancel = std::make_shared<CancelFlag>();
      co_await untilEnded<void>(initialize(impl, cancel), SealedStore::kInitTimeoutMs,
                                QStringLiteral("secure store initialisation"), cancel, failCaller);
      // Stays false after a failure, so the next operation initialises again from the start.
      impl->ready = true;
    }
    Cancel cancel = std::make_shared<CancelFlag>();
    if constexpr (std::is_void_v<T>) {
      co_await untilEnded<void>(body(impl, cancel), SealedStore::kBodyTimeoutMs, op, cancel, failCaller);
      // The body may have finished after its limit, when the caller has already been told of a
      // timeout; the late result is dropped, though a write it made stays on disk.
      if (cancel->cancelled) failed = true;
      else outcome.set();
    } else {
      T value = co_await untilEnded<T>(body(impl, cancel), SealedStore::kBodyTimeoutMs, op, cancel, failCaller);
      if (cancel->cancelled) failed = true;
      else outcome.set(std::move(value));
    }
  } catch (...) {
    failed = true;
    failCaller(std::current_exception());
  }
  // A failed initialisation leads here too, so a wipe can still clear files that would not open.
  // Errors are swallowed because the caller has its answer and the queue must go on.
  if (failed && cleanup) {
    try {
      co_await cleanup(impl);
    } catch (...) {
    }
  }
}

template <typename T>
QCoro::Task<void> runInTurn(ImplPtr impl, QString op, Body<T> body, AsyncResult<T> outcome, Cleanup cleanup,
                            AsyncResult<void> previous, AsyncResult<void> mine, std::shared_ptr<int> phase,
                            TimerHandle turnTimer) {
  co_await previous;  // never fails: steps only ever set()
  turnTimer.cancel();
  if (*phase == 0) {
    *phase = 1;  // started
    co_await runStep<T>(impl, op, body, outcome, cleanup);
  }
  // Also done by a step that gave up: it keeps its place and passes the turn on only after those
  // before it have ended.
  mine.set();
}

template <typename T>
QCoro::Task<T> enqueue(ImplPtr impl, QString op, Body<T> body, Cleanup cleanup = {}) {
  // The tail is swapped before the first suspension, so the order of calls is the order of
  // execution: with A, B and C queued, B waits for A's completion and C for B's.
  AsyncResult<void> previous = impl->tail;
  AsyncResult<void> mine;
  impl->tail = mine;
  AsyncResult<T> outcome;
  auto phase = std::make_shared<int>(0);  // 0 waiting, 1 started, 2 given up
  TimerHandle turnTimer = Clock::instance().schedule(SealedStore::kTurnWaitLimitMs, nullptr, [phase, outcome, op]() mutable {
    if (*phase != 0) return;
    *phase = 2;  // it will never run: order is kept because it never overtakes anything
    outcome.fail(std::make_exception_ptr(
        StorageUnavailableException(op, QStringLiteral("the previous operation did not finish"))));
  });
  {
    QCoro::Task<void> step = runInTurn<T>(impl, op, std::move(body), outcome, std::move(cleanup), previous, mine,
                                          phase, turnTimer);
  }
  if constexpr (std::is_void_v<T>) {
    co_await outcome;
  } else {
    co_return co_await outcome;
  }
}

// The operation bodies. They run inside the queue, after the initialisation.

QCoro::Task<std::optional<QString>> readBody(ImplPtr impl, Cancel cancel, QString name) {
  PreferencesStore& prefs = *impl->prefs;
  const QString key = entryKey(*impl, name);
  if (!prefs.contains(key)) co_return std::nullopt;
  const std::optional<QString> value = open(*impl, name, prefs.getString(key).value_or(QString()));
  if (value) co_return value;
  AppLogger::warn(QStringLiteral("vsec: dropping undecryptable entry for %1").arg(name));
  checkCancel(cancel);
  // Removed so that later reads find it missing instead of failing on it again.
  co_await prefs.remove(key);
  co_return std::nullopt;
}

QCoro::Task<void> writeBody(ImplPtr impl, Cancel cancel, QString name, QString value) {
  const QString key = entryKey(*impl, name);
  const QString sealed = seal(*impl, name, value);
  checkCancel(cancel);
  co_await impl->prefs->setString(key, sealed);
}

QCoro::Task<void> writeAllBody(ImplPtr impl, Cancel cancel, QList<std::pair<QString, QString>> entries) {
  QList<std::pair<QString, QString>> sealed;
  sealed.reserve(entries.size());
  // Everything is sealed before the store is touched, and one setStrings() call then writes all of
  // it. A name given twice keeps its later value.
  for (const auto& [name, value] : entries) sealed.append({entryKey(*impl, name), seal(*impl, name, value)});
  checkCancel(cancel);
  co_await impl->prefs->setStrings(sealed);
}

QCoro::Task<void> deleteBody(ImplPtr impl, Cancel cancel, QString name) {
  checkCancel(cancel);
  co_await impl->prefs->remove(entryKey(*impl, name));
}

QCoro::Task<void> wipeBody(ImplPtr impl, Cancel cancel) {
  co_await wipeEntriesChecked(*impl->prefs, cancel);
  checkCancel(cancel);
  const QString path = SealedStore::keyFilePath(impl->folder());
  if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
  // Without this, loadKeys() would see loaded keys, return at once and leave no key file on disk.
  impl->forgetKeys();
  co_await loadKeys(impl);
}

// Runs inside the queue once a failed wipe has really ended, before any later operation.
QCoro::Task<void> wipeCleanup(ImplPtr impl) {
  // The store is closed before its file is deleted, so pending writes cannot bring it back; the
  // cleared flag makes the next operation open a new one.
  impl->ready = false;
  impl->prefs.reset();
  StorageReset::deleteBrokenPrefs(impl->options.folder);
  co_return;
}

}  // namespace

QStringList SealedStoreOptions::defaultSecretNames() {
  return {QStringLiteral("auth_token"), QStringLiteral("saved_credentials"), QStringLiteral("app_device_id"),
          QStringLiteral("app_device_secret"), QStringLiteral("app_device_secret_ver")};
}

QString SealedStore::keyFileName() { return QStringLiteral("vsec.key"); }
QString SealedStore::migratedKey() { return QStringLiteral("vs1.migrated"); }
QString SealedStore::migrAttemptsKey() { return QStringLiteral("vs1.migr_attempts"); }

QString SealedStore::keyFilePath(const QString& folder) {
  const QString dir = folder.isEmpty() ? AppPaths::supportDir() : folder;
  return dir.isEmpty() ? QString() : QDir(dir).filePath(keyFileName());
}

SealedStore::SealedStore(SealedStoreOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
}

SealedStore::~SealedStore() = default;

const SealedStoreOptions& SealedStore::options() const { return impl_->options; }

QCoro::Task<void> SealedStore::wipeEntries(PreferencesStore& prefs) { return wipeEntriesChecked(prefs, nullptr); }

QCoro::Task<std::optional<QString>> SealedStore::read(const QString& name) {
  // The lambda copies the name, since it runs when the turn comes and the caller's reference may
  // be gone by then.
  return enqueue<std::optional<QString>>(impl_, QStringLiteral("read"),
                                         [name](ImplPtr impl, Cancel cancel) { return readBody(impl, cancel, name); });
}

QCoro::Task<void> SealedStore::write(const QString& name, const QString& value) {
  return enqueue<void>(impl_, QStringLiteral("write"), [name, value](ImplPtr impl, Cancel cancel) {
    return writeBody(impl, cancel, name, value);
  });
}

QCoro::Task<void> SealedStore::writeAll(const QList<std::pair<QString, QString>>& entries) {
  return enqueue<void>(impl_, QStringLiteral("write"), [entries](ImplPtr impl, Cancel cancel) {
    return writeAllBody(impl, cancel, entries);
  });
}

QCoro::Task<void> SealedStore::remove(const QString& name) {
  return enqueue<void>(impl_, QStringLiteral("delete"),
                       [name](ImplPtr impl, Cancel cancel) { return deleteBody(impl, cancel, name); });
}

QCoro::Task<void> SealedStore::wipeAll() {
  try {
    // The only operation that passes a cleanup. A failure is logged and not passed on, so a caller
    // that awaits this gets no exception from the queue.
    co_await enqueue<void>(impl_, QStringLiteral("wipe"), wipeBody, wipeCleanup);
  } catch (...) {
    AppLogger::warn(QStringLiteral("vsec: wipeAll failed: %1").arg(describe(std::current_exception())));
  }
}

}  // namespace vosk
