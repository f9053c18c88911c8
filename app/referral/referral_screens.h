#pragma once
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace vosk {

class InviteController;

// The QML side of the referral, activity and ledger screens: module "Vosk.Referral" with the
// singleton `ReferralScreens`, whose factories give each page (or sheet) its controller, made
// over the registered services as the page's child and deleted with it.
//   invite/InvitePage.qml           invite(), customBuilds()   "/invite"
//   activity/ActivityCenterPage.qml activityFeed(), grants()   "/activity-center"
//   ledgers/FundLogPage.qml         balanceLog(), commissionLog() "/balance-log"
//   ledgers/TrafficLogPage.qml      trafficLog()               "/traffic-log"
//   activity/ActivitySheet.qml      activityFeed(), checkinCard() (the home's Activity entry)
class ReferralScreens : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kUri = "Vosk.Referral";
  static constexpr const char* kInvitePage = "qrc:/referral/qml/invite/InvitePage.qml";
  static constexpr const char* kActivityCenterPage = "qrc:/referral/qml/activity/ActivityCenterPage.qml";
  static constexpr const char* kFundLogPage = "qrc:/referral/qml/ledgers/FundLogPage.qml";
  static constexpr const char* kTrafficLogPage = "qrc:/referral/qml/ledgers/TrafficLogPage.qml";
  static constexpr const char* kActivitySheet = "qrc:/referral/qml/activity/ActivitySheet.qml";
  static constexpr const char* kTransferSheet = "qrc:/referral/qml/invite/TransferSheet.qml";
  static constexpr const char* kRateSheet = "qrc:/referral/qml/invite/RateSheet.qml";
  static constexpr const char* kCodePickerSheet = "qrc:/referral/qml/invite/CodePickerSheet.qml";
  static constexpr const char* kDownloadSheet = "qrc:/referral/qml/invite/BuildDownloadSheet.qml";
  static constexpr const char* kActivityDetailSheet = "qrc:/referral/qml/activity/ActivityDetailSheet.qml";

  explicit ReferralScreens(QObject* parent = nullptr) : QObject(parent) {}

  // Registers the module once per process.
  static void registerTypes();
  // The home's Activity entry: refreshes what has not loaded, then the activity sheet.
  static void openActivitySheet();

  Q_INVOKABLE QObject* invite(QObject* page);
  // The custom builds of the invite screen; null when this build sells through an app store or
  // the user record does not allow them (decided once, when the screen opens).
  Q_INVOKABLE QObject* customBuilds(QObject* page, QObject* inviteController);
  Q_INVOKABLE QObject* transferForm(QObject* sheetContent, QObject* inviteController);
  Q_INVOKABLE QObject* withdrawForm(QObject* sheetContent, qint64 available, QObject* inviteController);
  Q_INVOKABLE QObject* activityFeed(QObject* page);
  Q_INVOKABLE QObject* grants(QObject* page);
  Q_INVOKABLE QObject* checkinCard(QObject* item);
  Q_INVOKABLE QObject* balanceLog(QObject* page);
  Q_INVOKABLE QObject* commissionLog(QObject* page);
  Q_INVOKABLE QObject* trafficLog(QObject* page);

  // The invite screen's sheets and actions, each once per frame.
  Q_INVOKABLE void openRateSheet(QObject* inviteController);
  Q_INVOKABLE void openTransfer(QObject* inviteController);
  Q_INVOKABLE void openWithdraw(QObject* inviteController);
  Q_INVOKABLE void openCodePicker(QObject* buildController, const QVariantList& codes);
  Q_INVOKABLE void openDownloads(const QVariantList& rows);
  Q_INVOKABLE void openPartnerPlan(bool buildOnly);
  Q_INVOKABLE void copyCode(const QString& code);
  Q_INVOKABLE void shareCode(const QString& code);
  Q_INVOKABLE void copyLink(const QString& url);
  // The activity screens'.
  Q_INVOKABLE void openActivityDetail(const QVariantMap& detail);
  Q_INVOKABLE void runCta(const QString& action);
  Q_INVOKABLE void openNotice(qint64 id);

  Q_INVOKABLE QString money(qint64 cents) const;
  Q_INVOKABLE void go(const QString& route, const QVariantMap& args = {});
  Q_INVOKABLE void back();
  // Runs a QML callback at most once per frame (TapGuard.run).
  Q_INVOKABLE bool guard();
};

}  // namespace vosk
