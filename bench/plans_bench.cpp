// The plans tab's models for a catalogue of 200 plans priced for all 7 periods, with the
// savings badges on: the reply read the way the client reads it (checked JSON text, the plan
// records, the pack and membership lists, the cards' list models and every value the cards a
// list makes up front read) beside nlohmann::json alone parsing the same text. Compare
// Cards_Plans with Baseline_Plans: within 2x.
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <string>

#include "app/service/models/api_response.h"
#include "app/service/models/plan.h"
#include "app/service/transport/json_text.h"
#include "app/store/plan_card_model.h"
#include "app/store/plan_prices.h"
#include "app/store/plans_page.h"

namespace {

constexpr int kPlans = 200;

// The values a closed card binds (its header, and the buy bar's and notes' bindings of its
// hidden body); an open card reads its periods, features and figures on top.
const QByteArray kClosedCardRoles[] = {"id",    "name",     "icon",      "accent",        "current",       "currentKey",
                                       "membershipBadge", "hot", "tagline", "chips", "fromPrice", "drawn",
                                       "defaultPeriod", "notRenewable", "footnote"};
// The cards a list makes before anything scrolls: a closed card with its gap is about 115 px,
// so a list 1000 px tall (a tall window) and the 320 px the list keeps made beyond its edge
// hold 12. Both lists make theirs (the hidden one too).
constexpr int kCardsMadeUpFront = 12;

// Every value the cards a list makes up front read.
void readCardsMadeUpFront(const vosk::PlanCardModel& cards) {
  // A view looks the role names up once, not per card.
  static const QList<int> roles = [&cards] {
    QList<int> out;
    for (const QByteArray& name : kClosedCardRoles) out << cards.roleNames().key(name);
    return out;
  }();
  for (int row = 0; row < std::min(cards.count(), kCardsMadeUpFront); ++row)
    for (int role : roles) benchmark::DoNotOptimize(cards.data(cards.index(row), role));
}

// Every value of every closed card: what building all the cards would cost, for comparison.
void readAllCards(const vosk::PlanCardModel& cards) {
  static const QList<int> roles = [&cards] {
    QList<int> out;
    for (const QByteArray& name : kClosedCardRoles) out << cards.roleNames().key(name);
    return out;
  }();
  for (int row = 0; row < cards.count(); ++row)
    for (int role : roles) benchmark::DoNotOptimize(cards.data(cards.index(row), role));
}

const std::string& catalogueText() {
  static const std::string text = [] {
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < kPlans; ++i) {
      const long long month = 1000 + i * 10;
      nlohmann::json content = {{"tagline", "Plan " + std::to_string(i)},
                                {"highlight", i % 7 == 0},
                                {"features", nlohmann::json::array({{{"icon", "bolt"}, {"text", "Fast routes"}},
                                                                    {{"icon", "devices_other"}, {"text", "Many devices"}},
                                                                    {{"icon", "shield"}, {"text", "Private"}, {"highlight", true}}})}};
      rows.push_back({{"id", i + 1},
                      {"name", "Plan " + std::to_string(i)},
                      {"sort", kPlans - i},
                      {"renew", 1},
                      {"plan_type", i % 10 == 0 ? 1 : 0},
                      {"month_price", month},
                      {"quarter_price", month * 3 - 100},
                      {"half_year_price", month * 6 - 400},
                      {"year_price", month * 12 - 1500},
                      {"two_year_price", month * 24 - 4000},
                      {"three_year_price", month * 36 - 8000},
                      {"onetime_price", month * 50},
                      {"transfer_enable", 100 + i},
                      {"device_limit", 1 + i % 8},
                      {"promoter_discount", 10},
                      {"promoter_commission_rate", 20},
                      {"content", content.dump()}});
    }
    return nlohmann::json{{"data", rows}}.dump();
  }();
  return text;
}

void Baseline_Plans(benchmark::State& state) {
  const std::string& text = catalogueText();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

template <bool AllCards>
void buildCards(benchmark::State& state) {
  const QByteArray text = QByteArray::fromStdString(catalogueText());
  const vosk::PlanViewer viewer{qint64(3), qint64(11), true};
  for (auto _ : state) {
    const auto body = vosk::JsonText::parse(text);
    QList<vosk::Plan> plans = vosk::ApiResponse::records<vosk::Plan>(vosk::ApiResponse::dataList(*body), &vosk::Plan::fromJson);
    std::stable_sort(plans.begin(), plans.end(), [](const vosk::Plan& a, const vosk::Plan& b) { return a.sort < b.sort; });
    QList<vosk::Plan> packs, members;
    for (const vosk::Plan& p : plans) (p.kind == vosk::PlanKind::partner ? members : packs).append(p);
    packs = vosk::PlansPage::currentPlanFirst(packs, viewer.planId);
    vosk::PlanCardModel packCards, memberCards;
    packCards.setPlans(std::move(packs), viewer);
    memberCards.setPlans(std::move(members), viewer);
    for (const vosk::PlanCardModel* cards : {&packCards, &memberCards}) {
      if (AllCards) readAllCards(*cards);
      else readCardsMadeUpFront(*cards);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Cards_Plans(benchmark::State& state) { buildCards<false>(state); }

// The same with every card's closed values read, as a list that made all its cards would.
void AllCards_Plans(benchmark::State& state) { buildCards<true>(state); }

// The reply read into plan records only, to tell the reading from the cards' own cost.
void Records_Plans(benchmark::State& state) {
  const QByteArray text = QByteArray::fromStdString(catalogueText());
  for (auto _ : state) {
    const auto body = vosk::JsonText::parse(text);
    benchmark::DoNotOptimize(
        vosk::ApiResponse::records<vosk::Plan>(vosk::ApiResponse::dataList(*body), &vosk::Plan::fromJson));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The same text parsed into the JSON type every reply arrives in: the transport parses a body
// before it knows which request it answers, and an error reply's field order is meaningful.
void Baseline_Plans_Ordered(benchmark::State& state) {
  const std::string& text = catalogueText();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(Baseline_Plans)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_Plans_Ordered)->Unit(benchmark::kMillisecond);
BENCHMARK(Records_Plans)->Unit(benchmark::kMillisecond);
BENCHMARK(Cards_Plans)->Unit(benchmark::kMillisecond);
BENCHMARK(AllCards_Plans)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
