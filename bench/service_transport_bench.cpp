// Requests per second through the main client against the local provider on 127.0.0.1:
// BM_PlainJson posts to a plain route (no envelope stage, no signature), BM_SealedSigned to a
// route under /api/v1/app/ (canonical body, device signature, AES-GCM seal, sealed reply opened).
// Both echo the body back, so both directions carry the same bytes. BM_RawQnam is the baseline:
// the same plain request through a bare QNetworkAccessManager against the same server, in the
// same run. Targets: the main client's plain request within twice the bare one, and sealed at
// most twice the plain request, for 1 KB and 256 KB. Run: build/bin/service_transport_bench
#include <benchmark/benchmark.h>

#include "app/foundation/crypto.h"
#include "app/foundation/secret_store.h"
#include "app/service/service_stack.h"
#include "sim/provider/provider_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <stdexcept>

namespace vosk {
namespace {

class MemorySecrets : public SecretStore {
 public:
  QCoro::Task<std::optional<QString>> read(const QString& name) override {
    if (!values_.contains(name)) co_return std::nullopt;
    co_return QString(values_.value(name));
  }
  QCoro::Task<void> write(const QString& name, const QString& value) override {
    values_.insert(name, value);
    co_return;
  }
  QCoro::Task<void> writeAll(const QList<std::pair<QString, QString>>& entries) override {
    for (const auto& [name, value] : entries) values_.insert(name, value);
    co_return;
  }
  QCoro::Task<void> remove(const QString& name) override {
    values_.remove(name);
    co_return;
  }

 private:
  QMap<QString, QString> values_;
};

struct World {
  sim::ProviderServer server;
  MemorySecrets secrets;
  std::unique_ptr<ServiceStack> stack;
  QNetworkAccessManager bare;
};
World* g_world = nullptr;

constexpr const char* kSealedPath = "/api/v1/app/bench/echo";
constexpr const char* kPlainPath = "/bench/echo";

QCoro::Task<void> capture(QCoro::Task<HttpResponse> task, bool* done, std::exception_ptr* error) {
  try {
    HttpResponse r = co_await std::move(task);
    benchmark::DoNotOptimize(r.body);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}

void postAndWait(const QString& path, const Json& body) {
  bool done = false;
  std::exception_ptr error;
  QCoro::Task<void> running = capture(g_world->stack->api().post(path, body), &done, &error);
  QElapsedTimer guard;
  guard.start();
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (guard.elapsed() > 30'000) throw std::runtime_error("request did not finish");
  }
  if (error) std::rethrow_exception(error);
}

// The baseline: one POST through a bare QNetworkAccessManager, the reply read whole and parsed
// as the main client does.
void barePostAndWait(const QString& path, const QByteArray& payload) {
  QNetworkRequest request(QUrl(g_world->server.baseUrl() + path));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("Accept", "application/json");
  QNetworkReply* reply = g_world->bare.post(request, payload);
  QElapsedTimer guard;
  guard.start();
  while (!reply->isFinished()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (guard.elapsed() > 30'000) throw std::runtime_error("request did not finish");
  }
  if (reply->error() != QNetworkReply::NoError) throw std::runtime_error(reply->errorString().toStdString());
  const QByteArray bytes = reply->readAll();
  benchmark::DoNotOptimize(Json::parse(bytes.constBegin(), bytes.constEnd()));
  reply->deleteLater();
}

Json bodyOf(qint64 bytes) {
  return Json{{"payload", std::string(static_cast<size_t>(bytes), 'a')}, {"n", 1}};
}

void run(benchmark::State& state, const char* path) {
  const Json body = bodyOf(state.range(0));
  for (auto _ : state) postAndWait(QString::fromLatin1(path), body);
  state.counters["req/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

void BM_RawQnam(benchmark::State& state) {
  const QByteArray payload = QByteArray::fromStdString(bodyOf(state.range(0)).dump());
  for (auto _ : state) barePostAndWait(QString::fromLatin1(kPlainPath), payload);
  state.counters["req/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
void BM_PlainJson(benchmark::State& state) { run(state, kPlainPath); }
void BM_SealedSigned(benchmark::State& state) { run(state, kSealedPath); }

BENCHMARK(BM_RawQnam)->Arg(1024)->Arg(256 * 1024)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainJson)->Arg(1024)->Arg(256 * 1024)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SealedSigned)->Arg(1024)->Arg(256 * 1024)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  using namespace vosk;
  World world;
  g_world = &world;
  if (!world.server.listen()) return 1;
  const auto echo = [](sim::RouteContext& ctx) { return sim::RouteReply::data(ctx.body); };
  world.server.route(QString::fromLatin1(kSealedPath), echo);
  world.server.route(QString::fromLatin1(kPlainPath), echo, sim::RouteOptions{false, false});

  HandshakeKeys keys;
  keys.keys = {{world.server.signingKeyId(), QString::fromLatin1(crypto::base64Encode(world.server.signingPublicKey()))}};
  keys.label = world.server.sessionKeyLabel();
  ServiceStack::Options options;
  options.apiBase = world.server.baseUrl();
  options.keys = keys;
  options.secureStorage = &world.secrets;
  world.stack = std::make_unique<ServiceStack>(std::move(options));
  // Handshake and registration happen once, before measuring.
  postAndWait(QString::fromLatin1(kSealedPath), bodyOf(16));
  postAndWait(QString::fromLatin1(kPlainPath), bodyOf(16));
  barePostAndWait(QString::fromLatin1(kPlainPath), QByteArray::fromStdString(bodyOf(16).dump()));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  world.stack.reset();
  return 0;
}
