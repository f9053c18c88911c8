/*
 * Runs a node fetch up to three times and decides from the kind of failure whether another try is
 * worth it. The overload with fixed values wraps them in a function and hands over to the one with
 * the loop. That loop builds a request, awaits the repository and, on failure, asks isRetryable
 * and stillCurrent before it waits. Success returns at once; otherwise the last failure is
 * rethrown.
 */
#include "app/service/data/node_fetch_retry.h"

#include "app/foundation/clock.h"
#include "app/foundation/timeout_exception.h"
#include "app/service/transport/api_exception.h"
#include "app/service/data/node_repository.h"
#include "app/service/transport/transport_error.h"

namespace vosk {
namespace {

bool retryableStatus(std::optional<int> status) { return status && (*status == 502 || *status == 503 || *status == 504); }

bool retryableApi(const ApiException& e) {
  // The status is tested before the error code, so a 503 that also carries an error code is
  // retried, while a 400 with one is final.
  if (retryableStatus(e.statusCode())) return true;
  if (e.errorCode()) return false;
  // A network failure without a reply; a cause that is a transport failure decides.
  return e.isNetwork() && !e.statusCode();
}

}  // namespace

bool NodeFetchRetry::isRetryable(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const TransportError& e) {
    switch (e.kind()) {
      case TransportErrorKind::connectTimeout:
      case TransportErrorKind::sendTimeout:
      case TransportErrorKind::receiveTimeout:
      case TransportErrorKind::connection:
        return true;
      case TransportErrorKind::badStatus:
        return retryableStatus(e.status());
      default:
        break;
    }
    if (const ApiException* api = e.apiCause()) return retryableApi(*api);
    return false;
  } catch (const ApiException& e) {
    return retryableApi(e);
  } catch (const TimeoutException&) {
    return true;
  } catch (...) {
    return false;
  }
}

QCoro::Task<NodeListResult> NodeFetchRetry::fetch(NodeRepository* repository, QString clientStack, QString keyId,
                                                  std::optional<QString> country, std::function<bool()> stillCurrent) {
  Request fixed{std::move(clientStack), std::move(keyId), std::move(country)};
  QCoro::Task<NodeListResult> task = fetch(repository, [fixed] { return fixed; }, std::move(stillCurrent));
  NodeListResult result = co_await std::move(task);
  co_return result;
}

QCoro::Task<NodeListResult> NodeFetchRetry::fetch(NodeRepository* repository, std::function<Request()> request,
                                                  std::function<bool()> stillCurrent) {
  const qint64 delays[] = {kFirstDelayMs, kSecondDelayMs};
  std::exception_ptr failure;
  for (int attempt = 0;; ++attempt) {
    try {
      const Request r = request();
      NodeListResult result = co_await repository->fetch(r.clientStack, r.keyId, r.country);
      co_return result;
    } catch (...) {
      // The exception is kept and dealt with after the block because C++ forbids co_await inside a
      // catch handler.
      failure = std::current_exception();
    }
    // Attempts 0 and 1 wait 800 and 2000 ms; attempt 2 ends here, so delays is never indexed past
    // 1. An empty stillCurrent counts as current.
    if (attempt >= 2 || !isRetryable(failure) || (stillCurrent && !stillCurrent())) break;
    co_await Clock::instance().sleep(delays[attempt]);
    // Asked again, since the caller may have moved on during the wait.
    if (stillCurrent && !stillCurrent()) break;
  }
  std::rethrow_exception(failure);
}

}  // namespace vosk
