#include "app/foundation/json_file_store.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/async_result.h"
#include "app/foundation/checked_json.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace vosk {
namespace {

std::mutex g_faultMutex;
JsonFileStore::WriteFault g_fault;

bool injectedFault(const QString& path) {
  JsonFileStore::WriteFault fault;
  {
    std::lock_guard lock(g_faultMutex);
    fault = g_fault;
  }
  return fault && fault(path);
}

// The file side of the store. Used by one thread at a time: the worker while a write runs,
// the UI thread while loading or after the worker has gone idle.
struct Writer {
  QString path;
  QString backupPath;
  std::optional<QByteArray> lastGood;  // what the data file holds, as last loaded or written
};

struct WriteOutcome {
  QString error;        // empty on success
  QString backupError;  // the backup copy could not be written (the data write may still be fine)
};

WriteOutcome performWrite(Writer& w, const QByteArray& bytes) {
  WriteOutcome out;
  if (w.lastGood && *w.lastGood == bytes) return out;  // the file already holds exactly this
  if (!w.backupPath.isEmpty() && w.lastGood) out.backupError = JsonFileStore::writeAtomically(w.backupPath, *w.lastGood);
  out.error = JsonFileStore::writeAtomically(w.path, bytes);
  if (out.error.isEmpty()) w.lastGood = bytes;
  return out;
}

struct Batch {
  AsyncResult<void> done;
};

void finishBatch(const std::shared_ptr<Batch>& batch, const WriteOutcome& out, const QString& path,
                 const QString& backupPath) {
  if (!out.backupError.isEmpty())
    AppLogger::warn(QStringLiteral("store: backup copy %1 not written").arg(backupPath), out.backupError);
  if (out.error.isEmpty()) {
    batch->done.set();
  } else {
    batch->done.fail(std::make_exception_ptr(
        StoreFileException(QStringLiteral("write of %1 failed: %2").arg(path, out.error).toStdString())));
  }
}

QByteArray serialize(const nlohmann::json& data) {
  return QByteArray::fromStdString(data.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

struct Parsed {
  std::optional<nlohmann::json> object;
  QString problem;
};

Parsed parseObject(const QByteArray& bytes) {
  if (bytes.trimmed().isEmpty()) return {std::nullopt, QStringLiteral("empty file")};
  // Deeper values than this program ever writes would make every later copy of them recurse.
  if (CheckedJson::nestingDepth(bytes) > CheckedJson::kMaxDepth) return {std::nullopt, QStringLiteral("JSON nested too deeply")};
  try {
    nlohmann::json value = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
    if (!value.is_object())
      return {std::nullopt, QStringLiteral("not a JSON object but %1").arg(QString::fromUtf8(value.type_name()))};
    return {std::move(value), {}};
  } catch (const nlohmann::json::parse_error& e) {
    const std::string what = e.what();
    // An error at or past the last byte means the document simply stops: a cut-off file.
    if (e.byte >= static_cast<std::size_t>(bytes.size()) || what.find("end of input") != std::string::npos) return {std::nullopt, QStringLiteral("truncated JSON")};
    return {std::nullopt, QStringLiteral("not JSON: parse error at byte %1").arg(e.byte)};
  } catch (const std::exception& e) {
    return {std::nullopt, QStringLiteral("not JSON (%1)").arg(QString::fromUtf8(e.what()))};
  }
}

// Reads a whole file; sets ioProblem when it exists but cannot be read.
QByteArray readFile(const QString& path, QString* ioProblem) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *ioProblem = QStringLiteral("cannot open: %1").arg(f.errorString());
    return {};
  }
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) *ioProblem = QStringLiteral("cannot read: %1").arg(f.errorString());
  return bytes;
}

