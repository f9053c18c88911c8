/*
 * Resolves a host through layers tried in order, each one only when those before it gave no
 * address. A fresh cache entry answers first, then DNS-over-HTTPS, plain UDP and the system
 * lookup, and an expired cache entry is the last resort. Within the two DNS layers all servers are
 * asked at once and the first non-empty answer wins. Only DNS-over-HTTPS answers are written to
 * the cache, so the last resort never holds a plain or system result. Code that resumes after a
 * wait checks that the resolver still exists before it touches members.
 */
#include "app/service/discovery/dns_resolver.h"

#include "app/foundation/async_result.h"
#include "app/foundation/clock.h"
#include "app/foundation/crypto.h"
#include "app/service/discovery/dns_packet.h"
#include "app/service/discovery/endpoint_settings.h"
#include "app/service/transport/http_client.h"
#include "app/service/discovery/ipv4.h"
#include "app/service/transport/json_text.h"
#include "app/service/service_log.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QUdpSocket>
#include <QUrlQuery>
#include <stdexcept>

namespace vosk {
namespace {

QString listText(const QStringList& list) { return u'[' + list.join(QStringLiteral(", ")) + u']'; }

std::runtime_error replyError(const char* what) { return std::runtime_error(what); }

// "a.b.c.d" or "a.b.c.d:port" (53 when none).
std::pair<QHostAddress, quint16> serverAddress(const QString& server) {
  // With "a.b.c.d:5353" the port is 5353 and the host is the part before the colon. A port of 0 or
  // 70000 is refused: the port stays 53 and the whole text becomes the host, which does not parse
  // as an address, so plainQuery rejects it.
  const qsizetype colon = server.lastIndexOf(u':');
  quint16 port = 53;
  QString host = server;
  if (colon > 0) {
    bool ok = false;
    const uint p = server.mid(colon + 1).toUInt(&ok);
    if (ok && p > 0 && p <= 65535) {
      port = quint16(p);
      host = server.left(colon);
    }
  }
  return {QHostAddress(host), port};
}

quint16 randomId() {
  const QByteArray b = crypto::randomBytes(2);
  // The casts keep a byte of 0x80 or more from being sign-extended where char is signed. Bytes
  // 0x12 and 0x34 give 0x1234.
  return quint16((static_cast<unsigned char>(b[0]) << 8) | static_cast<unsigned char>(b[1]));
}

}  // namespace

DnsResolver::DnsResolver(QStringList resolvers, QObject* parent)
    : QObject(parent), doh_(new HttpClient(this)), alive_(std::make_shared<bool>(true)) {
  const EndpointSettings settings = EndpointSettings::load();
  resolvers_ = resolvers.isEmpty() ? settings.dohResolvers : std::move(resolvers);
  plainServers_ = settings.plainDnsServers;
  // Limit for one DNS-over-HTTPS reply: 256 × 1024 = 262,144 bytes.
  doh_->setMaxReplyBytes(256 * 1024);
}

DnsResolver::~DnsResolver() { *alive_ = false; }

QCoro::Task<QStringList> DnsResolver::resolve(QString host) {
  // The resolver can be destroyed during any of the waits below. After each one this pointer
  // decides whether sources_ and the next layer may still be used; if not, what has been found so
  // far is returned.
  QPointer<DnsResolver> self(this);
  const qint64 now = Clock::instance().nowMs();
  // An expired entry is skipped here but not removed, because the last step of this method falls
  // back on it. Entries are never empty, since dohQuery stores only answers with addresses.
  if (auto it = cache_.constFind(host); it != cache_.constEnd() && now <= it->expiresAtMs) {
    ServiceLog::debug(QStringLiteral("DoH cache hit: ") + host + QStringLiteral(" → ") + listText(it->ips));
    sources_[host] = QStringLiteral("cache");
    co_return it->ips;
  }
  ServiceLog::debug(QStringLiteral("DoH resolving: ") + host);
  QStringList ips = co_await dohAll(host);
  if (!self) co_return ips;
  if (!ips.isEmpty()) {
    sources_[host] = QStringLiteral("doh");
    co_return ips;
  }
  ips = co_await plainAll(host);
  if (!self) co_return ips;
  if (!ips.isEmpty()) {
    sources_[host] = QStringLiteral("plain");
    co_return ips;
  }
  ips = co_await systemLookup(host);
  if (!self) co_return ips;
  if (!ips.isEmpty()) {
    sources_[host] = QStringLiteral("system");
    co_return ips;
  }
  // Gives an empty list when the host was never cached. The source is recorded as "none" even when
  // stale addresses are returned.
  QStringList stale = cache_.value(host).ips;
  sources_[host] = QStringLiteral("none");
  ServiceLog::warn(QStringLiteral("all DNS layers failed for ") + host + QStringLiteral(", stale fallback=") + listText(stale));
  co_return stale;
}

// ---- DNS-over-HTTPS ---------------------------------------------------------------------------

DnsResolver::DohAnswer DnsResolver::parseDohReply(const QByteArray& raw) {
  DohAnswer answer;
  const QByteArray body = raw.trimmed();
  // An empty body means no addresses, not a failure, and so does a missing or null "Answer" below.
  if (body.isEmpty()) return answer;
  const auto parsed = JsonText::parse(body);
  if (!parsed || !parsed->is_object()) throw replyError("DoH reply is not a JSON object");
  const auto it = parsed->find("Answer");
  if (it == parsed->end() || it->is_null()) return answer;
  if (!it->is_array()) throw replyError("DoH Answer is not a list");
  for (const auto& record : *it) {
    if (!record.is_object()) continue;
    const auto type = record.find("type");
    if (type == record.end()) continue;
    // A member of the wrong type rejects the whole reply, including addresses already read from
    // earlier records. A missing type or data member only skips its record.
    if (!type->is_number_integer()) throw replyError("DoH answer type is not an integer");
    // Type 1 is an A record. Others, such as the CNAME records that often come before it, are
    // passed over; a negative number is held as signed and fails the first test.
    if (!(type->is_number_unsigned() && type->get<std::uint64_t>() == 1)) continue;
    const auto data = record.find("data");
    if (data == record.end()) continue;
    if (!data->is_string()) throw replyError("DoH answer data is not a text");
    const QString ip = QString::fromStdString(data->get<std::string>());
    if (ip.isEmpty() || !Ipv4::isAdmissible(ip)) continue;
    qint64 ttl = kMaxTtlSec;
    if (const auto t = record.find("TTL"); t != record.end()) {
      if (!t->is_number_integer()) throw replyError("DoH answer TTL is not an integer");
      // Limited while still unsigned, so a huge value cannot turn negative in the conversion:
      // 86400 becomes 300. A negative TTL passes through the other branch and is raised to the
      // minimum by dohQuery.
      if (t->is_number_unsigned()) ttl = qint64(std::min<std::uint64_t>(t->get<std::uint64_t>(), kMaxTtlSec));
      else ttl = t->get<std::int64_t>();
    }
    answer.ips << ip;
    answer.minTtlSec = std::min(answer.minTtlSec, ttl);
  }
  return answer;
}

QCoro::Task<QStringList> DnsResolver::dohQuery(QString resolverUrl, QString host) {
  QPointer<DnsResolver> self(this);
  HttpRequest request;
  request.method = "GET";
  // A query already present in the configured URL is dropped, since name and type replace it.
  const qsizetype q = resolverUrl.indexOf(u'?');
  request.baseUrl = q < 0 ? resolverUrl : resolverUrl.left(q);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("name"), host);
  query.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
  request.query = query.toString(QUrl::FullyEncoded);
  request.contentType.clear();
  request.headers.set("Accept", QByteArrayLiteral("application/dns-json"));
  request.timeouts = HttpTimeouts{kDohTimeoutMs, kDohTimeoutMs, kDohTimeoutMs};
  QByteArray body;
  try {
    const HttpResponse response = co_await doh_->send(request);
    body = response.raw;
  } catch (const TransportError& e) {
    // Any status below 500 is an answer to read (a 404 page is then not JSON and fails below).
    const auto status = e.status();
    // Without a stored response, as after a broken connection, there is no body to read, so the
    // error goes on to the caller; dohAll logs it and counts the query as empty.
    if (e.kind() != TransportErrorKind::badStatus || !status || *status >= 500 || !e.response()) throw;
    body = e.response()->raw;
  }
  const DohAnswer answer = parseDohReply(body);
  // Every resolver that answers with addresses stores them, even after another has won the race,
  // so the entry can differ from the list that dohAll returned.
  if (!answer.ips.isEmpty() && self) {
    // The lifetime ends up between 60 and 300 s. TTLs of 120 and 30 have a minimum of 30, which is
    // raised to 60, so the entry expires 60,000 ms from now.
    const qint64 lifetime = std::max(answer.minTtlSec, kMinTtlSec);
    cache_.insert(host, DohCacheEntry{answer.ips, Clock::instance().nowMs() + lifetime * 1000});
  }
  co_return answer.ips;
}

