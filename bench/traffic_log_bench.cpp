// The traffic log's pages as the client takes them in: 50 pages of 200 records (10,000 in all,
// about 30 days at several server rates each), each page read from its JSON text into records
// and merged into the day cards already held. Baseline_ParseOnly parses the same 50 texts with
// nlohmann::json alone. Per page, Merge_Pages should stay within 2x of the baseline.
#include "app/referral/ledgers/traffic_days.h"
#include "app/service/models/list_page.h"
#include "app/service/models/traffic_log_entry.h"
#include "app/service/transport/json_text.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 50;
constexpr int kPerPage = 200;

// Newest day first, as the service lists them; a day's records at 1, 1.5 and 2 spread over
// neighbouring pages.
std::vector<QByteArray> pageTexts() {
  std::vector<QByteArray> pages;
  const long long day0 = 1767225600;
  const char* rates[] = {"1", "1.5", "2"};
  for (int p = 0; p < kPages; ++p) {
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < kPerPage; ++i) {
      const int n = p * kPerPage + i;
      rows.push_back({{"id", n},
                      {"u", 1048576LL * (n % 97)},
                      {"d", 1048576LL * (n % 389) * 3},
                      {"record_at", day0 - (n / 333) * 86400},
                      {"server_rate", n % 4 == 0 ? nlohmann::json(rates[n % 3]) : nlohmann::json(1)},
                      {"user_id", 1}});
    }
    pages.push_back(QByteArray::fromStdString(nlohmann::json{{"data", rows}, {"total", kPages * kPerPage}}.dump()));
  }
  return pages;
}

void Baseline_ParseOnly(benchmark::State& state) {
  const auto pages = pageTexts();
  for (auto _ : state)
    for (const QByteArray& text : pages) benchmark::DoNotOptimize(nlohmann::json::parse(text.constData(), text.constData() + text.size()));
}

void Merge_Pages(benchmark::State& state) {
  const auto pages = pageTexts();
  for (auto _ : state) {
    vosk::TrafficDays days;
    for (const QByteArray& text : pages) {
      const auto body = vosk::JsonText::parse(text);
      const auto page = vosk::ListPage<vosk::TrafficLogEntry>::fromBody(*body, [](const vosk::Json& e) {
        return vosk::TrafficLogEntry::fromJson(e);
      });
      days.append(page.items);
    }
    benchmark::DoNotOptimize(days.groups().size());
  }
}

}  // namespace

BENCHMARK(Baseline_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(Merge_Pages)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
