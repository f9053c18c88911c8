// The language sheet in the running client's frame: a choice switches the language and the
// sheet goes away, whichever language it came from.
#include <gtest/gtest.h>

#include <QTest>

#include "app/account/profile_controller.h"
#include "app/account/profile_screens.h"
#include "app/foundation/app_settings.h"
#include "app/foundation/local_storage.h"
#include "app/shell/tests/frame_scene_fixture.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// The types are registered before the frame is loaded, so the account module is known when the
// sheet's QML needs it. The storage lives in the temporary folder and is shared by all cases of a
// test.
struct LanguageSheetInFrame : FrameSceneFixture {
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage = runTask(LocalStorage::open(dirs.support()));
  void SetUp() override {
    ProfileScreens::registerTypes();
    loadFrame("import QtQuick\nimport Vosk.Shell\nAppFrame { showTitleBar: true }");
  }
  QQuickItem* overlay() const { return frame->property("overlay").value<QQuickItem*>(); }
};

}  // namespace

TEST_F(LanguageSheetInFrame, AChoiceSwitchesTheLanguageAndClosesTheSheet) {
  struct Case {
    const char* from;
    const char* to;
  };
  // Covers leaving the system language, changing between two fixed ones and returning to the
  // system language.
  const Case cases[] = {{"system", "en_US"}, {"en_US", "ja_JP"}, {"ja_JP", "system"}};
  for (const Case& c : cases) {
    AppSettings settings(*storage);
    // The start language is written only when it is a fixed one. "system" begins just the first
    // case, where the storage is still fresh.
    if (QString::fromLatin1(c.from) != QLatin1String("system")) runTask(settings.setLocaleMode(AppSettings::modeFromStored(c.from)));
    ProfileController profile;
    profile.setSettings(&settings);
    profile.openLanguageSheet();
    scene.advance(400);
    ASSERT_EQ(host.openPopups(), 1) << c.to;
    // The row is found by its stored value, so the lookup does not depend on the language of the
    // labels.
    QQuickItem* row = QmlScene::findByProperty(overlay(), "value", QString::fromLatin1(c.to));
    ASSERT_NE(row, nullptr) << c.to;
    scene.click(row);
    // The change completes asynchronously, hence the wait before the sheet is checked.
    ASSERT_TRUE(detail::spinUntil([&] { return profile.localeMode() == QLatin1String(c.to); }, 5000)) << c.to;
    scene.advance(400);
    EXPECT_EQ(host.openPopups(), 0) << c.from << " → " << c.to << ": the sheet stayed up";
    // Closes a sheet that stayed up, so that one failed case does not spoil the popup count of the
    // next.
    while (host.openPopups() > 0) {
      QTest::keyClick(&scene.window, Qt::Key_Escape);
      scene.advance(400);
    }
    // Runs pending deletions while `profile` and `settings` still exist; both are destroyed at the
    // end of this pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
