/*
 * Supplies links from two sources: the process arguments, searched when initialLink() is called,
 * and text events from a host channel, passed on as signals from construction until destruction.
 */
#include "app/referral/links/deep_link_receiver.h"

#include "runner/core/channel/event_channel.h"

#include <QPointer>

namespace vosk {

HostDeepLinkReceiver::HostDeepLinkReceiver(BinaryMessenger* messenger, QStringList arguments, QObject* parent)
    : DeepLinkReceiver(parent), arguments_(std::move(arguments)) {
  if (!messenger) return;
  channel_ = std::make_unique<EventChannel>(messenger, kChannel);
  // The handlers hold a guarded pointer, so an event delivered after this object is gone is
  // dropped.
  QPointer<HostDeepLinkReceiver> self(this);
  EventStreamHandlers handlers;
  handlers.on_event = [self](const EncodableValue& event) {
    if (!self) return;
    if (const auto* text = std::get_if<std::string>(&event))
      emit self->linkReceived(QString::fromStdString(*text));
    else
      emit self->streamError(QStringLiteral("a link event that is not text"));
  };
  handlers.on_error = [self](const std::string& code, const std::string& message, const EncodableValue*) {
    if (self) emit self->streamError(QString::fromStdString(code + ": " + message));
  };
  channel_->Listen(std::move(handlers));
}

HostDeepLinkReceiver::~HostDeepLinkReceiver() {
  // Stops the subscription before the channel is released.
  if (channel_) channel_->Cancel();
}

std::optional<QString> HostDeepLinkReceiver::initialLink() { return linkIn(arguments_); }

std::optional<QString> HostDeepLinkReceiver::linkIn(const QStringList& arguments) {
  // The colon belongs to the prefix, so an argument that merely begins with the same letters does
  // not match.
  const QString prefix = QString::fromLatin1(kScheme) + QLatin1Char(':');
  for (const QString& argument : arguments)
    if (argument.startsWith(prefix, Qt::CaseInsensitive)) return argument;
  return std::nullopt;
}

}  // namespace vosk
