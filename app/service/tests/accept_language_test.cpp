/*
 * Checks how locale names and language parts turn into Accept-Language values and tags. The locale
 * source and Qt's default locale are process-wide, so the tests that change them put them back at
 * the end.
 */
#include "app/service/transport/accept_language.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <utility>

using namespace vosk;

TEST(AcceptLanguage, Values) {
  EXPECT_EQ(AcceptLanguage::headerForName("en"), "en");
  EXPECT_EQ(AcceptLanguage::headerForName("zh_CN"), "zh-CN,zh;q=0.9");
  EXPECT_EQ(AcceptLanguage::headerForName("zh-Hant-TW"), "zh-Hant-TW,zh;q=0.9");
  // The old codes iw, in and ZR come out as he, id and CD.
  EXPECT_EQ(AcceptLanguage::headerFor("iw", "", "IL"), "he-IL,he;q=0.9");
  EXPECT_EQ(AcceptLanguage::headerFor("in", "", "ZR"), "id-CD,id;q=0.9");
  // C names no language: the header falls back to English, whereas tagOf below gives an empty tag.
  EXPECT_EQ(AcceptLanguage::headerForName("C"), "en");
}

TEST(AcceptLanguage, TheChosenLocaleWins) {
  AcceptLanguage::setLocaleSource([] { return std::optional<QString>("ja_JP"); });
  EXPECT_EQ(AcceptLanguage::header(), "ja-JP,ja;q=0.9");
  AcceptLanguage::setLocaleSource({});
  EXPECT_FALSE(AcceptLanguage::header().isEmpty());
}

TEST(AcceptLanguage, LocaleTagsKeepAScriptThatSaysMore) {
  const std::pair<const char*, const char*> cases[] = {
      {"zh_Hant_TW", "zh-Hant-TW"}, {"zh_Hant_HK", "zh-Hant-HK"}, {"zh_CN", "zh-CN"},
      {"en_US", "en-US"},           {"sr_Latn_RS", "sr-Latn-RS"}, {"sr_RS", "sr-RS"},
      {"ja_JP", "ja-JP"},           {"C", ""},
  };
  // zh_CN and sr_RS gain no script, while sr_Latn_RS keeps Latn, which its region alone would not
  // imply.
  for (const auto& [name, tag] : cases) EXPECT_EQ(AcceptLanguage::tagOf(QLocale(QString::fromLatin1(name))), tag) << name;
}

TEST(AcceptLanguage, TheInterfaceLocaleFallbackKeepsTheScript) {
  const QLocale saved;
  // A source that returns no value, unlike a removed source, leads to the default locale here.
  AcceptLanguage::setLocaleSource([] { return std::optional<QString>(); });
  QLocale::setDefault(QLocale(QStringLiteral("zh_Hant_TW")));
  EXPECT_EQ(AcceptLanguage::header(), "zh-Hant-TW,zh;q=0.9");
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  EXPECT_EQ(AcceptLanguage::header(), "en-US,en;q=0.9");
  QLocale::setDefault(saved);
  AcceptLanguage::setLocaleSource({});
}
