#pragma once
#include "app/service/data/background_ports.h"
#include "app/vpn/vpn_enums.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vosk {

class CoreConfigApi;
template <typename T>
class SharedTask;

// The base configurations of the core: the six built into the application and, once fetched,
// the service's bundle, which then answers every lookup alone.
class CoreConfigService : public QObject, public CoreConfigPort {
  Q_OBJECT
 public:
  // region key → (stack key → JSON text), in insertion order; no text is empty.
  using Stacks = std::vector<std::pair<QString, QString>>;
  using Bundle = std::vector<std::pair<QString, Stacks>>;

  explicit CoreConfigService(CoreConfigApi* api, QObject* parent = nullptr);
  ~CoreConfigService() override;

  // Reads assets/core_config/<region>/<stack>.json once; unreadable assets are skipped.
  void loadBuiltInConfigs(const QString& assetRoot = QStringLiteral(":/assets/core_config"));
  // The shared bundle fetch: every caller while one runs gets its outcome.
  QCoro::Task<void> ensureBundle() override;
  std::optional<QString> baseConfigFor(CoreRegion region, CoreStack stack) const;

  const std::optional<Bundle>& builtInBundle() const { return builtIn_; }
  const std::optional<Bundle>& remoteBundle() const { return remote_; }
  // The application's build number sent with the fetch ("0" when not a number).
  void setBuild(const QString& build) { build_ = build; }

 private:
  QCoro::Task<void> fetchBundle();

  CoreConfigApi* api_;
  QString build_;
  std::optional<Bundle> builtIn_;
  std::optional<Bundle> remote_;
  std::shared_ptr<SharedTask<bool>> pending_;
};

}  // namespace vosk