namespace {

// One query of a layer, racing its siblings: the first non-empty answer completes the layer;
// the last one to end empty completes it with nothing.
struct LayerRace {
  AsyncResult<QStringList> result;
  // Queries that have not ended yet.
  int remaining = 0;
};

}  // namespace

QCoro::Task<QStringList> DnsResolver::dohAll(QString host) {
  if (resolvers_.isEmpty()) co_return QStringList();
  auto race = std::make_shared<LayerRace>();
  // Set to the full count before any query starts, because a query may end without suspending,
  // while the loop is still running. Were it counted up in the loop, the first such query with no
  // addresses would reach 0 and end the race too early.
  race->remaining = int(resolvers_.size());
  QPointer<DnsResolver> self(this);
  for (const QString& url : std::as_const(resolvers_)) {
    // The lambda captures nothing and takes everything as parameters: those are copied into the
    // coroutine and live as long as it does, whereas captures would go with the lambda object at
    // the end of the iteration.
    auto one = [](QPointer<DnsResolver> self, std::shared_ptr<LayerRace> race, QString url,
                  QString host) -> QCoro::Task<void> {
      QStringList ips;
      if (self) {
        try {
          ips = co_await self->dohQuery(url, host);
        } catch (const std::exception& e) {
          ServiceLog::warn(QStringLiteral("DoH query failed (") + url + QStringLiteral("): ") + QString::fromUtf8(e.what()));
        } catch (...) {
          ServiceLog::warn(QStringLiteral("DoH query failed (") + url + QStringLiteral("): unknown error"));
        }
      }
      // Reached after success and failure alike, so the race cannot wait for a query that failed.
      // With three resolvers of which two end empty, the count goes 3, 2, 1 and the third decides:
      // its addresses complete the race, or the count of 0 completes it with nothing.
      --race->remaining;
      if (!ips.isEmpty() && !race->result.isDone()) {
        ServiceLog::debug(QStringLiteral("DoH resolved: ") + host + QStringLiteral(" → ") + listText(ips) +
                          QStringLiteral(" (via ") + url + u')');
        race->result.set(ips);
      } else if (race->remaining == 0) {
        race->result.set(QStringList());
      }
    };
    QCoro::Task<void> started = one(self, race, url, host);  // runs on; frees itself at its end
  }
  AsyncResult<QStringList> result = race->result;
  QStringList ips = co_await result;
  co_return ips;
}

