#pragma once
#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace vosk {

class VpnSettings;

// The direct-domain list screen ("/settings/vpn/direct-domains"): adding with the store's
// validation (its message shown under the field), removing and clearing after a confirmation,
// and importing many at once. The list itself lives in the settings store; results of
// asynchronous steps reach the page only while it is shown.
class DirectDomainsView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList domains READ domains NOTIFY domainsChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(int maxDomains READ maxDomains CONSTANT)

 public:
  static constexpr int kMaxDomains = 500;

  explicit DirectDomainsView(VpnSettings* settings, QObject* parent = nullptr);

  QStringList domains() const;
  QString error() const { return error_; }
  int maxDomains() const { return kMaxDomains; }

  // True when the entry was added (the field empties); the store's message stays in `error`.
  QCoro::Task<bool> add(QString text);
  QCoro::Task<void> remove(QString entry);
  QCoro::Task<void> clearAll();
  QCoro::Task<void> importFromDialog();

  // QML: onDone(added) after an add.
  Q_INVOKABLE void addFromField(const QString& text, const QJSValue& onDone = QJSValue());
  Q_INVOKABLE void confirmRemove(const QString& entry);
  Q_INVOKABLE void confirmClearAll();
  Q_INVOKABLE void openImport();

 signals:
  void domainsChanged();
  void errorChanged();

 private:
  void setError(const QString& error);

  QPointer<VpnSettings> settings_;
  QString error_;
};

}  // namespace vosk
