// Downloading and verifying a 64 MB installer from a loopback server: BM_ClientDownloadVerify runs
// the update's own download (into a fresh private folder, then the digest from the file) and stops
// where the installer would start; BM_CurlSha256sum is the baseline, `curl -o` of the same address
// followed by `sha256sum` of the file, in the same run. The server is a plain blocking one on its
// own thread, the same for both. Target: the client within 1.5 times the baseline.
// Run: build-bench/bin/upgrade_download_bench
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "app/foundation/app_quit.h"
#include "app/foundation/service_registry.h"
#include "app/shell/update/installer_launcher.h"
#include "app/shell/update/upgrade_controller.h"

namespace vosk {
namespace {

constexpr int kSize = 64 * 1024 * 1024;

// Serves the same bytes to every connection, one connection at a time.
class BlockingServer {
 public:
  // The socket is bound, its port read and listening begun before the thread starts, so url() is
  // valid and connections can queue as soon as the constructor returns.
  explicit BlockingServer(QByteArray body) : body_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Zero-initialised, so the port is 0 and the system picks a free one; getsockname then reads
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  // The flag must be set before shutdown wakes the blocked accept, so that the loop sees it and
  // ends. The join comes before the members the thread uses are destroyed.
  ~BlockingServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/VoskVPN_latest.exe").arg(port_); }

 private:
  void serve() {
    while (!stopping_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      char buffer[4096];
      std::string head;
      // The end of the request head can be split between reads, so it is searched for in all the
      // text so far. The head's content is ignored: any path gets the same body.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, std::size_t(n));
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
                                "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n";
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      qsizetype sent = 0;
      // send may accept only part of the rest, so each call goes on from `sent`. MSG_NOSIGNAL
      // turns a client that hung up into an error return instead of a signal that would end the
      // benchmark.
      while (sent < body_.size()) {
        const ssize_t n = ::send(client, body_.constData() + sent, std::size_t(body_.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
      ::close(client);
    }
  }
  QByteArray body_;
  int fd_ = -1;
  quint16 port_ = 0;
  // Written by the destroying thread and read by the serving one, hence atomic.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Completes at once without ending anything, so a quit requested through the registry leaves the
// benchmark process running.
class NoQuit final : public AppQuit {
 public:
  QCoro::Task<void> quit(Options) override { co_return; }
};

struct World {
  QByteArray body;
  QString digest;
  std::unique_ptr<BlockingServer> server;
  QTemporaryDir root;
};
// Benchmark functions receive only their state, so main publishes the shared data here. It is set
// just for the run, and both benchmarks use it without a null check.
World* g_world = nullptr;

void BM_ClientDownloadVerify(benchmark::State& state) {
  RecordingInstallerLauncher launcher;
  NoQuit quit;
  // The registry is given the address of a local object, so the entry is removed again before this
  // function returns.
  ServiceRegistry::instance().putExternal<AppQuit>(&quit);
  UpgradeController::Dependencies deps;
  deps.launcher = &launcher;
  deps.downloadRoot = g_world->root.path();
  InstallerDownload::Options options;
  // The test server speaks plain HTTP on 127.0.0.1.
  options.allowLoopbackHttp = true;
  deps.download = options;
  UpgradeController controller(std::move(deps));
  const UpgradeArtifact artifact{QStringLiteral("direct"), g_world->server->url(), g_world->digest, {}, {}};
  for (auto _ : state) {
    bool done = false;
    // The lambda captures nothing and takes parameters instead: those are kept in the coroutine's
    // own frame, while captures would live in the lambda object.
    auto run = [](UpgradeController* c, UpgradeArtifact a, bool* done) -> QCoro::Task<void> {
      co_await c->download(a);
      *done = true;
    };
    // The task is held until `done` is set. The loop sleeps between events, so waiting takes no
    // processor time from the server thread.
    QCoro::Task<void> task = run(&controller, artifact, &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (launcher.opened.isEmpty()) {
      state.SkipWithError(("the download failed: " + controller.errorKey()).toStdString().c_str());
      break;
    }
    // The file goes first because rmdir removes only an empty folder. This cleanup is inside the
    // timed loop, as is the removal in the baseline.
    QFile::remove(launcher.opened.last());
    QDir().rmdir(QFileInfo(launcher.opened.last()).absolutePath());
  }
  // The cast makes the product 64-bit: 32 iterations already give 2,147,483,648 bytes, one more
  // than an int holds.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize);
  ServiceRegistry::instance().remove<AppQuit>();
}

void BM_CurlSha256sum(benchmark::State& state) {
  const QString file = QDir(g_world->root.path()).filePath(QStringLiteral("curl_download.exe"));
  for (auto _ : state) {
    QProcess shell;
    // The word after the script becomes $0, so the file is $1 and the address $2. Because of && a
    // failed curl gives the shell its exit code and sha256sum does not run.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("curl -s -o \"$1\" \"$2\" && sha256sum \"$1\""), QStringLiteral("sh"), file,
                 g_world->server->url()});
    shell.waitForFinished(-1);
    const QByteArray out = shell.readAllStandardOutput();
    // sha256sum prints the digest before the file name, so comparing the start of the output is
    // enough.
    if (shell.exitCode() != 0 || !out.startsWith(g_world->digest.toLatin1())) {
      state.SkipWithError("curl or sha256sum failed");
      break;
    }
    QFile::remove(file);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize);
}

// Much of the work happens in other threads and processes, which the main thread's CPU time would
// miss; wall time covers it for both.
BENCHMARK(BM_ClientDownloadVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CurlSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Prints the ratio of the two medians (or means) after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the aggregates are reported after the single runs, so the median replaces
      // their times; without them the single run's time stays. Names carry suffixes, hence the
      // prefix match below.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const double ms = run.GetAdjustedRealTime();
      if (run.benchmark_name().find("BM_ClientDownloadVerify") == 0) client_ = ms;
      if (run.benchmark_name().find("BM_CurlSha256sum") == 0) baseline_ = ms;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A benchmark filtered out on the command line leaves its time at 0, and no ratio is printed.
    if (client_ > 0 && baseline_ > 0)
      std::printf("download and verify: client %.1f ms, curl + sha256sum %.1f ms: %.2fx (target within 1.5x)\n", client_,
                  baseline_, client_ / baseline_);
  }

 private:
  double client_ = 0;
  double baseline_ = 0;
};

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vosk::World world;
  world.body = QByteArray(vosk::kSize, Qt::Uninitialized);
  // The product wraps at 32 bits and its top byte is kept: i = 1 gives 0x9E, i = 2 gives 0x3C. The
  // content is therefore the same in each run.
  for (int i = 0; i < world.body.size(); ++i) world.body[i] = char((i * 2654435761u) >> 24);
  world.digest = QString::fromLatin1(QCryptographicHash::hash(world.body, QCryptographicHash::Sha256).toHex());
  world.server = std::make_unique<vosk::BlockingServer>(world.body);
  vosk::g_world = &world;
  benchmark::Initialize(&argc, argv);
  vosk::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  vosk::g_world = nullptr;
  return 0;
}
