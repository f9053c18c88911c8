#pragma once
#include "app/foundation/async_result.h"
#include "app/foundation/legacy_secure_store.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace vosk {

// An in-memory legacy secure store whose calls can be made to fail, to hang (never answer, as a
// wedged platform backend does) or to answer only after a delay on the injected Clock. Used where
// no platform store exists and by tests.
class MemoryLegacySecureStore final : public LegacySecureStore {
 public:
  enum class Behaviour { Normal, Throw, Hang, Delay };
  struct Fault {
    Behaviour behaviour = Behaviour::Normal;
    qint64 delayMs = 0;  // for Delay
  };

  QCoro::Task<std::optional<QString>> read(const QString& name) override;
  QCoro::Task<void> remove(const QString& name) override;
  QCoro::Task<void> deleteAll() override;

  void setValue(const QString& name, const QString& value) { values_.insert(name, value); }
  bool hasValue(const QString& name) const { return values_.contains(name); }
  int valueCount() const { return static_cast<int>(values_.size()); }

  void setReadFault(const QString& name, Fault fault) { readFaults_.insert(name, fault); }
  void setRemoveFault(Fault fault) { removeFault_ = fault; }
  void setDeleteAllFault(Fault fault) { deleteAllFault_ = fault; }

  // Every call as it arrived: "read:<name>", "remove:<name>", "deleteAll".
  const QStringList& calls() const { return calls_; }

 private:
  QCoro::Task<void> apply(Fault fault, const QString& what);

  QHash<QString, QString> values_;
  QHash<QString, Fault> readFaults_;
  Fault removeFault_;
  Fault deleteAllFault_;
  QStringList calls_;
  std::vector<AsyncResult<void>> hung_;  // never resolved
};

}  // namespace vosk
