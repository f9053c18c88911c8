#include "app/shell/i18n/app_translations.h"

#include "app/foundation/warm_up_thread.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

namespace vosk {
namespace {

TEST(AppTranslations, EveryLocaleHasItsOwnTexts) {
  struct Case {
    const char* locale;
    const char* retry;
    const char* wordmark;
  } cases[] = {{"zh_CN", "重试", "沃斯克"},     {"zh_TW", "重試", "沃斯克"},      {"en_US", "Retry", "VoskVPN"},
               {"ja_JP", "再試行", "VoskVPN"}, {"ko_KR", "다시 시도", "VoskVPN"}};
  for (const auto& c : cases) {
    EXPECT_EQ(AppTranslations::lookup(c.locale, "boot.retry"), QString::fromUtf8(c.retry)) << c.locale;
    EXPECT_EQ(AppTranslations::lookup(c.locale, "brand.wordmark"), QString::fromUtf8(c.wordmark)) << c.locale;
    EXPECT_EQ(AppTranslations::lookup(c.locale, "app.name"), "VoskVPN") << c.locale;
    EXPECT_FALSE(AppTranslations::table(c.locale).isEmpty()) << c.locale;
  }
  EXPECT_EQ(AppTranslations::lookup("en_US", "boot.bootstrapFailed.body"),
            "The app could not initialize. You can retry, or reset local data and start fresh.");
  EXPECT_EQ(AppTranslations::lookup("zh_CN", "error.timeout"), QString::fromUtf8("网络超时，请重试"));
  EXPECT_EQ(AppTranslations::lookup("en_US", "brand.shareName"), "Vosk");
}

TEST(AppTranslations, FallbackOrder) {
  // Missing keys show as the key; a locale outside the table falls back to its language, then zh_CN.
  EXPECT_EQ(AppTranslations::lookup("en_US", "boot.no.such.key"), "boot.no.such.key");
  EXPECT_EQ(AppTranslations::lookup("en_GB", "boot.retry"), "Retry");
  EXPECT_EQ(AppTranslations::lookup("zh_HK", "boot.retry"), QString::fromUtf8("重试"));
  EXPECT_EQ(AppTranslations::lookup("fr_FR", "boot.retry"), QString::fromUtf8("重试"));
  EXPECT_EQ(AppTranslations::lookup("en-US", "boot.retry"), "Retry");
  EXPECT_TRUE(AppTranslations::table("fr_FR").isEmpty());
}

// A binding that has no key yet asks for "": that finds no text anywhere, and must not load the
// other locales' tables to look for one.
TEST(AppTranslations, AnEmptyKeyLoadsNoOtherLocale) {
  EXPECT_EQ(AppTranslations::lookup("zh_CN", "boot.retry"), QString::fromUtf8("重试"));
  const std::string before = AppTranslations::loadedLocales().join(' ').toStdString();
  EXPECT_NE(before.find("zh_CN"), std::string::npos);
  EXPECT_EQ(AppTranslations::lookup("zh_CN", ""), "");
  EXPECT_EQ(AppTranslations::translate("ja_JP", "", {{"n", "1"}}), "");
  EXPECT_EQ(AppTranslations::loadedLocales().join(' ').toStdString(), before);
  // A key that is missing still looks further and shows as itself.
  EXPECT_EQ(AppTranslations::lookup("zh_CN", "boot.no.such.key"), "boot.no.such.key");
}

// The locale's table is parsed on a worker as soon as the locale is set, before its first text
// is asked for, also when the start sets the locale the object already has; a locale outside
// the table starts nothing. (Each case runs in its own process under ctest, so nothing asked for
// these locales before.)
TEST(AppTranslations, SettingALocaleLoadsItsTableBeforeItsFirstText) {
  AppTranslations translations;
  ASSERT_EQ(translations.locale(), QString::fromLatin1(AppTranslations::kFallbackLocale));
  struct Case {
    const char* set;
    const char* code;
    const char* retry;
  } cases[] = {{AppTranslations::kFallbackLocale, "zh_CN", "重试"}, {"ko-KR", "ko_KR", "다시 시도"}};
  for (const auto& c : cases) {
    translations.setLocale(QString::fromLatin1(c.set));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    EXPECT_EQ(AppTranslations::loadedLocales().contains(QString::fromLatin1(c.code)), WarmUpThread::available()) << c.set;
    EXPECT_EQ(translations.text(QStringLiteral("boot.retry")), QString::fromUtf8(c.retry)) << c.set;
  }

  const QStringList before = AppTranslations::loadedLocales();
  translations.setLocale(QStringLiteral("fr_FR"));
  AppTranslations::prefetch(QStringLiteral("ko_KR"));  // already held: nothing to do
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
  EXPECT_EQ(AppTranslations::loadedLocales(), before);
}

TEST(AppTranslations, ParametersInTheCallersOrder) {
  using P = AppTranslations::Params;
  EXPECT_EQ(AppTranslations::substitute("@n 分钟前", P{{"n", "5"}}), "5 分钟前");
  EXPECT_EQ(AppTranslations::substitute("@n min ago, @n again", P{{"n", "5"}}), "5 min ago, 5 again");
  EXPECT_EQ(AppTranslations::substitute("@days left of @total", P{{"days", "3"}}), "3 left of @total");
  EXPECT_EQ(AppTranslations::substitute("@a", P{{"a", "@b"}, {"b", "x"}}), "x");
  EXPECT_EQ(AppTranslations::substitute("@a", P{{"b", "x"}, {"a", "@b"}}), "@b");
  EXPECT_EQ(AppTranslations::substitute("cost @amount", P{{"amount", "$1"}}), "cost $1");  // verbatim
  EXPECT_EQ(AppTranslations::translate("en_US", "boot.retry", P{{"n", "1"}}), "Retry");
}

TEST(AppTranslations, LocaleChangeBumpsRevisionAndSwitchesTexts) {
  AppTranslations tr;
  QSignalSpy locale(&tr, &AppTranslations::localeChanged);
  QSignalSpy revision(&tr, &AppTranslations::revisionChanged);
  EXPECT_EQ(tr.locale(), "zh_CN");
  EXPECT_EQ(tr.text("common.cancel"), QString::fromUtf8("取消"));
  tr.setLocale("en-US");
  EXPECT_EQ(tr.locale(), "en_US");
  EXPECT_EQ(tr.revision(), 1);
  EXPECT_EQ(tr.text("common.cancel"), "Cancel");
  tr.setLocale("en_US");  // unchanged: no signal
  EXPECT_EQ(locale.count(), 1);
  EXPECT_EQ(revision.count(), 1);
}

TEST(AppTranslations, QmlBindingsFollowTheLocaleAndKeepParameterOrder) {
  AppTranslations::registerQmlTypes();
  AppTranslations::instance().setLocale("zh_CN");
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(import QtQml
import Vosk 1.0
QtObject {
  property string retry: (Tr.revision, Tr.tr("boot.retry"))
  property string chained: Tr.tr("boot.no.key @a", {a: "@b", b: "x"})
  property string plain: Tr.tr("common.ok", {})
})", QUrl());
  std::unique_ptr<QObject> obj(component.create());
  ASSERT_TRUE(obj) << component.errorString().toStdString();
  EXPECT_EQ(obj->property("retry").toString(), QString::fromUtf8("重试"));
  EXPECT_EQ(obj->property("chained").toString(), "boot.no.key x");
  EXPECT_EQ(obj->property("plain").toString(), QString::fromUtf8("确定"));
  AppTranslations::instance().setLocale("ja_JP");
  EXPECT_EQ(obj->property("retry").toString(), QString::fromUtf8("再試行"));
  AppTranslations::instance().setLocale("zh_CN");
}

}  // namespace
}  // namespace vosk
