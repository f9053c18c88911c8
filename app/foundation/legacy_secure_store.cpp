/*
 * Reads and deletes named secrets, either in Windows generic credentials or in a JSON object in a
 * file; createDefault() picks between them at compile time. No store method awaits anything, so
 * each coroutine does its work on the calling thread before it hands back its task, and a thrown
 * error surfaces when that task is awaited. The file variant remembers only its path and goes back
 * to the file for each operation.
 */
#include "app/foundation/legacy_secure_store.h"

#include "app/foundation/app_paths.h"
#include "app/foundation/json_file_store.h"
#include "app/foundation/checked_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#include <wincred.h>
#endif

namespace vosk {
namespace {

// The stand-in file as an object; an absent file is an empty store. Anything unreadable throws,
// which the import counts as a failed read.
nlohmann::json loadObject(const QString& path) {
  if (!QFileInfo::exists(path)) return nlohmann::json::object();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()).toStdString());
  const QByteArray bytes = f.readAll();
  std::optional<nlohmann::json> value = CheckedJson::parse(bytes);
  if (!value || !value->is_object())
    throw std::runtime_error(QStringLiteral("%1 is not a JSON object").arg(path).toStdString());
  return std::move(*value);
}

}  // namespace

QString LegacySecureStore::dataFileName() { return QStringLiteral("legacy_secure_store.json"); }

std::shared_ptr<LegacySecureStore> LegacySecureStore::createDefault(const QString& folder) {
#ifdef Q_OS_WIN
  Q_UNUSED(folder);
  return std::make_shared<WinCredLegacySecureStore>();
#else
  const QString dir = folder.isEmpty() ? AppPaths::supportDir() : folder;
  // With neither a folder nor a support folder the path stays empty, which makes read() return
  // none and the deletes do nothing instead of failing.
  return std::make_shared<FileLegacySecureStore>(dir.isEmpty() ? QString() : QDir(dir).filePath(dataFileName()));
#endif
}

FileLegacySecureStore::FileLegacySecureStore(QString path) : path_(std::move(path)) {}

QCoro::Task<std::optional<QString>> FileLegacySecureStore::read(const QString& name) {
  if (path_.isEmpty()) co_return std::nullopt;
  const nlohmann::json data = loadObject(path_);
  const auto it = data.find(name.toStdString());
  // A value of another JSON type counts as absent, not as an error.
  if (it == data.end() || !it->is_string()) co_return std::nullopt;
  co_return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<void> FileLegacySecureStore::remove(const QString& name) {
  if (path_.isEmpty() || !QFileInfo::exists(path_)) co_return;
  nlohmann::json data = loadObject(path_);
  // An unknown name ends here, so the file is not rewritten for nothing.
  if (data.erase(name.toStdString()) == 0) co_return;
  // Dropping the last name deletes the file; loadObject() takes an absent file for an empty store,
  // so later reads still work.
  if (data.empty()) {
    if (!QFile::remove(path_)) throw std::runtime_error(QStringLiteral("cannot delete %1").arg(path_).toStdString());
    co_return;
  }
  const QString err = JsonFileStore::writeAtomically(path_, QByteArray::fromStdString(data.dump()));
  if (!err.isEmpty()) throw std::runtime_error(err.toStdString());
}

QCoro::Task<void> FileLegacySecureStore::deleteAll() {
  if (path_.isEmpty() || !QFileInfo::exists(path_)) co_return;
  QFile f(path_);
  if (!f.remove()) throw std::runtime_error(QStringLiteral("cannot delete %1: %2").arg(path_, f.errorString()).toStdString());
}

#ifdef Q_OS_WIN
namespace {
// The default argument is evaluated at the call, before the message is built, so building the
// string cannot disturb the last error first. Pass code explicitly when other API calls come
// between the failure and the throw.
std::runtime_error winError(const char* what, DWORD code = GetLastError()) {
  return std::runtime_error(std::string(what) + " failed (error " + std::to_string(code) + ")");
}
}  // namespace

WinCredLegacySecureStore::WinCredLegacySecureStore(QString targetPrefix) : prefix_(std::move(targetPrefix)) {}

QCoro::Task<std::optional<QString>> WinCredLegacySecureStore::read(const QString& name) {
  const std::wstring target = (prefix_ + name).toStdWString();
  PCREDENTIALW cred = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
    if (GetLastError() == ERROR_NOT_FOUND) co_return std::nullopt;
    throw winError("CredReadW");
  }
  const QString value = QString::fromUtf8(reinterpret_cast<const char*>(cred->CredentialBlob),
                                          static_cast<qsizetype>(cred->CredentialBlobSize));
  // value already holds its own decoded copy, so the secret can be wiped from the API's buffer
  // before CredFree() releases it.
  SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
  CredFree(cred);
  co_return value;
}

QCoro::Task<void> WinCredLegacySecureStore::remove(const QString& name) {
  const std::wstring target = (prefix_ + name).toStdWString();
  if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND)
    throw winError("CredDeleteW");
  co_return;
}

QCoro::Task<void> WinCredLegacySecureStore::deleteAll() {
  const std::wstring filter = (prefix_ + QStringLiteral("*")).toStdWString();
  DWORD count = 0;
  PCREDENTIALW* creds = nullptr;
  if (!CredEnumerateW(filter.c_str(), 0, &count, &creds)) {
    if (GetLastError() == ERROR_NOT_FOUND) co_return;
    throw winError("CredEnumerateW");
  }
  DWORD failure = ERROR_SUCCESS;
  for (DWORD i = 0; i < count; ++i) {
    // The filter matches on the target name alone, while this store reads and deletes generic
    // credentials only.
    if (creds[i]->Type != CRED_TYPE_GENERIC) continue;
    // A credential that vanished since the enumeration counts as deleted. Any other failure is
    // remembered, the last one winning, and the loop goes on so that one bad entry does not keep
    // the rest from being deleted.
    if (!CredDeleteW(creds[i]->TargetName, CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND)
      failure = GetLastError();
  }
  CredFree(creds);
  // Thrown only after the array is freed, with the saved code because later calls may have changed
  // the last error.
  if (failure != ERROR_SUCCESS) throw winError("CredDeleteW", failure);
}
#endif

}  // namespace vosk
