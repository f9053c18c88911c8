/*
 * Supplies base configuration text for a region and stack from two stores, one read from bundled
 * assets and one fetched from the service. loadBuiltInConfigs fills the first; ensureBundle
 * refreshes the second through a task that overlapping callers share. The fetched store is
 * replaced only after the whole reply has been read, so a failed fetch leaves the earlier data in
 * use. baseConfigFor chooses between the stores anew at each lookup.
 */
#include "app/vpn/core_config_service.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/state_error.h"
#include "app/service/shared_task.h"
#include "app/vpn/core_config_api.h"

#include <QFile>
#include <QPointer>
#include <nlohmann/json.hpp>

#include "vosk_version.h"

namespace vosk {

namespace {
const char* const kRegions[] = {"cn", "global"};
const char* const kStacks[] = {"dual", "v4", "v6"};

QString keyList(const CoreConfigService::Bundle& bundle) {
  QStringList keys;
  for (const auto& [region, stacks] : bundle) keys << region;
  return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// An empty text counts as absent, and the search goes on through later entries with the same
// region key.
std::optional<QString> lookup(const CoreConfigService::Bundle& bundle, const QString& region, const QString& stack) {
  for (const auto& [r, stacks] : bundle) {
    if (r != region) continue;
    for (const auto& [s, text] : stacks)
      if (s == stack && !text.isEmpty()) return text;
  }
  return std::nullopt;
}
// Testing for a stack is enough, because both places that fill a bundle leave out empty texts.
bool hasText(const CoreConfigService::Bundle& bundle) {
  for (const auto& [region, stacks] : bundle)
    if (!stacks.empty()) return true;
  return false;
}
}  // namespace

CoreConfigService::CoreConfigService(CoreConfigApi* api, QObject* parent)
    : QObject(parent), api_(api), build_(QStringLiteral(VOSK_BUILD_TEXT)) {}
CoreConfigService::~CoreConfigService() = default;

void CoreConfigService::loadBuiltInConfigs(const QString& assetRoot) {
  // Once a load has succeeded, further calls do nothing. A load that finds no asset leaves
  // builtIn_ unset, so a later call tries again.
  if (builtIn_) return;
  Bundle bundle;
  for (const char* region : kRegions) {
    Stacks stacks;
    for (const char* stack : kStacks) {
      QFile file(assetRoot + QLatin1Char('/') + QLatin1String(region) + QLatin1Char('/') + QLatin1String(stack) +
                 QStringLiteral(".json"));
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString text = QString::fromUtf8(file.readAll());
      if (!text.isEmpty()) stacks.emplace_back(QLatin1String(stack), text);
    }
    if (!stacks.empty()) bundle.emplace_back(QLatin1String(region), std::move(stacks));
  }
  if (bundle.empty()) return;
  builtIn_ = std::move(bundle);
  AppLogger::info(QStringLiteral("bundled core configs loaded (%1)").arg(keyList(*builtIn_)));
}

QCoro::Task<void> CoreConfigService::ensureBundle() {
  if (!pending_ || pending_->done()) {  // a fetch that finished at once left its outcome here
    QPointer<CoreConfigService> self(this);
    // The service is passed as a parameter because a coroutine copies its parameters into its
    // frame. A capture would live in the lambda object, which is destroyed at the end of this
    // block while the fetch may still be running.
    auto run = [](CoreConfigService* service) -> QCoro::Task<bool> {
      co_await service->fetchBundle();
      co_return true;
    };
    // The callback holds a QPointer, since the service may be gone by the time the task ends.
    pending_ = SharedTask<bool>::start(run(this), [self] {
      if (self) self->pending_.reset();
    });
  }
  auto shared = pending_;  // keeps the outcome alive while this caller waits
  co_await shared->wait();
}

QCoro::Task<void> CoreConfigService::fetchBundle() {
  bool ok = false;
  const qint64 build = build_.toLongLong(&ok);
  QPointer<CoreConfigService> self(this);
  const qint64 buildNumber = ok ? build : 0;
  const QString platform = QStringLiteral("windows");
  const nlohmann::ordered_json data = co_await api_->fetch(platform, buildNumber);
  const auto configs = data.find("configs");
  if (configs == data.end() || !configs->is_object())
    throw StateError(QStringLiteral("core-config payload missing \"configs\" map"));
  Bundle bundle;
  for (const auto& [region, stacksValue] : configs->items()) {
    if (!stacksValue.is_object()) continue;
    Stacks stacks;
    for (const auto& [stack, value] : stacksValue.items()) {
      // A stack may come as JSON text in a string or as a JSON object. An object is written back
      // as compact text, with invalid UTF-8 replaced instead of raising an exception.
      if (value.is_string() && !value.get<std::string>().empty())
        stacks.emplace_back(QString::fromStdString(stack), QString::fromStdString(value.get<std::string>()));
      else if (value.is_object())
        stacks.emplace_back(QString::fromStdString(stack),
                            QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    }
    // A region is added even when none of its stacks was usable, so the check below refuses only a
    // reply without a single object-valued region. baseConfigFor deals with a bundle that has
    // regions but no text.
    bundle.emplace_back(QString::fromStdString(region), std::move(stacks));
  }
  if (bundle.empty()) throw StateError(QStringLiteral("core-config bundle is empty"));
  // The service may have been destroyed during the await. Everything since then has used only
  // locals in the coroutine frame; from here on members are touched.
  if (!self) co_return;
  remote_ = std::move(bundle);
  AppLogger::info(QStringLiteral("core base config bundle loaded (regions=%1)").arg(keyList(*remote_)));
}

std::optional<QString> CoreConfigService::baseConfigFor(CoreRegion region, CoreStack stack) const {
  // A remote bundle without a single text (regions present, all empty) would refuse every
  // connect; it does not hide the built-in bases.
  const std::optional<Bundle>& source = remote_ && hasText(*remote_) ? remote_ : builtIn_;
  if (!source) return std::nullopt;
  const QString r = enumValueName(region);
  const QString s = enumValueName(stack);
  const QString global = QStringLiteral("global");
  const QString dual = QStringLiteral("dual");
  // For cn and v6 the order is cn/v6, global/v6, cn/dual, global/dual: the requested stack is kept
  // in preference to the region. If none of these has text, the first text in stored order is
  // used, whatever its keys.
  for (const auto& [rk, sk] : {std::pair{r, s}, std::pair{global, s}, std::pair{r, dual}, std::pair{global, dual}})
    if (auto text = lookup(*source, rk, sk)) return text;
  for (const auto& [rk, stacks] : *source)
    for (const auto& [sk, text] : stacks)
      if (!text.isEmpty()) return text;
  return std::nullopt;
}

}  // namespace vosk
