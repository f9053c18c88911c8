/*
 * Finds a working base URL by building a list of candidate URLs and sending a hello to all of them
 * in parallel. resolve() drives the run: it resets the per-run records, awaits candidates(),
 * passes the list to race(), and stores either the first verified URL or an unverified fallback,
 * then takes the report. The hellos are detached coroutines that may outlast both the race and the
 * resolver, so what they write to is held by shared pointers. Code that resumes after a wait
 * checks a QPointer before it touches members.
 */
#include "app/service/discovery/endpoint_resolver.h"

#include "app/foundation/async_result.h"
#include "app/service/transport/api_exception.h"
#include "app/service/discovery/dns_resolver.h"
#include "app/service/discovery/endpoint_failure.h"
#include "app/service/discovery/endpoint_settings.h"
#include "app/service/transport/http_client.h"
#include "app/service/service_log.h"

#include <QPointer>
#include <QUrl>
#include <stdexcept>

namespace vosk {
namespace {

QString listText(const QStringList& list) { return u'[' + list.join(QStringLiteral(", ")) + u']'; }

QString portsText(const QList<int>& ports) {
  QStringList out;
  for (int p : ports) out << QString::number(p);
  return listText(out);
}

// One hello; the outcome text. Never throws. The client is shared by the hellos of a resolver
// and kept alive by each of them: a hello that outlives the race (or the resolver) ends on it.
QCoro::Task<QString> sayHello(std::shared_ptr<HttpClient> http, QString url) {
  HttpRequest request;
  request.baseUrl = url;
  request.path = QString::fromLatin1(EndpointResolver::kHelloPath);
  request.headers.set("Accept", QByteArrayLiteral("application/json"));
  request.headers.set("Content-Type", QByteArrayLiteral("application/json"));
  request.timeouts = HttpTimeouts{EndpointResolver::kHelloTimeoutMs, EndpointResolver::kHelloTimeoutMs,
                                  EndpointResolver::kHelloTimeoutMs};
  QString outcome;
  std::exception_ptr failure;
  try {
    const HttpResponse response = co_await http->send(request);
    // Stays false for an empty body, so a 200 without content ends as "not_hello".
    bool ok = false;
    if (response.hasBody()) {
      // Caught below like a transport failure; the text matches no rule of classifyText, so the
      // outcome is "error".
      if (!response.body.is_object()) throw std::runtime_error("hello reply is not a JSON object");
      const auto it = response.body.find("hello");
      ok = it != response.body.end() && it->is_boolean() && it->get<bool>();
    }
    ServiceLog::debug(QStringLiteral("hello %1 → %2 ok=%3").arg(url).arg(response.status).arg(ok ? "true" : "false"));
    // The boolean in the body decides success; the status only names the failure. A 200 without it
    // gives "not_hello", a 204 gives "http_204".
    if (ok) outcome = QStringLiteral("ok");
    else if (response.status == 200) outcome = QStringLiteral("not_hello");
    else outcome = QStringLiteral("http_") + QString::number(response.status);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    outcome = EndpointFailure::classify(failure);
    ServiceLog::warn(QStringLiteral("hello ") + url + QStringLiteral(" → FAILED (") + outcome + QStringLiteral("): ") +
                     errorText(failure));
  }
  co_return outcome;
}

}  // namespace

EndpointResolver::EndpointResolver(QString defaultHost, QStringList directDomains, DnsResolver* dns,
                                   QStringList relayDomains, QStringList relayIps, QObject* parent)
    : QObject(parent),
      defaultHost_(std::move(defaultHost)),
      directDomains_(std::move(directDomains)),
      dns_(dns),
      relayDomains_(std::move(relayDomains)),
      relayIps_(std::move(relayIps)),
      verifiedCandidates_(std::make_shared<QStringList>()),
      outcomes_(std::make_shared<QMap<QString, int>>()),
      alive_(std::make_shared<bool>(true)) {
  // Only the ports come from the settings here; hosts and addresses are the caller's. setPorts()
  // can replace the ports before a run.
  const EndpointSettings settings = EndpointSettings::load();
  httpsPorts_ = settings.httpsPorts;
  httpPorts_ = settings.httpPorts;
}

EndpointResolver::~EndpointResolver() { *alive_ = false; }

void EndpointResolver::setPorts(QList<int> httpsPorts, QList<int> httpPorts) {
  httpsPorts_ = std::move(httpsPorts);
  httpPorts_ = std::move(httpPorts);
}

void EndpointResolver::addPortVariants(const QString& host, QStringList& out, QSet<QString>& seen) const {
  const auto add = [&](const QString& url) {
    if (seen.contains(url)) return;
    seen.insert(url);
    out << url;
  };
  for (int port : httpsPorts_)
    add(port == 443 ? QStringLiteral("https://") + host : QStringLiteral("https://%1:%2").arg(host).arg(port));
  for (int port : httpPorts_) add(QStringLiteral("http://%1:%2").arg(host).arg(port));
}

// Collects in a fixed order: relay addresses, then the addresses the relay domains resolve to,
// then the direct domains. It adds to dnsSource_ and dnsCount_ without clearing them, which
// resolve() does beforehand.
QCoro::Task<QStringList> EndpointResolver::candidates() {
  QPointer<EndpointResolver> self(this);
  ServiceLog::debug(QStringLiteral("endpoint resolve: relayIps=") + listText(relayIps_) + QStringLiteral(" relayDomains=") +
                    listText(relayDomains_) + QStringLiteral(" directDomains=") + listText(directDomains_) +
                    QStringLiteral(" ports=") + portsText(httpsPorts_));
  QStringList out;
  QSet<QString> seen;
  for (const QString& ip : std::as_const(relayIps_)) addPortVariants(ip, out, seen);
  // A local copy, because the loop suspends inside its body and the member list may be gone when
  // it resumes.
  const QStringList domains = relayDomains_;
  for (const QString& domain : domains) {
    try {
      if (!dns_) throw std::runtime_error("no DNS resolver");
      const QStringList addresses = co_await dns_->resolve(domain);
      // The resolver may have been destroyed during the lookup; what was collected so far is
      // returned without touching a member.
      if (!self) co_return out;
      ServiceLog::debug(QStringLiteral("endpoint relay: ") + domain + QStringLiteral(" → IPs=") + listText(addresses));
      dnsSource_[domain] = dns_->sources().value(domain, QStringLiteral("unknown"));
      dnsCount_[domain] = int(addresses.size());
      for (const QString& address : addresses) addPortVariants(address, out, seen);
    } catch (const std::exception& e) {
      // An exception can also arrive after the resolver has gone, so the check is needed here too.
      // Otherwise one failed domain is recorded with a count of 0 and the loop goes on to the
      // next.
      if (!self) co_return out;
      ServiceLog::warn(QStringLiteral("relay resolve failed for ") + domain + QStringLiteral(": ") + QString::fromUtf8(e.what()));
      dnsSource_[domain] = QStringLiteral("error");
      dnsCount_[domain] = 0;
    }
  }
  // Direct domains keep their host name in the URL and get only the default HTTPS port, not the
  // port variants.
  for (const QString& domain : std::as_const(directDomains_)) {
    const QString url = QStringLiteral("https://") + domain;
    if (!seen.contains(url)) {
      seen.insert(url);
      out << url;
    }
  }
  co_return out;
}

std::shared_ptr<HttpClient> EndpointResolver::helloClient() {
  if (!helloClient_) {
    // One network manager (and with it one connection thread and one TLS setup) for every
    // hello, instead of one per candidate: the race starts dozens of them at once.
    helloClient_ = std::shared_ptr<HttpClient>(new HttpClient(), [](HttpClient* client) { client->deleteLater(); });
    helloClient_->setStateless(true);
  }
  return helloClient_;
}

QCoro::Task<QString> EndpointResolver::hello(QString candidateUrl) { return sayHello(helloClient(), std::move(candidateUrl)); }

QCoro::Task<std::optional<QString>> EndpointResolver::race(QStringList candidates) {
  struct Race {
    AsyncResult<std::optional<QString>> decided;
    // Counts down on failures only. With three candidates, one success and two failures leave it
    // at 1, so "none" is reported only when every hello has failed.
    qsizetype remaining = 0;
  };
  auto state = std::make_shared<Race>();
  state->remaining = candidates.size();
  // Without this return the wait below would never end, as no hello would exist to decide the
  // race.
  if (candidates.isEmpty()) co_return std::nullopt;
  // The counts and the verified list of this race; hellos that outlive the race keep them.
  auto outcomes = outcomes_;
  auto verified = verifiedCandidates_;
  const std::shared_ptr<HttpClient> http = helloClient();
  for (const QString& url : std::as_const(candidates)) {
    // The lambda captures nothing and takes all it needs by value: parameters are copied into the
    // coroutine frame, whereas captures would die with the lambda object at the end of this
    // iteration, while the hello is still under way.
    auto one = [](std::shared_ptr<HttpClient> http, QString url, std::shared_ptr<Race> state,
                  std::shared_ptr<QMap<QString, int>> outcomes, std::shared_ptr<QStringList> verified) -> QCoro::Task<void> {
      const QString outcome = co_await sayHello(std::move(http), url);
      (*outcomes)[outcome] += 1;
      if (outcome == QLatin1String("ok")) {
        verified->append(url);
        // A later success is still added to the verified list but cannot replace the winner.
        if (!state->decided.isDone()) state->decided.set(std::optional<QString>(url));
        co_return;
      }
      if (--state->remaining == 0 && !state->decided.isDone()) state->decided.set(std::nullopt);
    };
    QCoro::Task<void> started = one(http, url, state, outcomes, verified);  // runs on; frees itself at its end
  }
  AsyncResult<std::optional<QString>> decided = state->decided;
  // From here on no member is used, so the race can finish after the resolver has been destroyed.
  std::optional<QString> winner = co_await decided;
  co_return winner;
}

void EndpointResolver::fallbackToDefault() {
  // Prefers the first relay address, which needs no name lookup, over the default host.
  baseUrl_ = QStringLiteral("https://") + (relayIps_.isEmpty() ? defaultHost_ : relayIps_.first());
  verified_ = false;
}

QCoro::Task<QString> EndpointResolver::resolve() {
  QPointer<EndpointResolver> self(this);
  dnsSource_.clear();
  dnsCount_.clear();
  // New containers instead of cleared ones: late hellos of an earlier race still hold the old
  // pointers and keep writing there, so they cannot distort this run's numbers.
  verifiedCandidates_ = std::make_shared<QStringList>();
  outcomes_ = std::make_shared<QMap<QString, int>>();
  const QStringList list = co_await candidates();
  // No URL can be given once the object is gone, so the awaiting caller gets an exception.
  if (!self) throw std::runtime_error("endpoint resolver went away");
  ServiceLog::debug(QStringLiteral("endpoint candidates (%1): ").arg(list.size()) + listText(list));
  std::optional<QString> winner;
  if (list.isEmpty()) {
    fallbackToDefault();
    ServiceLog::warn(QStringLiteral("endpoint: no candidates, fallback=") + baseUrl_);
  } else {
    winner = co_await race(list);
    if (!self) throw std::runtime_error("endpoint resolver went away");
    if (!winner) {
      fallbackToDefault();
      ServiceLog::warn(QStringLiteral("endpoint: all %1 candidates failed hello, fallback=").arg(list.size()) + baseUrl_);
    } else {
      baseUrl_ = *winner;
      verified_ = true;
      ServiceLog::info(QStringLiteral("endpoint: %1 won hello race (%2 verified)").arg(baseUrl_).arg(verifiedCandidates_->size()));
    }
  }
  // If this check throws, baseUrl_ and verified_ have already changed, while lastReport_ still
  // describes the previous run.
  const QUrl parsed(baseUrl_, QUrl::StrictMode);
  if (!parsed.isValid()) throw std::invalid_argument(("endpoint base URL does not parse: " + parsed.errorString()).toStdString());
  // The outcome map is copied at this moment: hellos that finish later show up in outcomeCounts()
  // but not in the report.
  lastReport_ = EndpointRaceReport{dnsSource_, dnsCount_, int(list.size()), *outcomes_, winner, verified_};
  hasReport_ = true;
  const QString url = baseUrl_;  // a copy: co_return would move the member out
  co_return url;
}

}  // namespace vosk
