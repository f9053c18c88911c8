#pragma once
#include <QObject>

class QQmlEngine;

namespace vosk {

// The QML side of the support screens: module "Vosk.Support" with the notice body's model
// and the singleton `SupportScreens`, whose factories give each page its controller, created
// with the page (as its child) over the registered services and deleted with it.
//   NoticesPage.qml        notices()        "/notifications"
//   TicketListPage.qml     ticketList()     "/tickets"
//   TicketChatPage.qml     (its route binding, TicketChatBinding)  "/tickets/chat/:id"
//   TvPushPage.qml         tvPush()         "/tv-push" and the home tab's TV sheet
class SupportScreens : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kUri = "Vosk.Support";

  explicit SupportScreens(QObject* parent = nullptr) : QObject(parent) {}

  // Registers the module once per process.
  static void registerTypes();
  // The image provider of the notice bodies, once per engine.
  static void installImageProvider(QQmlEngine* engine);

  Q_INVOKABLE QObject* notices(QObject* page);
  Q_INVOKABLE QObject* ticketList(QObject* page);
  // The TV screen's view over the app-wide pairing (made on first use), and its pairing form.
  Q_INVOKABLE QObject* tvPush(QObject* page);
  Q_INVOKABLE QObject* tvPairForm(QObject* page);
  // Leaves the current support screen.
  Q_INVOKABLE void back();
  // Opens a named route, once per frame.
  Q_INVOKABLE void go(const QString& route);
};

}  // namespace vosk
