/*
 * Exercises the message bus between a host side and an app side that share channel names, with
 * both task queues pumped by hand. A call made on the app channel waits in the host queue, the
 * handler runs when that queue is pumped, and its reply waits in the app queue until that one is
 * pumped too. Each bus test therefore controls when a step happens and can look at the state in
 * between. Event streams take the same route, with listen and cancel going one way and events the
 * other. The last test leaves the bus aside and checks the order in which a plugin registrar
 * consults window delegates and ends its plugins.
 */
#include "runner/core/channel/channel_bus.h"

#include <gtest/gtest.h>

#include <thread>

#include "runner/core/channel/event_channel.h"
#include "runner/core/channel/method_channel.h"
#include "runner/core/channel/plugin_registrar.h"

namespace vosk {
namespace {

// What a call ended with. `kind` starts as kNotImplemented, which is also a real answer, so `done`
// has to be checked to tell "not implemented" from "no reply yet".
struct Outcome {
  bool done = false;
  MethodReply::Kind kind = MethodReply::Kind::kNotImplemented;
  EncodableValue value;
  std::string code;
  std::string message;
};

// Builds a result whose three callbacks write into `out`. It is held by reference, so the Outcome
// must live until the queues have been pumped or the result is gone.
std::unique_ptr<MethodResult> Capture(Outcome& out) {
  return std::make_unique<MethodResultFunctions>(
      [&out](const EncodableValue* v) {
        out.done = true;
        out.kind = MethodReply::Kind::kSuccess;
        // A success without a value arrives as a null pointer and is stored as a null
        // EncodableValue.
        out.value = v ? *v : EncodableValue();
      },
      [&out](const std::string& code, const std::string& message, const EncodableValue*) {
        out.done = true;
        out.kind = MethodReply::Kind::kError;
        out.code = code;
        out.message = message;
      },
      [&out] {
        out.done = true;
        out.kind = MethodReply::Kind::kNotImplemented;
      });
}

class ChannelBusTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse: the bus takes pointers to both
  // queues and the channels take messengers from the bus, so neither may move above what it uses.
  QueuedTaskDispatcher host_queue_;
  QueuedTaskDispatcher app_queue_;
  ChannelBus bus_{&host_queue_, &app_queue_};
  MethodChannel host_channel_{bus_.host_messenger(), "vosk/test"};
  MethodChannel app_channel_{bus_.app_messenger(), "vosk/test"};
};

TEST_F(ChannelBusTest, CallsAndRepliesAreQueuedNeverRunInsideTheCall) {
  bool handled = false;
  host_channel_.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    handled = true;
    const auto& args = std::get<EncodableMap>(*call.arguments());
    // The lookup is dereferenced unchecked, so a call to this handler must carry a map with the
    // key "x".
    result->Success(EncodableValue(EncodableMap{{EncodableValue("echo"), *FindKey(args, "x")}}));
  });
  Outcome out;
  app_channel_.InvokeMethod("echo", std::make_unique<EncodableValue>(EncodableMap{{EncodableValue("x"), EncodableValue("hi")}}),
                            Capture(out));
  EXPECT_FALSE(handled);
  // No reply can be waiting yet, because the handler that produces it has not run.
  EXPECT_EQ(app_queue_.PendingCount(), 0u);
  // RunPending returns how many tasks it ran: one for the call here, and one for the reply further
  // down.
  EXPECT_EQ(host_queue_.RunPending(), 1u);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(out.done) << "reply ran inside the handler";
  EXPECT_EQ(app_queue_.RunPending(), 1u);
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.kind, MethodReply::Kind::kSuccess);
  EXPECT_EQ(*FindKey(std::get<EncodableMap>(out.value), "echo"), EncodableValue("hi"));
}

TEST_F(ChannelBusTest, ArgumentsAreCopiedNotShared) {
  std::string seen;
  host_channel_.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    seen = std::get<std::string>(*call.arguments());
    result->Success();
  });
  auto args = std::make_unique<EncodableValue>("before");
  EncodableValue* raw = args.get();
  // Ownership moves into the call, so `raw` must not be dereferenced from here on.
  app_channel_.InvokeMethod("m", std::move(args));
  (void)raw;  // the caller's value is gone with the call; the handler reads its own copy
  host_queue_.RunPending();
  EXPECT_EQ(seen, "before");
}

