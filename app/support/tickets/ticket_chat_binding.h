#pragma once
#include <QPointer>

#include "app/shell/frame/app_routes.h"
#include "app/shell/frame/route_binding.h"

namespace vosk {

class TicketChatController;

// The binding of "/tickets/chat/:id": a conversation controller of its own for the route's
// ticket, handed to the page and gone with it.
class TicketChatBinding : public RouteBinding {
  Q_OBJECT
 public:
  explicit TicketChatBinding(const RouteMatch& match, QObject* parent = nullptr);
  ~TicketChatBinding() override;
  QVariantMap pageProperties() const override;
  void pageCreated(QQuickItem* page) override;

 private:
  QString id_;
  QPointer<TicketChatController> controller_;
  bool opened_ = false;
};

}  // namespace vosk
