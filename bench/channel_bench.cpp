// A method call with a small map, answered with a small map, as the application calls the host:
// encode, queue, decode on the serving side, reply, queue, decode on the calling side.
// Baseline: the same two maps only copied, as an in-process call without a channel would.
#include <benchmark/benchmark.h>

#include "runner/core/channel/channel_bus.h"
#include "runner/core/channel/method_channel.h"

namespace vosk {
namespace {

EncodableValue SmallArguments() {
  return EncodableValue(EncodableMap{
      {EncodableValue("outboundsJson"), EncodableValue(std::string(R"([{"type":"sealed","tag":"ping-1"}])"))},
      {EncodableValue("configJson"), EncodableValue(std::string(R"({"log":{"disabled":true}})"))},
      {EncodableValue("rounds"), EncodableValue(int32_t{2})}});
}

EncodableValue SmallReply() {
  return EncodableValue(EncodableMap{{EncodableValue("ms"), EncodableValue(int64_t{42})},
                                     {EncodableValue("error"), EncodableValue(std::string())}});
}

void BM_ChannelRoundTripSmallMap(benchmark::State& state) {
  // One queue serves both ends of the bus, so a single thread can play host and application in
  // turn. It is declared first and therefore destroyed last, after the bus and the channels that
  // use it.
  QueuedTaskDispatcher loop;
  ChannelBus bus(&loop, &loop);
  MethodChannel served(bus.host_messenger(), "vosk/vpn");
  MethodChannel caller(bus.app_messenger(), "vosk/vpn");
  const EncodableValue reply = SmallReply();
  // The handler borrows `reply`, so the per-call cost does not include building that map.
  served.SetMethodCallHandler([&reply](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    benchmark::DoNotOptimize(call.arguments());
    result->Success(reply);
  });
  const EncodableValue arguments = SmallArguments();
  int64_t answered = 0;
  for (auto _ : state) {
    // The call takes ownership of its arguments, so each iteration hands over a fresh copy; that
    // copy is part of the measured time, as it is in the copying baseline.
    caller.InvokeMethod("ping.run", std::make_unique<EncodableValue>(arguments),
                        std::make_unique<MethodResultFunctions>(
                            [&answered](const EncodableValue* value) {
                              benchmark::DoNotOptimize(value);
                              ++answered;
                            },
                            nullptr, nullptr));
    // Nothing else drives the queue. Running it inside the loop keeps the delivery of call and
    // reply within the timing and stops work from piling up across iterations.
    loop.RunPending();
  }
  // Only the success callback counts, so a lost call or an error reply leaves `answered` short of
  // the iterations and marks the run as failed.
  if (answered != static_cast<int64_t>(state.iterations())) state.SkipWithError("a call was not answered");
  state.counters["calls_per_second"] = benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChannelRoundTripSmallMap);

void BM_BaselineCopySmallMaps(benchmark::State& state) {
  const EncodableValue arguments = SmallArguments();
  const EncodableValue reply = SmallReply();
  int64_t answered = 0;
  for (auto _ : state) {
    EncodableValue in = arguments;
    benchmark::DoNotOptimize(in);
    EncodableValue out = reply;
    benchmark::DoNotOptimize(out);
    ++answered;
  }
  // kIsRate divides by the elapsed time: 1000 copies in half a second show as 2000 per second.
  state.counters["calls_per_second"] = benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BaselineCopySmallMaps);

// The same call and reply go through the codec alone, without bus or queue, which shows how much
// of the round trip is encoding and decoding. The argument map is built anew in each iteration
// because MethodCall takes it over.
void BM_CodecOnlySmallMaps(benchmark::State& state) {
  const auto& codec = StandardMethodCodec::GetInstance();
  const EncodableValue reply = SmallReply();
  for (auto _ : state) {
    MethodCall call("ping.run", std::make_unique<EncodableValue>(SmallArguments()));
    auto bytes = codec.EncodeMethodCall(call);
    auto decoded = codec.DecodeMethodCall(bytes.data(), bytes.size());
    auto envelope = codec.EncodeSuccessEnvelope(&reply);
    auto answer = codec.DecodeReplyEnvelope(envelope.data(), envelope.size());
    benchmark::DoNotOptimize(decoded);
    benchmark::DoNotOptimize(answer);
  }
  state.counters["calls_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CodecOnlySmallMaps);

}  // namespace
}  // namespace vosk