TEST_F(ChannelBusTest, ErrorsAndNotImplementedAndMissingHandlers) {
  host_channel_.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method_name() == "fail") result->Error("BAD_ARG", "expected map");
    else result->NotImplemented();
  });
  Outcome failed, unknown, unanswered;
  app_channel_.InvokeMethod("fail", nullptr, Capture(failed));
  app_channel_.InvokeMethod("other", nullptr, Capture(unknown));
  MethodChannel nobody(bus_.app_messenger(), "vosk/nobody");
  // Nothing registers a handler under this name, yet the caller must still get an answer, the same
  // one as for an unknown method.
  nobody.InvokeMethod("x", nullptr, Capture(unanswered));
  host_queue_.RunPending();
  app_queue_.RunPending();
  EXPECT_EQ(failed.kind, MethodReply::Kind::kError);
  EXPECT_EQ(failed.code, "BAD_ARG");
  EXPECT_EQ(failed.message, "expected map");
  EXPECT_TRUE(unknown.done);
  EXPECT_EQ(unknown.kind, MethodReply::Kind::kNotImplemented);
  EXPECT_TRUE(unanswered.done);
  EXPECT_EQ(unanswered.kind, MethodReply::Kind::kNotImplemented);
}

TEST_F(ChannelBusTest, AResultAnsweredFromAnotherThreadArrivesOnTheCallersQueue) {
  std::thread worker;
  host_channel_.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
    // Shared ownership lets the thread's lambda keep the result alive after the handler has
    // returned.
    std::shared_ptr<MethodResult> shared(std::move(result));
    worker = std::thread([shared] {
      // 2 to the power 40 does not fit in 32 bits, so the value also shows that a 64-bit integer
      // survives the trip.
      shared->Success(EncodableValue(int64_t{1} << 40));
      shared->Error("LATE", "ignored: a result answers once");
    });
  });
  Outcome out;
  app_channel_.InvokeMethod("slow", nullptr, Capture(out));
  host_queue_.RunPending();
  ASSERT_TRUE(app_queue_.RunUntil([&] { return out.done; }));
  // Joining before the last pump means the second answer has been attempted by then; had it been
  // queued, it would overwrite `out` and fail the checks below.
  worker.join();
  app_queue_.RunPending();
  EXPECT_EQ(out.kind, MethodReply::Kind::kSuccess);
  EXPECT_EQ(out.value, EncodableValue(int64_t{1} << 40));
}

// The handler lets its unique_ptr go out of scope, so the result is destroyed unanswered. The
// caller must still see the call end, as not implemented, instead of waiting forever.
TEST_F(ChannelBusTest, AResultDroppedUnansweredStillEndsTheCall) {
  host_channel_.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {});
  Outcome out;
  app_channel_.InvokeMethod("lost", nullptr, Capture(out));
  host_queue_.RunPending();
  app_queue_.RunPending();
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.kind, MethodReply::Kind::kNotImplemented);
}

TEST_F(ChannelBusTest, NothingIsDeliveredAfterClose) {
  bool handled = false;
  host_channel_.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> r) {
    handled = true;
    r->Success();
  });
  Outcome out;
  app_channel_.InvokeMethod("m", nullptr, Capture(out));
  // The call is already in the host queue when the bus closes, so this covers work in flight as
  // well as new work. Neither the handler nor the reply callback may run afterwards.
  bus_.Close();
  host_queue_.RunPending();
  app_queue_.RunPending();
  EXPECT_FALSE(handled);
  EXPECT_FALSE(out.done);
}

