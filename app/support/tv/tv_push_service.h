#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "app/shell/home/home_ports.h"
#include "app/support/tv/tv_push_controller.h"

namespace vosk {

class ApiClient;
class AppLifecycle;
class CoreConfigService;
class ServerListController;
class VpnSettings;

// The provider's record of a paired TV (`device/tv-report`).
class TvDeviceApi {
 public:
  static constexpr const char* kReportPath = "/api/v1/app/device/tv-report";
  // Whether the reply's `data` is true.
  static QCoro::Task<bool> tvReport(ApiClient* api, TvDeviceReport report);
};

// The app-wide home of the TV pairing: the home tab's TV entry and the "/tv-push" route both
// take the one TvPushController from here, made (and registered) on first use and kept for the
// run, so a pairing outlives the sheet and the page. Closing the service closes the controller.
class TvPushService : public QObject, public TvPushEntryPort {
  Q_OBJECT
 public:
  static constexpr const char* kSheetUrl = "qrc:/support/qml/TvPushSheet.qml";

  explicit TvPushService(TvPushController::Dependencies deps, QObject* parent = nullptr);
  ~TvPushService() override;

  // The controller over the running client's services.
  static TvPushController::Dependencies dependencies(ServerListController* servers, CoreConfigService* coreConfig,
                                                     VpnSettings* settings, ApiClient* api, AppLifecycle* lifecycle);

  TvPushController* controller();
  bool hasController() const { return controller_ != nullptr; }
  // The TV sheet titled "TV Control".
  void openTvPushSheet() override;

 private:
  TvPushController::Dependencies deps_;
  std::unique_ptr<TvPushController> controller_;
};

}  // namespace vosk
