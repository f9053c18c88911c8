/*
 * Creates the conversation controller for a matched route, hands it to the page as a property, and
 * starts loading once the page has been created.
 */
#include "app/support/tickets/ticket_chat_binding.h"

#include "app/service/data/ticket_service.h"
#include "app/support/tickets/ticket_chat_controller.h"

#include <QQmlEngine>

namespace vosk {

TicketChatBinding::TicketChatBinding(const RouteMatch& match, QObject* parent)
    : RouteBinding(parent), id_(match.params.value(QStringLiteral("id")).toString()) {
  controller_ = new TicketChatController(ServiceRegistry::instance().find<TicketService>(), this);
  // The page receives a plain QObject pointer; explicit C++ ownership keeps the QML engine from
  // garbage-collecting an object that belongs to this binding.
  QQmlEngine::setObjectOwnership(controller_.data(), QQmlEngine::CppOwnership);
}

TicketChatBinding::~TicketChatBinding() = default;

QVariantMap TicketChatBinding::pageProperties() const {
  return {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller_.data())}};
}

void TicketChatBinding::pageCreated(QQuickItem*) {
  if (opened_ || !controller_) return;
  opened_ = true;
  controller_->openId(id_);
}

}  // namespace vosk