TEST_F(ChannelBusTest, EventChannelListenEventsReplaceAndCancel) {
  int listens = 0, cancels = 0;
  std::unique_ptr<EventSink> sink;
  EventChannel served(bus_.host_messenger(), "vosk/test/events");
  served.SetStreamHandler(std::make_unique<StreamHandlerFunctions>(
      [&](const EncodableValue*, std::unique_ptr<EventSink> events) -> std::unique_ptr<StreamHandlerError> {
        ++listens;
        // The handler keeps the sink beyond the listen call; events are sent through it later,
        // from outside the handler.
        sink = std::move(events);
        return nullptr;
      },
      [&](const EncodableValue*) -> std::unique_ptr<StreamHandlerError> {
        ++cancels;
        // Resetting here makes the order of a replacement visible: were the old stream cancelled
        // after the new listen, this would drop the new sink and the later Error call would have
        // nothing to go through.
        sink.reset();
        return nullptr;
      }));

  std::vector<EncodableValue> events;
  std::vector<std::string> errors;
  EventChannel listener(bus_.app_messenger(), "vosk/test/events");
  EventStreamHandlers handlers{[&](const EncodableValue& e) { events.push_back(e); },
                               [&](const std::string& code, const std::string&, const EncodableValue*) {
                                 errors.push_back(code);
                               },
                               nullptr};
  listener.Listen(handlers);
  host_queue_.RunPending();
  // Fatal on failure, because the next line dereferences the sink.
  ASSERT_TRUE(sink);
  sink->Success(EncodableValue("one"));
  EXPECT_TRUE(events.empty()) << "event delivered inside the send";
  app_queue_.RunPending();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], EncodableValue("one"));

  listener.Listen(handlers);  // a second listen replaces the first
  host_queue_.RunPending();
  EXPECT_EQ(listens, 2);
  EXPECT_EQ(cancels, 1);

  // Goes through the sink of the second listen, which shows that the replacement stream is live.
  sink->Error("E", "bad");
  app_queue_.RunPending();
  EXPECT_EQ(errors, std::vector<std::string>{"E"});

  listener.Cancel();
  host_queue_.RunPending();
  app_queue_.RunPending();
  EXPECT_EQ(cancels, 2);
  EXPECT_FALSE(sink);
}

// Recorder writes into `order` from its destructor, so `order` is declared before the registrar
// and outlives it.
TEST(PluginRegistrarTest, DelegatesSeeMessagesInOrderAndPluginsDieLastFirst) {
  std::vector<std::string> order;
  struct Recorder : Plugin {
    Recorder(std::vector<std::string>& o, std::string n) : order(o), name(std::move(n)) {}
    ~Recorder() override { order.push_back("destroy " + name); }
    void OnHostShutdown() override { order.push_back("shutdown " + name); }
    std::vector<std::string>& order;
    std::string name;
  };
  PluginRegistrar registrar(nullptr, nullptr, "VoskVpnPlugin");
  registrar.AddPlugin(std::make_unique<Recorder>(order, "a"));
  registrar.AddPlugin(std::make_unique<Recorder>(order, "b"));

  // The first delegate answers just message 1. The second would accept 1 and 2, so the 10 for
  // message 1 proves that registration order decides and that the first answer ends the search.
  int first = registrar.RegisterTopLevelWindowProcDelegate(
      [](WindowHandle, uint32_t message, uintptr_t, intptr_t) -> std::optional<intptr_t> {
        if (message == 1) return 10;
        return std::nullopt;
      });
  registrar.RegisterTopLevelWindowProcDelegate(
      [](WindowHandle, uint32_t message, uintptr_t, intptr_t) -> std::optional<intptr_t> {
        if (message <= 2) return 20;
        return std::nullopt;
      });
  EXPECT_EQ(registrar.HandleTopLevelWindowProc(nullptr, 1, 0, 0), 10);
  EXPECT_EQ(registrar.HandleTopLevelWindowProc(nullptr, 2, 0, 0), 20);
  // Message 3 is declined by both delegates, and the empty optional reports that nobody handled
  // it.
  EXPECT_EQ(registrar.HandleTopLevelWindowProc(nullptr, 3, 0, 0), std::nullopt);
  registrar.UnregisterTopLevelWindowProcDelegate(first);
  // With the first delegate gone, message 1 falls through to the second and gives 20 instead of
  // 10.
  EXPECT_EQ(registrar.HandleTopLevelWindowProc(nullptr, 1, 0, 0), 20);

  registrar.NotifyShutdown();
  registrar.DestroyPlugins();
  // Shutdown notices run in the order of adding, a then b, while destruction runs in reverse, b
  // then a.
  EXPECT_EQ(order, (std::vector<std::string>{"shutdown a", "shutdown b", "destroy b", "destroy a"}));
}

}  // namespace
}  // namespace vosk
