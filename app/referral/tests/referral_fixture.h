#pragma once
// What the referral tests share: a fake clock and UI host, translations that show their keys,
// a fresh local store, and a signed-in session when a test asks for one.
#include <gtest/gtest.h>

#include "app/foundation/error_reports.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/text_lookup.h"
#include "app/referral/invite/invite_share.h"
#include "app/service/transport/api_errors.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/memory_secret_store.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

namespace vosk::test {

class ReferralFixture : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  FakeFrameClock frames;
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  MemorySecretStore secrets;
  std::unique_ptr<SessionController> session;
  QStringList clipboard;

  void SetUp() override {
    FrameClock::setInstance(&frames);
    // Keys, with their parameters in order: what a text says is checked by its key.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      QString out = key;
      for (const auto& [name, value] : params) out += QLatin1Char('|') + name + QLatin1Char('=') + value;
      return out;
    });
    // The service client's error texts, as the running client installs them.
    ErrorReports::installMessageMapper(&ApiErrors::messageOf);
    storage = runTask(LocalStorage::open(dirs.support()));
    InviteShare::setClipboardForTest([this](const QString& text) { clipboard << text; });
  }

  void TearDown() override {
    InviteShare::setClipboardForTest({});
    ErrorReports::installMessageMapper({});
    if (session) ServiceRegistry::instance().remove<SessionController>();
    pumpEvents();
    session.reset();
    TextLookup::install({});
    FrameClock::setInstance(nullptr);
  }

  void signIn() {
    session = std::make_unique<SessionController>(&secrets);
    ServiceRegistry::instance().putExternal<SessionController>(session.get());
    session->setAuthData("tok-1");
    session->setLoggedIn(true);
  }

  // A new frame: the per-frame tap guard opens again.
  void nextFrame() { frames.settle(); }
};

}  // namespace vosk::test
