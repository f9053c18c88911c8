// The orders list of 10,000 orders in 20 pages of 500: each page read the way the client reads
// it (checked JSON text, the order records, the tiles' view models) beside nlohmann::json alone
// parsing the same text; one iteration is all 20 pages. Compare Tiles_OrdersPage with
// Baseline_OrdersPage: within 2x.
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/service/models/list_page.h"
#include "app/service/models/order.h"
#include "app/service/transport/json_text.h"
#include "app/store/order_tile_model.h"

namespace {

constexpr int kOrders = 10'000;
constexpr int kPages = 20;
// The division has to stay exact: 10,000 / 20 = 500, so the pages together hold each order index
// from 0 to 9,999 once. With a page count such as 3 the remainder would be dropped while the
// reply's total still said 10,000.
constexpr int kPerPage = kOrders / kPages;

// Each varying field is derived from the order's index i, so the text is the same on every run.
// For page 2 and k = 3, i is 1003: trade number T20261001003, period quarter_price (1003 % 6 = 1),
// plan 2 Standard, type 4, status 3.
std::string pageText(int page) {
  nlohmann::json rows = nlohmann::json::array();
  const char* periods[] = {"month_price", "quarter_price", "year_price", "deposit", "reset_price", "onetime_price"};
  const char* plans[] = {"Basic", "Standard", "Pro"};
  for (int k = 0; k < kPerPage; ++k) {
    const int i = page * kPerPage + k;
    const char* period = periods[i % 6];
    // Adding 1000000 keeps the number at seven digits for every i, so the trade numbers all have
    // the same length.
    nlohmann::json o = {{"trade_no", "T2026" + std::to_string(1000000 + i)},
                        {"plan_id", 1 + i % 3},
                        {"plan", {{"id", 1 + i % 3}, {"name", plans[i % 3]}}},
                        {"period", period},
                        {"type", i % 4 + 1},
                        {"status", i % 5},
                        {"total_amount", 1500 + i % 7 * 100},
                        {"balance_amount", i % 9 == 0 ? 500 : 0},
                        {"discount_amount", 0},
                        {"payment_name", "Alipay"},
                        {"payment_type", i % 50 == 0 ? "StoreIAP" : "AlipayF2F"},
                        {"created_at", 1767225600 - i * 3600},
                        {"paid_at", 1767225600 - i * 3600 + 60},
                        {"expires_at", 1767225600 - i * 3600 + 7200}};
    // Only these orders, one in six, carry the two extra fields. The std::string is needed because
    // == between two char pointers would compare addresses instead of text.
    if (std::string(period) == "deposit") o.update({{"bonus", 250}, {"get_amount", 1750}});
    rows.push_back(o);
  }
  // The total counts the orders of the whole list, not the 500 rows of this page.
  return nlohmann::json{{"data", rows}, {"total", kOrders}}.dump();
}

// The texts are built on the first call and kept until the program ends, so both benchmarks read
// identical input and the returned reference stays valid.
const std::vector<std::string>& pages() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (int p = 0; p < kPages; ++p) out.push_back(pageText(p));
    return out;
  }();
  return texts;
}

void Baseline_OrdersPage(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& text : pages()) {
      benchmark::DoNotOptimize(nlohmann::json::parse(text));
      bytes += text.size();
    }
  }
  // The byte count was already summed over every iteration, so it must not be multiplied by the
  // iteration count.
  state.SetBytesProcessed(int64_t(bytes));
}

void Tiles_OrdersPage(benchmark::State& state) {
  std::vector<QByteArray> texts;
  // The conversion to QByteArray happens before the loop, which keeps this copy out of the
  // measured time.
  for (const std::string& t : pages()) texts.push_back(QByteArray::fromStdString(t));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh list in each iteration gathers the tiles of all 20 pages, so its growth is part of
    // the measured cost.
    QVariantList rows;
    for (const QByteArray& text : texts) {
      const auto body = vosk::JsonText::parse(text);
      const auto page = vosk::ListPage<vosk::Order>::fromBody(*body, [](const vosk::Json& e) { return vosk::Order::fromJson(e); });
      for (const vosk::Order& o : page.items) rows.append(vosk::OrderTileModel::of(o));
      bytes += std::size_t(text.size());
    }
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(int64_t(bytes));
}

BENCHMARK(Baseline_OrdersPage)->Unit(benchmark::kMillisecond);
BENCHMARK(Tiles_OrdersPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Initialize reads the benchmark flags from argc and argv, so it has to run before the
  // benchmarks for a filter to take effect.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
