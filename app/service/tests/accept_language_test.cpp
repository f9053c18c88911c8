#include "app/service/accept_language.h"

#include <gtest/gtest.h>

using namespace vosk;

TEST(AcceptLanguage, Values) {
  EXPECT_EQ(AcceptLanguage::headerForName("en"), "en");
  EXPECT_EQ(AcceptLanguage::headerForName("zh_CN"), "zh-CN,zh;q=0.9");
  EXPECT_EQ(AcceptLanguage::headerForName("zh-Hant-TW"), "zh-Hant-TW,zh;q=0.9");
  EXPECT_EQ(AcceptLanguage::headerFor("iw", "", "IL"), "he-IL,he;q=0.9");
  EXPECT_EQ(AcceptLanguage::headerFor("in", "", "ZR"), "id-CD,id;q=0.9");
  EXPECT_EQ(AcceptLanguage::headerForName("C"), "en");
}

TEST(AcceptLanguage, TheChosenLocaleWins) {
  AcceptLanguage::setLocaleSource([] { return std::optional<QString>("ja_JP"); });
  EXPECT_EQ(AcceptLanguage::header(), "ja-JP,ja;q=0.9");
  AcceptLanguage::setLocaleSource({});
  EXPECT_FALSE(AcceptLanguage::header().isEmpty());
}
