// A 200 KB notice body rendered to styled text (HTML5 parse, depth bound, styled elements)
// beside the HTML5 parse of the same body alone (target: within 3x), and a sealed TV request
// round trip (sealed body, sealed reply opened) against the TV stand-in beside the same request
// to a TV that answers plain (target: within 2x). The ratios are printed at the end.
#include "app/foundation/crypto.h"
#include "app/support/notices/html_document.h"
#include "app/support/notices/notice_body_renderer.h"
#include "app/support/tv/tv_http.h"
#include "app/support/tv/tv_protocol.h"
#include "app/support/tv/tv_push_client.h"
#include "sim/tv/tv_simulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

QString noticeBody(qsizetype bytes) {
  QString body;
  int i = 0;
  while (body.size() < bytes) {
    body += QStringLiteral("<h3>Section %1</h3><p>The nodes in <b>Tokyo</b> and <i>Osaka</i> restart at 04:%2 UTC; "
                           "see the <a href=\"https://vosk.example/status/%1\">status page</a>.</p>"
                           "<ul><li>Tokyo %1</li><li>Osaka %1</li></ul><blockquote>Connections drop briefly.</blockquote>"
                           "<p>Run <code>vosk --check</code> if needed.</p>\n")
                .arg(i)
                .arg(i % 60, 2, 10, QLatin1Char('0'));
    ++i;
  }
  return body;
}

void Baseline_HtmlParse200K(benchmark::State& state) {
  const QByteArray utf8 = noticeBody(200 * 1024).toUtf8();
  for (auto _ : state) {
    vosk::HtmlDocument doc = vosk::HtmlDocument::parseBytes(utf8);
    benchmark::DoNotOptimize(doc.body());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * utf8.size());
}

void NoticeRender200K(benchmark::State& state) {
  const QString body = noticeBody(200 * 1024);
  const vosk::NoticeStyle style;
  for (auto _ : state) benchmark::DoNotOptimize(vosk::NoticeBodyRenderer::render(body, style, 520));
  state.SetBytesProcessed(int64_t(state.iterations()) * body.toUtf8().size());
}

// Runs a task on the event loop until it ends.
template <typename T>
T run(QCoro::Task<T> task) {
  std::optional<T> result;
  bool done = false;
  auto wrapper = [&]() -> QCoro::Task<void> {
    result = co_await std::move(task);
    done = true;
  };
  QCoro::Task<void> w = wrapper();
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return std::move(*result);
}

struct PairedTv {
  vosk::sim::TvSimulator tv;
  vosk::TvPushClient client;
  explicit PairedTv(bool seal) {
    tv.identity().sealReplies = seal;
    tv.listen();
    const vosk::TvEndpoint endpoint = run(client.fetchEndpoint(QStringLiteral("127.0.0.1"), tv.port()));
    run(client.pair(endpoint, QStringLiteral("5.1.9")));
  }
};

vosk::ServerNode benchNode() {
  vosk::ServerNode n;
  n.id = 41;
  n.name = QStringLiteral("Tokyo 01");
  n.country = QStringLiteral("JP");
  n.sealed = vosk::Json{{"v", 1}, {"c", std::string(400, 'c')}, {"e", "k"}};
  return n;
}

// Sealed request and sealed reply: the body sealed under the pairing key, the reply opened.
void TvConnect_Sealed(benchmark::State& state) {
  PairedTv paired(true);
  const vosk::ServerNode node = benchNode();
  const QString base = QString(2000, QLatin1Char('x'));
  for (auto _ : state) benchmark::DoNotOptimize(run(paired.client.connect(node, base)));
}

// The same inner object posted as it is to a TV that answers plain.
void Baseline_TvConnect_Plain(benchmark::State& state) {
  vosk::sim::TvSimulator tv;
  tv.identity().sealReplies = false;
  tv.listen();
  vosk::TvHttp http(QStringLiteral("127.0.0.1"), tv.port());
  const vosk::ServerNode node = benchNode();
  vosk::Json inner{{"id", node.id}, {"name", "Tokyo 01"}, {"country", "JP"}, {"sealed", *node.sealed},
                   {"sealed_node_id", node.id}, {"base_config", std::string(2000, 'x')}};
  for (auto _ : state) benchmark::DoNotOptimize(run(http.post(QString::fromLatin1(vosk::tv::kConnectPath), inner)));
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ratio = [this](const char* a, const char* b) {
      return times_.count(a) && times_.count(b) && times_[b] > 0 ? times_[a] / times_[b] : 0.0;
    };
    std::printf("notice render / HTML5 parse: %.2fx (target within 3x)\n", ratio("NoticeRender200K", "Baseline_HtmlParse200K"));
    std::printf("sealed / plain TV round trip: %.2fx (target within 2x)\n", ratio("TvConnect_Sealed", "Baseline_TvConnect_Plain"));
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(Baseline_HtmlParse200K)->Unit(benchmark::kMillisecond);
BENCHMARK(NoticeRender200K)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_TvConnect_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(TvConnect_Sealed)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