// ---- plain DNS --------------------------------------------------------------------------------

QCoro::Task<QStringList> DnsResolver::plainQuery(QString server, QString host) {
  const auto target = serverAddress(server);
  const QHostAddress address = target.first;
  const quint16 port = target.second;
  // The reply handler, the error handler and the timer each hold a copy of this result, and the
  // first to complete it ends the wait. No member is used in this method, so a query may outlast
  // the resolver.
  AsyncResult<QStringList> result;
  auto* socket = new QUdpSocket();
  TimerHandle timer;
  try {
    // This also catches server texts that could not be parsed, since they give a null address.
    if (address.protocol() != QAbstractSocket::IPv4Protocol) throw std::runtime_error("not an IPv4 server address");
    const quint16 id = randomId();
    // Port 0 lets the system choose a free local port.
    if (!socket->bind(QHostAddress::AnyIPv4, 0)) throw std::runtime_error(socket->errorString().toStdString());
    QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket, result, address, port, id]() mutable {
      // Reads until nothing is pending, because readyRead is not emitted again for later datagrams
      // while one is left unread.
      while (socket->hasPendingDatagrams()) {
        QHostAddress from;
        quint16 fromPort = 0;
        // pendingDatagramSize can return -1, which must not become the size of the buffer.
        QByteArray datagram(int(std::max<qint64>(socket->pendingDatagramSize(), 0)), '\0');
        const qint64 n = socket->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
        if (n < 0) continue;
        datagram.truncate(n);
        // Only the server we asked may answer; anything else on the port is ignored.
        if (fromPort != port || !from.isEqual(address, QHostAddress::TolerantConversion)) continue;
        QStringList ips;
        for (const QString& ip : DnsPacket::parseAnswers(datagram, id))
          if (Ipv4::isAdmissible(ip)) ips << ip;
        result.set(ips);
        return;
      }
    });
    QObject::connect(socket, &QUdpSocket::errorOccurred, socket, [socket, result, server]() mutable {
      if (result.isDone()) return;
      ServiceLog::warn(QStringLiteral("plain DNS ") + server + QStringLiteral(" socket error: ") + socket->errorString());
      result.set(QStringList());
    });
    // UDP does not report a lost query or reply, so only this timer ends a silent wait, after 2 s.
    // It and both handlers are set up before the query is sent.
    timer = Clock::instance().schedule(kPlainTimeoutMs, nullptr, [result]() mutable { result.set(QStringList()); });
    const QByteArray query = DnsPacket::buildQuery(id, host);
    // A failed write can emit errorOccurred before it returns. That handler has then logged the
    // error and completed the result, so a second report is skipped.
    if (socket->writeDatagram(query, address, port) != query.size() && !result.isDone())
      throw std::runtime_error(socket->errorString().toStdString());
  } catch (const std::exception& e) {
    ServiceLog::warn(QStringLiteral("plain DNS ") + server + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    result.set(QStringList());
  }
  // Failures above have completed the result too, so every path comes through this wait and the
  // cleanup after it.
  QStringList ips = co_await result;
  timer.cancel();
  socket->close();
  // Deleted later, not at once, because this code may be resuming from inside one of the socket's
  // own signal handlers.
  socket->deleteLater();
  co_return ips;
}

