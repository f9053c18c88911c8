#pragma once
#include <QObject>

namespace vosk {

class SubscribeUrlApi;

// The QML side of the nodes tab: module "Vosk.Nodes" with the singletons `NodesScreens` (the
// sheets' controllers, made with their sheet as parent over the registered services) and
// `NodeFormat`, and the tab's place in the tab shell (its page and its route-scoped
// controller, put into the container by the shell's binding on first use).
//   NodesPage.qml          the tab shell's second tab (NodesPageController)
//   NodeExportSheet.qml    exportSheet()
//   FindBestSheet.qml      findBestSheet()
//   NodeSettingsSheet.qml  the page's controller
class NodesScreens : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kUri = "Vosk.Nodes";
  static constexpr const char* kNodesPage = "qrc:/nodes/qml/NodesPage.qml";

  explicit NodesScreens(QObject* parent = nullptr) : QObject(parent) {}

  // Registers the module once per process and hands the tab shell its nodes tab.
  static void install();
  static void registerTypes();

  Q_INVOKABLE QObject* exportSheet(QObject* sheet);
  Q_INVOKABLE QObject* findBestSheet(QObject* sheet);
  // Opens a sheet once per frame (TapGuard): the export, the find-best or the settings sheet.
  Q_INVOKABLE void openExport();
  Q_INVOKABLE void openFindBest();
  Q_INVOKABLE void openSettings(QObject* controller);
};

}  // namespace vosk
