/*
 * Gives each test a running server on a controllable clock, an echo route that reports what its
 * handler received, and a handshaken session for the client helpers to seal with.
 */
#pragma once
#include "sim/provider/provider_server.h"
#include "sim/provider/tests/test_client.h"
#include "test_support/fake_clock.h"

#include <gtest/gtest.h>

namespace vosk::sim::test {

inline const QString kEcho = QStringLiteral("/api/v1/app/test/echo");

// A server on an ephemeral loopback port whose time is a FakeClock, with a signed echo route.
class ProviderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    server.setClock(&clock);
    ASSERT_TRUE(server.listen());
    server.route(kEcho, [](RouteContext& ctx) {
      return RouteReply::data({{"body", ctx.body},
                               {"query", ctx.canonicalQuery.toStdString()},
                               {"device", ctx.device ? ctx.device->deviceId.toStdString() : std::string()}});
    });
  }

  ClientSession newSession() {
    auto hs = handshake(server);
    EXPECT_TRUE(hs.session.has_value()) << hs.reply.body.toStdString();
    // EXPECT does not end the test, so after a failed handshake the test goes on with an empty
    // session.
    return hs.session.value_or(ClientSession{});
  }

  // Declared before server, which holds its address: members are destroyed in reverse order, so
  // the clock outlives the server.
  vosk::test::FakeClock clock;
  ProviderServer server;
};

}  // namespace vosk::sim::test