QCoro::Task<QStringList> DnsResolver::plainAll(QString host) {
  if (plainServers_.isEmpty()) co_return QStringList();
  // The same race as in dohAll, with the count again set before the first query starts. No try
  // block is needed around plainQuery, as it turns its failures into an empty list.
  auto race = std::make_shared<LayerRace>();
  race->remaining = int(plainServers_.size());
  for (const QString& server : std::as_const(plainServers_)) {
    auto one = [](QPointer<DnsResolver> self, std::shared_ptr<LayerRace> race, QString server,
                  QString host) -> QCoro::Task<void> {
      QStringList ips;
      if (self) ips = co_await self->plainQuery(server, host);
      --race->remaining;
      if (!ips.isEmpty() && !race->result.isDone()) {
        ServiceLog::info(QStringLiteral("plain DNS resolved: ") + host + QStringLiteral(" → ") + listText(ips) +
                         QStringLiteral(" (via ") + server + u')');
        race->result.set(ips);
      } else if (race->remaining == 0) {
        race->result.set(QStringList());
      }
    };
    QCoro::Task<void> started = one(QPointer<DnsResolver>(this), race, server, host);
  }
  AsyncResult<QStringList> result = race->result;
  QStringList ips = co_await result;
  co_return ips;
}

// ---- system lookup ----------------------------------------------------------------------------

QCoro::Task<QStringList> DnsResolver::systemLookup(QString host) {
  // QHostInfo has no time limit of its own: ours ends the wait (and the lookup) after 3 s.
  struct Outcome {
    QStringList ips;
    QString error;
  };
  AsyncResult<Outcome> result;
  // Stays empty when a replacement lookup is set; the time-out then ends the wait but cannot stop
  // that lookup.
  std::function<void()> abort;
  QObject* context = nullptr;
  if (systemLookup_) {
    auto run = [](SystemLookup lookup, QString host, AsyncResult<Outcome> result) -> QCoro::Task<void> {
      try {
        const QStringList ips = co_await lookup(host);
        result.set(Outcome{ips, {}});
      } catch (const std::exception& e) {
        result.set(Outcome{{}, QString::fromUtf8(e.what())});
      }
    };
    QCoro::Task<void> started = run(systemLookup_, host, result);
  } else {
    // Receiver for the lookup callback, separate from the resolver so that destroying the resolver
    // does not drop the callback. It is released after the wait.
    context = new QObject();
    const int lookupId = QHostInfo::lookupHost(host, context, [result](const QHostInfo& info) mutable {
      Outcome out;
      if (info.error() != QHostInfo::NoError) out.error = info.errorString();
      for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) out.ips << a.toString();
      result.set(out);
    });
    abort = [lookupId] { QHostInfo::abortHostLookup(lookupId); };
  }
  TimerHandle timer = Clock::instance().schedule(kSystemTimeoutMs, nullptr, [result, abort]() mutable {
    if (result.isDone()) return;
    if (abort) abort();
    result.set(Outcome{{}, QStringLiteral("timed out after 3 s")});
  });
  const Outcome out = co_await result;
  timer.cancel();
  if (context) context->deleteLater();
  // A lookup that reports an error counts as empty, which sends resolve on to the stale cache
  // entry.
  if (!out.error.isEmpty()) {
    ServiceLog::warn(QStringLiteral("system DNS failed for ") + host + QStringLiteral(": ") + out.error);
    co_return QStringList();
  }
  QStringList ips;
  // Keeps the first of each repeated address in the system's order: X, Y, X becomes X, Y.
  for (const QString& ip : out.ips)
    if (Ipv4::isAdmissible(ip) && !ips.contains(ip)) ips << ip;
  if (!ips.isEmpty()) ServiceLog::info(QStringLiteral("system DNS resolved: ") + host + QStringLiteral(" → ") + listText(ips));
  co_return ips;
}

}  // namespace vosk
