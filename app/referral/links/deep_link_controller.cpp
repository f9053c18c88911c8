/*
 * Takes invitation codes and channel tags out of links, stores them, and binds a stored code to
 * the signed-in account once the user agrees. The link of the start and the links that come in
 * later both pass through handleLink(). Storage holds the pending code and pendingCode_ mirrors it
 * for the property, so changes go through storeInviteCode() or clearPendingInvite().
 * bindPendingInvite() reads the code from storage, asks, and leaves the request to attempt();
 * busy_ keeps a second binding from starting meanwhile. A code that could not be offered or sent
 * stays stored for a later call.
 */
#include "app/referral/links/deep_link_controller.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/account/invite_code_validator.h"
#include "app/referral/links/deep_link_parser.h"
#include "app/referral/links/deep_link_receiver.h"
#include "app/service/data/user_service.h"
#include "app/service/transport/api_client.h"
#include "app/service/transport/api_errors.h"
#include "app/service/transport/api_exception.h"
#include "app/service/transport/transport_error.h"
#include "app/referral/referral_errors.h"

namespace vosk {
namespace {

QString textOf(const char* key) { return TextLookup::text(QString::fromLatin1(key)); }

QCoro::Task<InviteBindResult> bindOverMainClient(QString code) {
  // A request object of its own for each attempt, on the main client as it is now.
  InviteApi api(ServiceRegistry::instance().find<ApiClient>());
  InviteBindResult result = co_await api.bind(std::move(code));
  co_return result;
}

}  // namespace

DeepLinkController::DeepLinkController(LocalStorage* storage, DeepLinkReceiver* receiver, QObject* parent)
    : QObject(parent), storage_(storage), receiver_(receiver), bind_(&bindOverMainClient) {}

DeepLinkController::~DeepLinkController() { onClose(); }

void DeepLinkController::log(char level, const QString& message) const {
  // The sink gets lines of both levels, before the logger does.
  if (log_) log_(level, message);
  if (level == 'W')
    AppLogger::warn(message);
  else
    AppLogger::debug(message);
}

void DeepLinkController::onInit() {
  // The stored code is published first, so a code in the start link then replaces it.
  setPendingCode(pendingInviteCode());
  initLinks();
}

void DeepLinkController::initLinks() {
  if (!receiver_) return;
  // A failure to read or handle the start link is logged and does not keep the later links from
  // being connected.
  try {
    if (const auto initial = receiver_->initialLink()) {
      log('D', QStringLiteral("deep-link initial: ") + *initial);
      handleLink(*initial);
    }
  } catch (...) {
    log('W', QStringLiteral("deep-link getInitialLink failed: ") + AppLogger::describe(std::current_exception()));
  }
  // Connecting a second time would handle each later link twice.
  if (listening_) return;
  listening_ = true;
  connect(receiver_, &DeepLinkReceiver::linkReceived, this, [this](const QString& link) {
    log('D', QStringLiteral("deep-link stream: ") + link);
    // An exception must not leave a slot, as Qt does not support throwing through signal delivery.
    try {
      handleLink(link);
    } catch (...) {
      log('W', QStringLiteral("deep-link stream error: ") + AppLogger::describe(std::current_exception()));
    }
  });
  connect(receiver_, &DeepLinkReceiver::streamError, this,
          [this](const QString& error) { log('W', QStringLiteral("deep-link stream error: ") + error); });
}

void DeepLinkController::onClose() {
  // One call drops both connections to this object. The receiver may already be destroyed, in
  // which case receiver_ is null. Resetting listening_ lets initLinks() connect again.
  if (receiver_ && listening_) disconnect(receiver_, nullptr, this, nullptr);
  listening_ = false;
}

void DeepLinkController::handleLink(const QString& link) {
  // The length is checked before parsing, and the log line gets only the number of characters, not
  // the text.
  if (link.size() > kMaxLinkLength) {
    log('W', QStringLiteral("deep-link refused: %1 characters").arg(link.size()));
    return;
  }
  const DeepLinkRequest request = DeepLinkParser::parse(link);
  switch (request.kind) {
    case DeepLinkRequest::Kind::invite:
      handleInvite(request.code);
      return;
    case DeepLinkRequest::Kind::channel:
      if (request.channel && !request.channel->isEmpty()) storeChannel(*request.channel);
      return;
    case DeepLinkRequest::Kind::registration:
      // Stored without a binding: the registration that follows carries it.
      if (request.code && !request.code->isEmpty() && !InviteCodeValidator::validate(*request.code, true))
        storeInviteCode(*request.code);
      if (request.channel && !request.channel->isEmpty()) storeChannel(*request.channel);
      return;
    case DeepLinkRequest::Kind::unhandled:
      log('D', QStringLiteral("deep-link unhandled path: ") + request.name);
      return;
  }
}

void DeepLinkController::handleInvite(const std::optional<QString>& code) {
  if (!code || code->isEmpty()) return;
  // validate() returns something only when it refuses the code; an empty result means the code is
  // acceptable.
  if (InviteCodeValidator::validate(*code, true)) {
    log('D', QStringLiteral("deep-link invite code rejected: ") + *code);
    return;
  }
  storeInviteCode(*code);
  log('D', QStringLiteral("deep-link invite code stored: ") + *code);
  // Without a session or a screen this ends at once and the code simply remains pending.
  detachTask(bindPendingInvite(), QStringLiteral("invitation binding"));
}

std::optional<QString> DeepLinkController::pendingInviteCode() const {
  if (!storage_) return std::nullopt;
  const QString code = storage_->readString(QString::fromLatin1(kInviteCodeKey));
  if (code.isEmpty()) return std::nullopt;
  return code;
}

void DeepLinkController::storeInviteCode(const QString& code) {
  // The write is started but not awaited, while handleInvite() goes straight on to a binding that
  // reads the code back. It therefore relies on readString() seeing a write that is still under
  // way.
  if (storage_) detachTask(storage_->write(QString::fromLatin1(kInviteCodeKey), code), QStringLiteral("pending invitation"));
  setPendingCode(code);
}

void DeepLinkController::storeChannel(const QString& channel) {
  if (!storage_) return;
  // The first tag wins: once one is stored, later links cannot replace it.
  if (!storage_->readString(QString::fromLatin1(kChannelKey)).isEmpty()) return;
  // The tag is sent with every registration from now on: only a short, plain one is kept.
  if (!DeepLinkParser::isAcceptableChannel(channel)) {
    log('W', QStringLiteral("deep-link channel refused: ") + channel.left(DeepLinkParser::kMaxChannelLength) +
                 (channel.size() > DeepLinkParser::kMaxChannelLength ? QStringLiteral("…") : QString()));
    return;
  }
  detachTask(storage_->write(QString::fromLatin1(kChannelKey), channel), QStringLiteral("deep-link channel"));
  log('D', QStringLiteral("deep-link channel stored: ") + channel);
}

void DeepLinkController::clearPendingInvite() {
  if (storage_) detachTask(storage_->remove(QString::fromLatin1(kInviteCodeKey)), QStringLiteral("pending invitation"));
  setPendingCode(std::nullopt);
}

void DeepLinkController::clearPendingInviteIf(const QString& code) {
  // The code is removed only if it is still the one that was dealt with. If B was stored while A
  // was being asked about, B stays pending.
  if (pendingInviteCode() == code) clearPendingInvite();
}

void DeepLinkController::setPendingCode(std::optional<QString> code) {
  // An unchanged code emits nothing, so storing the same link twice notifies once.
  if (code == pendingCode_) return;
  pendingCode_ = std::move(code);
  emit pendingCodeChanged();
}

QCoro::Task<void> DeepLinkController::bindPendingInvite() {
  if (busy_) co_return;
  std::optional<QString> code = pendingInviteCode();
  if (!code) co_return;
  // Without a signed-in user or a screen the code waits for the next sign-in or start.
  if (!SessionController::isLoggedIn()) co_return;
  if (!UiHost::instance().hasNavigator()) co_return;
  // Nothing suspends between the check of busy_ and this line, so two calls cannot both get past
  // it. Each later exit that still has a live controller must reset it.
  busy_ = true;
  // The controller can be destroyed during any wait below, so self is checked before a member is
  // touched again.
  QPointer<DeepLinkController> self(this);
  try {
    bool confirmed = false;
    {
      // The token lives to the end of this block: the screen is held while the question is open
      // and given back before the request is sent.
      std::shared_ptr<void> turn;
      if (turn_) {
        turn = co_await turn_();
        if (!self) co_return;
        // The wait may have outlived the session, the screen or the code itself.
        code = pendingInviteCode();
        if (!code || !SessionController::isLoggedIn() || !UiHost::instance().hasNavigator()) {
          busy_ = false;
          co_return;
        }
      }
      confirmed = co_await confirmBind(*code);
      if (!self) co_return;
    }
    if (!confirmed) {
      log('D', QStringLiteral("invite late-bind declined"));
      // Declining ends the code, so the user is not asked about it again.
      clearPendingInviteIf(*code);
      busy_ = false;
      co_return;
    }
    co_await attempt(*code);
  } catch (...) {
    // A failure of the turn or of the question leaves the code stored.
    if (self) log('W', QStringLiteral("invite late-bind failed: ") + AppLogger::describe(std::current_exception()));
  }
  if (!self) co_return;
  busy_ = false;
  // A newer link arrived while this one was handled: it is offered at once.
  const std::optional<QString> now = pendingInviteCode();
  // Only a different code is offered here. After a request that got no answer the same code is
  // still stored, and offering it again would repeat the question in a loop while the network is
  // down.
  if (now && now != code) detachTask(bindPendingInvite(), QStringLiteral("invitation binding"));
}

QCoro::Task<void> DeepLinkController::attempt(QString code) {
  QPointer<DeepLinkController> self(this);
  InviteBindResult result;
  std::exception_ptr failure;
  try {
    result = co_await bind_(code);
  } catch (...) {
    // The exception is kept until self has been checked, so a failure arriving after the
    // controller is gone touches no member.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    log('D', QStringLiteral("invite late-bind rejected: ") + AppLogger::describe(failure));
    // Only an answer of the service ends the code; a request that never got one keeps it.
    if (serviceAnswered(failure)) {
      ReferralErrors::error(ApiErrors::messageOf(failure));
      clearPendingInviteIf(code);
    }
    co_return;
  }
  // Any regular result ends the code, including one that says it was not bound.
  clearPendingInviteIf(code);
  if (!result.bound) {
    ReferralErrors::info(textOf("invite.bind.rejected"));
    co_return;
  }
  ReferralErrors::success(textOf(result.gift ? "invite.bind.gift" : "invite.bind.success"));
  // A granted trial plan shows at once.
  if (auto* users = ServiceRegistry::instance().find<UserService>()) co_await users->refresh(true);
}

QCoro::Task<bool> DeepLinkController::confirmBind(QString code) {
  ConfirmOptions options;
  options.title = textOf("invite.bind.confirm_title");
  options.body = textOf("invite.bind.confirm_body");
  options.confirmLabel = textOf("common.confirm");
  options.cancelLabel = textOf("common.cancel");
  options.contentUrl = QString::fromLatin1(kBindBodyUrl);
  // The content gets the body text as a property of its own, beside the code it shows.
  options.contentProperties.insert(QStringLiteral("body"), options.body);
  options.contentProperties.insert(QStringLiteral("code"), code);
  const bool confirmed = co_await UiHost::instance().confirm(std::move(options));
  co_return confirmed;
}

// Rethrows the error to sort it by type. A network error counts as unanswered; a status or error
// code counts as an answer. An ApiException with neither is judged by its cause, so one that wraps
// a TransportError holding a response is still an answer. Unknown errors count as unanswered,
// which keeps the code pending.
bool DeepLinkController::serviceAnswered(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    if (e.isNetwork()) return false;
    if (e.statusCode() || e.errorCode()) return true;
    if (e.cause()) return serviceAnswered(e.cause());
    return false;
  } catch (const TransportError& e) {
    return e.response().has_value();
  } catch (...) {
    return false;
  }
}

}  // namespace vosk
