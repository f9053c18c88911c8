#pragma once
// A frame (AppFrame, or the application root around it) loaded offscreen with the running
// client's UiHost attached, on a fake clock and fake frames, in English.
#include <gtest/gtest.h>

#include "app/shell/frame/qml_ui_host.h"
#include "app/shell/i18n/app_translations.h"
#include "qml_scene.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"

namespace vosk::test {

struct FrameSceneFixture : ::testing::Test {
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeFrameClock frames;
  FakeFrameClock::Scope frameScope{frames};
  QmlScene scene{QSize(768, 720)};
  QmlUiHost host;
  QQuickItem* frame = nullptr;

  void loadFrame(const QByteArray& qml) {
    AppTranslations::instance().setLocale("en_US");
    frame = scene.load(qml);
    ASSERT_NE(frame, nullptr) << scene.errors().toStdString();
    host.attach(frame);
    UiHost::setInstance(&host);
  }
  void TearDown() override {
    UiHost::setInstance(nullptr);
    host.detach();
    AppTranslations::instance().setLocale("zh_CN");
  }
};

}  // namespace vosk::test
