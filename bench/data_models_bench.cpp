// Node lists of 5,000 and 10,000 nodes and ledger pages of 1,000 and 2,000 rows: the client's
// path (checked JSON reading, then the records) against nlohmann::json alone on the same text.
// Compare each Records_* with its Baseline_* (within 10x) and each size with its double
// (at most 2.5x the time).
#include "app/service/transport/json_text.h"
#include "app/service/models/balance_log_entry.h"
#include "app/service/models/list_page.h"
#include "app/service/models/node_list_result.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Each field depends only on the index, so the baseline and the records benchmark read identical
// text for the same count. Node 0 has id 1, country JP, rate "1.5", is offline and names a CDN;
// node 1 has id 2, country SG, rate "1", is online and has a null CDN. The modulus 9 must match
// the length of `countries`.
std::string nodeListText(int count) {
  nlohmann::json nodes = nlohmann::json::array();
  const char* countries[] = {"JP", "SG", "US", "DE", "GB", "HK", "KR", "NL", "CA"};
  for (int i = 0; i < count; ++i) {
    nodes.push_back({{"id", i + 1},
                     {"name", "Node " + std::to_string(i + 1)},
                     {"rate", i % 3 == 0 ? "1.5" : "1"},
                     {"country", countries[i % 9]},
                     {"tags", nlohmann::json::array({"streaming", "fast"})},
                     {"is_online", i % 11 != 0},
                     {"last_check_at", 1767225600 + i},
                     {"ipv4", true},
                     {"ipv6", i % 2 == 0},
                     {"ingress_v4", true},
                     {"ingress_v6", i % 4 == 0},
                     {"sealed",
                      {{"v", 1},
                       {"c", "sim-seal-key-1"},
                       {"e", "eyJob3N0IjoiMTI3LjAuMC4xIiwicG9ydCI6MjQwMDEsInRhZyI6Im5vZGUtMSJ9"}}},
                     {"cdn_provider", i % 7 == 0 ? nlohmann::json("cloudflare") : nlohmann::json(nullptr)}});
  }
  // The nodes sit under "data", the member that Records_NodeList hands to fromData; moving them
  // means changing both.
  return nlohmann::json{{"data", {{"nodes", nodes}, {"meta", {{"stack_fallback", false}}}}}}.dump();
}

// Types repeat every four rows and the amount alternates between 5000 and -990, so both signs are
// read. Rows are 60 seconds apart.
std::string ledgerText(int count) {
  nlohmann::json rows = nlohmann::json::array();
  const char* types[] = {"recharge", "order_deduct", "commission_transfer", "giftcard"};
  for (int i = 0; i < count; ++i) {
    rows.push_back({{"id", 100000 + i},
                    {"type", types[i % 4]},
                    {"amount", i % 2 ? -990 : 5000},
                    {"balance_before", 10000 + i},
                    {"balance_after", 10000 + i + 10},
                    {"ref_type", "order"},
                    {"ref_id", std::to_string(2026000 + i)},
                    {"remark", "Order 2026" + std::to_string(i)},
                    {"created_at", 1767225600 + i * 60}});
  }
  // The total is five times the rows present, so 1,000 rows claim 5,000 and the page reads as one
  // of several.
  return nlohmann::json{{"data", rows}, {"total", count * 5}}.dump();
}

void Baseline_NodeList(benchmark::State& state) {
  const std::string text = nodeListText(int(state.range(0)));
  // The parsed value is a temporary that dies within the iteration, so freeing the tree is timed
  // too. The records benchmarks likewise free their results in each round.
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Records_NodeList(benchmark::State& state) {
  const std::string text = nodeListText(int(state.range(0)));
  // Converted once, outside the loop, so the copy into a QByteArray does not count against the
  // client's path.
  const QByteArray bytes = QByteArray::fromStdString(text);
  for (auto _ : state) {
    const auto body = vosk::JsonText::parse(bytes);
    vosk::NodeListResult r = vosk::NodeListResult::fromData((*body)["data"]);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Baseline_LedgerPage(benchmark::State& state) {
  const std::string text = ledgerText(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Records_LedgerPage(benchmark::State& state) {
  const std::string text = ledgerText(int(state.range(0)));
  const QByteArray bytes = QByteArray::fromStdString(text);
  for (auto _ : state) {
    const auto body = vosk::JsonText::parse(bytes);
    // The whole body is passed here, not just its "data", because the total stands beside the
    // rows.
    auto page = vosk::ListPage<vosk::BalanceLogEntry>::fromBody(*body, &vosk::BalanceLogEntry::fromJson);
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

// The second size is double the first to show how the cost grows: linear work takes about 2 times
// as long, quadratic work about 4 times, well over the 2.5 allowed.
BENCHMARK(Baseline_NodeList)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Records_NodeList)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_LedgerPage)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(Records_LedgerPage)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
