#pragma once
// The host's probe methods answered by the test instead of the VPN core.
#include "app/foundation/async_result.h"
#include "app/service/data/node_probe_channel.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace vosk::test {

// ping.run and speedtest.run answered by the test: at once with a set reply, or held until the
// test releases them.
class ScriptedProbeChannel : public NodeProbeChannel {
 public:
  std::optional<Json> pingReply;  // none: held
  std::function<Json(const Json& outbounds)> pingAnswer;
  bool failPing = false;
  Json speedReply = Json{{"speed_bps", 1'000'000}, {"downloaded_bytes", 5}, {"duration_ms", 5}, {"error", ""}};
  std::deque<AsyncResult<Json>> held;
  int pingCalls = 0;
  int inFlight = 0;
  int maxInFlight = 0;
  QStringList configs;

  QCoro::Task<Json> runPing(QString outboundsJson, QString configJson, int rounds) override {
    ++pingCalls;
    configs << configJson;
    EXPECT_EQ(rounds, 2);
    if (failPing) throw std::runtime_error("PING_FAIL: libvosk not loaded");
    const Json outbounds = Json::parse(outboundsJson.toStdString());
    if (pingAnswer) co_return pingAnswer(outbounds);
    if (pingReply) co_return *pingReply;
    AsyncResult<Json> reply;
    held.push_back(reply);
    maxInFlight = std::max(maxInFlight, ++inFlight);
    Json value = co_await reply;
    --inFlight;
    co_return value;
  }
  QCoro::Task<Json> runSpeedTest(QString, QString, qint64 maxBytes) override {
    EXPECT_EQ(maxBytes, 20'971'520);
    if (speedReply.is_string() && speedReply == "hold") {
      AsyncResult<Json> reply;
      held.push_back(reply);
      Json value = co_await reply;
      co_return value;
    }
    co_return speedReply;
  }
  void releaseOne(Json value) {
    AsyncResult<Json> r = held.front();
    held.pop_front();
    r.set(std::move(value));
  }
};


}  // namespace vosk::test