// Keeps a damaged file for inspection instead of overwriting it. Returns an error text or empty.
QString setAside(const QString& path) {
  const QString target = JsonFileStore::corruptPathFor(path);
  if (QFile::exists(target) && !QFile::remove(target)) return QStringLiteral("could not replace %1").arg(target);
  QFile f(path);
  if (f.rename(target)) return {};
  const QString renameError = f.errorString();
  if (QFile::copy(path, target) && QFile::remove(path)) return {};
  return QStringLiteral("could not keep it as %1: %2").arg(target, renameError);
}

}  // namespace

struct JsonFileStore::Impl : std::enable_shared_from_this<Impl> {
  Options options;
  nlohmann::json data = nlohmann::json::object();
  std::shared_ptr<Writer> writer = std::make_shared<Writer>();
  std::shared_ptr<Batch> pending;  // changes not yet handed to a write
  std::shared_ptr<Batch> running;  // the write under way on the worker
  bool writing = false;
  int holds = 0;        // holdWrites() calls not yet released
  bool closed = false;  // the store is gone: nothing more touches the file
  QThreadPool pool;

  ~Impl() { drain(); }

  // Nothing may be lost when the store goes away, and nothing may reach the file after it did
  // (a waiter of a background write can keep this state alive for a while): wait for the running
  // write and write what is still pending here. Waiters are told through the event loop, never
  // from inside the store's destructor.
  void drain() {
    closed = true;
    pool.waitForDone();
    if (!pending) return;
    auto batch = std::move(pending);
    const WriteOutcome out = performWrite(*writer, serialize(data));
    const QString path = options.path, backup = options.backupPath;
    if (QCoreApplication::instance())
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [batch, out, path, backup] { finishBatch(batch, out, path, backup); },
          Qt::QueuedConnection);
    else
      finishBatch(batch, out, path, backup);
  }

  void startNext() {
    if (!pending || writing || closed || holds > 0) return;
    auto batch = std::move(pending);
    pending.reset();
    const QByteArray bytes = serialize(data);
    const QString path = options.path, backup = options.backupPath;
    if (!QCoreApplication::instance()) {
      finishBatch(batch, performWrite(*writer, bytes), path, backup);
      startNext();
      return;
    }
    writing = true;
    running = batch;
    std::weak_ptr<Impl> weak = weak_from_this();
    std::shared_ptr<Writer> w = writer;
    pool.start([w, bytes, batch, weak, path, backup] {
      const WriteOutcome out = performWrite(*w, bytes);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [weak, batch, out, path, backup] {
            if (auto self = weak.lock()) {
              self->writing = false;
              self->running.reset();
              self->startNext();
            }
            finishBatch(batch, out, path, backup);
          },
          Qt::QueuedConnection);
    });
  }
};

JsonFileStore::JsonFileStore(Options options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->writer->path = impl_->options.path;
  impl_->writer->backupPath = impl_->options.backupPath;
  impl_->pool.setMaxThreadCount(1);
}

JsonFileStore::~JsonFileStore() { impl_->drain(); }

const QString& JsonFileStore::path() const { return impl_->options.path; }
const QString& JsonFileStore::backupPath() const { return impl_->options.backupPath; }
const nlohmann::json& JsonFileStore::data() const { return impl_->data; }
nlohmann::json& JsonFileStore::mutableData() { return impl_->data; }

