#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vosk {

// The platform's secure store that older builds kept their secrets in. The application only
// imports from it once and then empties it, so it needs nothing but read and delete. On Windows
// it is the Credential Manager; elsewhere a file in the support folder stands in for it.
class LegacySecureStore {
 public:
  virtual ~LegacySecureStore() = default;
  // The value stored under name; none when there is none. Throws when the store fails.
  virtual QCoro::Task<std::optional<QString>> read(const QString& name) = 0;
  // Deletes the value under name (nothing when there is none). Throws when the store fails.
  virtual QCoro::Task<void> remove(const QString& name) = 0;
  // Deletes every value of this application. Throws when the store fails.
  virtual QCoro::Task<void> deleteAll() = 0;

  // The data file an older build kept beside its other files (copied by the legacy migration).
  static QString dataFileName();  // "legacy_secure_store.json"
  // The store of this platform; folder (the support folder by default) locates the stand-in file.
  static std::shared_ptr<LegacySecureStore> createDefault(const QString& folder = {});
};

// The portable stand-in: a JSON object of name → string in one file. Reads see the file as it is
// now; deletes rewrite it atomically (or remove it when nothing is left).
class FileLegacySecureStore final : public LegacySecureStore {
 public:
  explicit FileLegacySecureStore(QString path);
  QCoro::Task<std::optional<QString>> read(const QString& name) override;
  QCoro::Task<void> remove(const QString& name) override;
  QCoro::Task<void> deleteAll() override;
  const QString& path() const { return path_; }

 private:
  QString path_;
};

#ifdef Q_OS_WIN
// Generic credentials of the Windows Credential Manager named "<targetPrefix><name>", whose blob
// is the UTF-8 value.
class WinCredLegacySecureStore final : public LegacySecureStore {
 public:
  explicit WinCredLegacySecureStore(QString targetPrefix = QStringLiteral("com.voskvpn.voskvpn/"));
  QCoro::Task<std::optional<QString>> read(const QString& name) override;
  QCoro::Task<void> remove(const QString& name) override;
  QCoro::Task<void> deleteAll() override;

 private:
  QString prefix_;
};
#endif

}  // namespace vosk
