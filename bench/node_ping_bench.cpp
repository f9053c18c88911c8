// A ping of 100 loopback nodes through the host: the application's ping service calls
// `ping.run` over the real channel layer, the host's VpnPlugin hands it to the stand-in core,
// which connects to each node twice (two rounds). Side by side: 100 parallel raw TCP connects
// from the application to the same listeners. Target: the host's ping within 2x the raw connects.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <atomic>
#include <poll.h>
#include <thread>

#include "app/nodes/node_ping_service.h"
#include "app/vpn/host_probe_channel.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "sim/common/sealed_payload.h"
#include "sim/common/socket_shim.h"
#include "test_support/task_runner.h"

namespace vosk {
namespace {

constexpr int kNodes = 100;

// 100 listeners whose connections a thread of their own accepts and drops at once, so that
// neither side of the comparison pays for the accepting on the UI thread.
struct Listeners {
  std::vector<sim::net::Socket> sockets;
  std::vector<uint16_t> ports;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  Listeners() {
    for (int i = 0; i < kNodes; ++i) {
      uint16_t port = 0;
      sockets.push_back(sim::net::ListenTcp("127.0.0.1", 0, &port, nullptr));
      ports.push_back(port);
    }
    acceptor = std::thread([this] {
      std::vector<pollfd> fds;
      for (auto s : sockets) fds.push_back(pollfd{s, POLLIN, 0});
      while (!stopping) {
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        for (auto& f : fds)
          if (f.revents & POLLIN) {
            const sim::net::Socket c = sim::net::Accept(f.fd);
            if (c != sim::net::kInvalidSocket) sim::net::Close(c);
          }
      }
    });
  }
  ~Listeners() {
    stopping = true;
    acceptor.join();
    for (auto s : sockets) sim::net::Close(s);
  }
};

Listeners& listeners() {
  static Listeners l;
  return l;
}

QList<ServerNode> nodes() {
  QList<ServerNode> out;
  for (int i = 0; i < kNodes; ++i) {
    ServerNode n;
    n.id = i + 1;
    n.sealed = Json::parse(sim::SealNodePayload(sim::kDefaultSealKeyId, "127.0.0.1", listeners().ports[size_t(i)],
                                                "node-" + std::to_string(i + 1)));
    out.append(n);
  }
  return out;
}

void BM_RawParallelConnects(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    int connected = 0;
    for (const uint16_t port : listeners().ports) {
      auto socket = std::make_unique<QTcpSocket>();
      QObject::connect(socket.get(), &QTcpSocket::connected, [&connected] { ++connected; });
      socket->connectToHost(QHostAddress::LocalHost, port);
      sockets.push_back(std::move(socket));
    }
    test::detail::spinUntil([&] { return connected == kNodes; }, 10'000);
    if (connected != kNodes) state.SkipWithError("a connect failed");
  }
}
BENCHMARK(BM_RawParallelConnects)->Unit(benchmark::kMillisecond)->UseRealTime();

struct HostSide {
  test::PluginHost host;
  HostProbeChannel channel{host.app()};
  std::unique_ptr<NodePingService> ping;
  HostSide() {
    NodePingService::Dependencies deps;
    deps.channel = &channel;
    ping = std::make_unique<NodePingService>(std::move(deps));
  }
};

HostSide& hostSide() {
  static HostSide side;
  return side;
}

// One `ping.run` carrying all 100 outbounds; the core probes them in parallel.
void BM_HostPingOneBatch(benchmark::State& state) {
  const QList<ServerNode> list = nodes();
  NodePingService& ping = *hostSide().ping;
  test::runTask(ping.pingBatch(list), 60'000);  // the core library loads on the first call
  for (auto _ : state) {
    const auto results = test::runTask(ping.pingBatch(list), 60'000);
    for (const auto& r : results)
      if (!r) state.SkipWithError("a node did not answer");
  }
}
BENCHMARK(BM_HostPingOneBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ping service's pass over a country as the automatic switching runs it: one `ping.run` per
// node, 8 in flight.
void BM_HostPingAllEightInFlight(benchmark::State& state) {
  const QList<ServerNode> list = nodes();
  NodePingService& ping = *hostSide().ping;
  test::runTask(ping.pingBatch(list.mid(0, 1)), 60'000);
  for (auto _ : state) test::runTask(ping.pingAll(list, 8), 60'000);
}
BENCHMARK(BM_HostPingAllEightInFlight)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