JsonFileStore::LoadReport JsonFileStore::load(bool recover) {
  // Loading replaces the file's view of the world; let a running write finish first.
  impl_->pool.waitForDone();
  Writer& w = *impl_->writer;
  LoadReport report;
  impl_->data = nlohmann::json::object();
  w.lastGood.reset();

  const QString& path = impl_->options.path;
  if (!QFileInfo::exists(path)) return report;  // Missing: an empty store

  QString ioProblem;
  const QByteArray bytes = readFile(path, &ioProblem);
  if (ioProblem.isEmpty()) {
    Parsed parsed = parseObject(bytes);
    if (parsed.object) {
      impl_->data = std::move(*parsed.object);
      w.lastGood = bytes;
      report.source = LoadSource::DataFile;
      return report;
    }
    report.problem = parsed.problem;
  } else {
    report.problem = ioProblem;
    report.ioError = true;
  }
  report.source = LoadSource::StartedEmpty;
  if (!recover) return report;
  const QString asideError = setAside(path);
  if (!asideError.isEmpty()) report.problem += QStringLiteral("; ") + asideError;

  const QString& backupPath = impl_->options.backupPath;
  if (backupPath.isEmpty()) return report;
  if (!QFileInfo::exists(backupPath)) {
    report.backupProblem = QStringLiteral("no backup file");
    return report;
  }
  QString backupIo;
  const QByteArray backupBytes = readFile(backupPath, &backupIo);
  Parsed backup = backupIo.isEmpty() ? parseObject(backupBytes) : Parsed{std::nullopt, backupIo};
  if (!backup.object) {
    report.backupProblem = backup.problem;
    const QString err = setAside(backupPath);
    if (!err.isEmpty()) report.backupProblem += QStringLiteral("; ") + err;
    return report;
  }
  impl_->data = std::move(*backup.object);
  report.source = LoadSource::RestoredFromBackup;
  // Put the restored content back as the data file right away: a missing data file would
  // otherwise read as an empty store on the next start.
  const QString err = writeAtomically(path, backupBytes);
  if (err.isEmpty()) w.lastGood = backupBytes;
  else report.problem += QStringLiteral("; restoring the data file failed: ") + err;
  return report;
}

QCoro::Task<void> JsonFileStore::persist() {
  std::shared_ptr<Impl> impl = impl_;
  if (!impl->pending) impl->pending = std::make_shared<Batch>();
  std::shared_ptr<Batch> batch = impl->pending;
  impl->startNext();
  co_await batch->done;
}

QCoro::Task<void> JsonFileStore::flushed() {
  std::shared_ptr<Impl> impl = impl_;
  while (!impl->closed && (impl->running || impl->pending)) {
    std::shared_ptr<Batch> batch = impl->running ? impl->running : impl->pending;
    try {
      co_await batch->done;
    } catch (const StoreFileException&) {
      // A failed write is its writer's to report; it is over all the same.
    }
  }
}

void JsonFileStore::persistLater() {
  QCoro::Task<void> task = [](std::shared_ptr<Impl> impl) -> QCoro::Task<void> {
    if (!impl->pending) impl->pending = std::make_shared<Batch>();
    std::shared_ptr<Batch> batch = impl->pending;
    impl->startNext();
    try {
      co_await batch->done;
    } catch (const std::exception& e) {
      AppLogger::warn(QStringLiteral("store: background write failed"), e);
    }
  }(impl_);
}

void JsonFileStore::holdWrites() { ++impl_->holds; }

void JsonFileStore::releaseWrites() {
  if (impl_->holds > 0 && --impl_->holds == 0) impl_->startNext();
}

void JsonFileStore::setWriteFaultForTesting(WriteFault fault) {
  std::lock_guard lock(g_faultMutex);
  g_fault = std::move(fault);
}

QString JsonFileStore::writeAtomically(const QString& path, const QByteArray& bytes) {
  if (path.isEmpty()) return QStringLiteral("no file location (application support folder unavailable)");
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) return QStringLiteral("cannot create folder %1").arg(dir);
  QSaveFile file(path);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(bytes) != bytes.size()) {
    const QString err = file.errorString();
    file.cancelWriting();
    return err.isEmpty() ? QStringLiteral("short write") : err;
  }
  if (injectedFault(path)) {
    file.cancelWriting();
    return QStringLiteral("injected write failure");
  }
  if (!file.commit()) return file.errorString();
  return {};
}

QString JsonFileStore::corruptPathFor(const QString& path) { return path + QStringLiteral(".corrupt"); }

}  // namespace vosk
