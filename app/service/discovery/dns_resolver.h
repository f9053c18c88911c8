#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vosk {

class HttpClient;

// A cached DNS-over-HTTPS answer.
struct DohCacheEntry {
  QStringList ips;
  qint64 expiresAtMs = 0;  // wall clock
};

// Turns provider host names into public IPv4 addresses where the system resolver may be blocked
// or poisoned: cached DNS-over-HTTPS answers, DNS-over-HTTPS against every resolver at once,
// plain DNS over UDP against every server at once, the system lookup, and last a stale cache
// entry. Remembers per host which layer answered.
class DnsResolver : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kDohTimeoutMs = 5'000;
  static constexpr qint64 kPlainTimeoutMs = 2'000;
  static constexpr qint64 kSystemTimeoutMs = 3'000;
  static constexpr qint64 kMinTtlSec = 60;
  static constexpr qint64 kMaxTtlSec = 300;

  // An empty resolver list means the built-in one; plain servers are always the built-in ones.
  explicit DnsResolver(QStringList resolvers = {}, QObject* parent = nullptr);
  ~DnsResolver() override;

  // Never fails; may be empty. Records the answering layer in sources().
  QCoro::Task<QStringList> resolve(QString host);

  // Layers, each of them never failing.
  QCoro::Task<QStringList> dohAll(QString host);
  QCoro::Task<QStringList> plainAll(QString host);
  QCoro::Task<QStringList> systemLookup(QString host);
  // One resolver; throws on a failed query (status 500 or more, transport failure, bad reply).
  QCoro::Task<QStringList> dohQuery(QString resolverUrl, QString host);
  // One server ("ip" or "ip:port"); never fails.
  QCoro::Task<QStringList> plainQuery(QString server, QString host);

  // Reads a DNS-over-HTTPS JSON body: the kept public addresses and the smallest TTL among them
  // (300 when none gives one). Throws std::runtime_error for a body that is not a JSON object or
  // that holds members of the wrong type.
  struct DohAnswer {
    QStringList ips;
    qint64 minTtlSec = kMaxTtlSec;
  };
  static DohAnswer parseDohReply(const QByteArray& body);

  // Replaces the operating system's lookup (tests: no name may leave the machine).
  using SystemLookup = std::function<QCoro::Task<QStringList>(QString host)>;
  void setSystemLookup(SystemLookup lookup) { systemLookup_ = std::move(lookup); }

  const QStringList& resolvers() const { return resolvers_; }
  const QStringList& plainServers() const { return plainServers_; }
  const QHash<QString, QString>& sources() const { return sources_; }
  const QHash<QString, DohCacheEntry>& cache() const { return cache_; }

 private:
  QStringList resolvers_;
  QStringList plainServers_;
  HttpClient* doh_;
  QHash<QString, DohCacheEntry> cache_;
  QHash<QString, QString> sources_;
  std::shared_ptr<bool> alive_;
  SystemLookup systemLookup_;
};

}  // namespace vosk
