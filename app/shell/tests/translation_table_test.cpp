// Checks of the built-in translation table as bundled into the shell (qrc:/i18n/<group>.json)
// against the key list kept in tests/data/translation_keys.txt.
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using ordered_json = nlohmann::ordered_json;

// The order counts in the parameter test: zh_CN comes first, so its text is normally the one the
// others are compared with.
const std::vector<std::string> kLocales = {"zh_CN", "zh_TW", "en_US", "ja_JP", "ko_KR"};

// Every placeholder found in a text must be one of these, without the "@"; a misspelt name in a
// single locale is caught here.
const std::set<std::string> kParameterNames = {
    "n",    "pct",     "days",        "count",       "name",    "time",    "amount",  "date",
    "code", "store",   "max",         "total",       "limit",   "v",       "mb",      "speed",
    "start", "minutes", "country",    "added",       "min",     "field",   "port",    "from",
    "to",   "end",     "a",           "seconds",     "plan",    "p",       "curDiscount",
    "newDiscount",     "curRate",     "newRate",     "platform", "gb",     "reg",     "paid",
    "app",  "url",     "fee",         "no",          "id",      "skipped", "domain",  "selected",
    "ip"};

// (key, locale) pairs whose text is deliberately empty.
const std::set<std::pair<std::string, std::string>> kEmptyTexts = {
    {"plans.from.prefix", "zh_CN"},          {"plans.from.prefix", "zh_TW"},
    {"plans.from.prefix", "en_US"},          {"plans.from.prefix", "ja_JP"},
    {"plans.from.prefix", "ko_KR"},          {"plans.from.suffix", "en_US"},
    {"plans.stat.concurrent_unit", "ko_KR"}, {"plans.stat.concurrent_unit", "ja_JP"},
    {"plans.stat.concurrent_unit", "zh_TW"}, {"plans.stat.concurrent_unit", "en_US"},
    {"plans.checkout.agree3", "zh_CN"},      {"plans.checkout.agree3", "zh_TW"},
};

// Texts other code or people rely on verbatim.
const std::vector<std::tuple<std::string, std::string, std::string>> kFixedTexts = {
    {"plans.checkout.agree3", "en_US", "."}, {"legal.consent.body3", "en_US", "."},
    {"plans.stat.never", "en_US", "Never"},  {"order.detail.type", "en_US", "Type"},
    {"app.name", "zh_CN", "VoskVPN"},        {"app.name", "zh_TW", "VoskVPN"},
    {"app.name", "en_US", "VoskVPN"},        {"app.name", "ja_JP", "VoskVPN"},
    {"app.name", "ko_KR", "VoskVPN"},        {"brand.wordmark", "en_US", "VoskVPN"},
    {"brand.wordmark", "ja_JP", "VoskVPN"},  {"brand.wordmark", "ko_KR", "VoskVPN"},
    {"brand.shareName", "en_US", "Vosk"},    {"brand.shareName", "ja_JP", "Vosk"},
    {"brand.shareName", "ko_KR", "Vosk"},
};

// Takes the part before the first dot, so "plans.checkout.agree3" belongs to "plans". A key
// without a dot is its own group, since find then returns npos and substr takes the whole string.
std::string groupOf(const std::string& key) { return key.substr(0, key.find('.')); }

// Reads one key per line and skips blank lines. An unset variable or an unreadable file gives an
// empty list and no error; the size check in SetUp turns that into a failure.
std::vector<std::string> loadKeyList() {
  const char* src = std::getenv("VOSK_SOURCE_DIR");
  if (!src) return {};
  std::ifstream in(std::string(src) + "/app/shell/tests/data/translation_keys.txt");
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) keys.push_back(line);
  return keys;
}

// What was read from the bundle. A file that fails adds a line to errors and no group, so the
// remaining files are still loaded.
struct Table {
  std::map<std::string, ordered_json> groups;  // group name -> file content
  std::vector<std::string> errors;             // files that do not parse
};

Table loadTable() {
  Table table;
  const QStringList files = QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("*.json")}, QDir::Files);
  for (const QString& file : files) {
    QFile f(QStringLiteral(":/i18n/") + file);
    if (!f.open(QIODevice::ReadOnly)) {
      table.errors.push_back(file.toStdString() + ": cannot open");
      continue;
    }
    const QByteArray bytes = f.readAll();
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next check reports. The ordered type keeps the keys as they stand in the file, which the
    // list order test depends on.
    const auto doc = ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
      table.errors.push_back(file.toStdString() + ": not a JSON object");
      continue;
    }
    // Drops the five characters of ".json", so "plans.json" is stored as "plans", the same form
    // groupOf returns.
    table.groups[file.chopped(5).toStdString()] = doc;
  }
  return table;
}

// The "@name" placeholders of a text, in order of appearance.
std::vector<std::string> placeholders(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '@') continue;
    // Takes the longest run of letters, digits and underscores after the "@": "@n of @max" gives
    // "n" and "max". The cast to unsigned char is needed because isalnum is undefined for negative
    // values, which bytes of non-Latin text can be.
    std::size_t j = i + 1;
    while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
    // A lone "@" has an empty run and yields no name.
    if (j > i + 1) names.push_back(text.substr(i + 1, j - i - 1));
    // Stops on the last character read, so the loop's own step lands on the next one; in "@a@b"
    // the second "@" is not skipped.
    i = j - 1;
  }
  return names;
}

// Every key of the list must be in the file of its group; every listed group must have a file;
// no file holds a key that is not listed.
std::vector<std::string> keyListProblems(const Table& table, const std::vector<std::string>& keyList) {
  std::vector<std::string> problems;
  // A set, so a group without a file is named once however many of its keys are listed, and the
  // names come out sorted.
  std::set<std::string> missingGroups;
  for (const auto& key : keyList) {
    const auto doc = table.groups.find(groupOf(key));
    if (doc == table.groups.end()) missingGroups.insert(groupOf(key));
    else if (!doc->second.contains(key)) problems.push_back("missing key " + key);
  }
  if (!missingGroups.empty()) {
    std::string names;
    for (const auto& g : missingGroups) names += (names.empty() ? "" : ", ") + g;
    // Goes to the front, ahead of missing keys already found; the test with a removed group reads
    // it from there.
    problems.insert(problems.begin(), "translation groups without a file: " + names);
  }
  const std::set<std::string> listed(keyList.begin(), keyList.end());
  for (const auto& [group, doc] : table.groups)
    for (const auto& [key, entry] : doc.items())
      if (!listed.count(key)) problems.push_back("key not in the list: " + key);
  return problems;
}

// Reads list and table anew for each test. A failed ASSERT in SetUp keeps the test body from
// running, so the bodies can rely on a full key list and at least one group.
class TranslationTable : public ::testing::Test {
 protected:
  void SetUp() override {
    keyList_ = loadKeyList();
    // The count is fixed, so adding or removing a key in the list file means changing this number
    // too.
    ASSERT_EQ(keyList_.size(), 1568u) << "key list fixture missing or wrong (is VOSK_SOURCE_DIR set?)";
    table_ = loadTable();
    ASSERT_TRUE(table_.errors.empty()) << table_.errors.front();
    ASSERT_FALSE(table_.groups.empty()) << "no translation groups bundled under :/i18n";
  }

  // Every (key, entry) of every bundled group.
  template <typename Fn>
  void forEachEntry(Fn&& fn) const {
    for (const auto& [group, doc] : table_.groups)
      for (const auto& [key, entry] : doc.items()) fn(group, key, entry);
  }

  std::vector<std::string> keyList_;
  Table table_;
};

// A repeated key would pass the count in SetUp while hiding a missing one, and would overwrite its
// earlier position in the order test.
TEST_F(TranslationTable, KeyListFixtureHasUniqueKeys) {
  std::set<std::string> unique(keyList_.begin(), keyList_.end());
  EXPECT_EQ(unique.size(), keyList_.size());
}

TEST_F(TranslationTable, EveryKeyIsListedAndLivesInItsGroupFileInListOrder) {
  std::map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < keyList_.size(); ++i) position[keyList_[i]] = i;

  for (const auto& [group, doc] : table_.groups) {
    std::size_t previous = 0;
    // Position 0 is a valid place in the list, so previous alone cannot tell that nothing came
    // before; the flag lets the first key of each file pass.
    bool first = true;
    for (const auto& [key, entry] : doc.items()) {
      const auto it = position.find(key);
      if (it == position.end()) {
        ADD_FAILURE() << group << ".json: key not in the key list: " << key;
        // An unlisted key has no position, so previous stays as it was and the next key is
        // compared with the last listed one.
        continue;
      }
      EXPECT_EQ(groupOf(key), group) << key << " is stored in " << group << ".json";
      // Only the relative order counts: keys at list positions 3, 7 and 20 pass, since other
      // groups may stand between them.
      EXPECT_TRUE(first || it->second > previous) << group << ".json: " << key << " is out of order";
      previous = it->second;
      first = false;

      ASSERT_TRUE(entry.is_object()) << key;
      // Five entries here and each locale present in the loop below together mean that there is no
      // sixth, unknown locale.
      EXPECT_EQ(entry.size(), kLocales.size()) << key << " must hold exactly the five locales";
      for (const auto& locale : kLocales) {
        EXPECT_TRUE(entry.contains(locale) && entry[locale].is_string()) << key << " lacks a " << locale << " text";
      }
    }
  }
}

TEST_F(TranslationTable, ParametersAreAllowedAndTheSameInEveryLocale) {
  forEachEntry([](const std::string&, const std::string& key, const ordered_json& entry) {
    std::set<std::string> reference;
    bool haveReference = false;
    for (const auto& locale : kLocales) {
      // Absent or non-string texts are reported by the test above, so they are passed over here.
      if (!entry.contains(locale) || !entry[locale].is_string()) continue;
      const auto names = placeholders(entry[locale].get<std::string>());
      // Compared as a set: a translation may reorder or repeat its parameters, but not add or drop
      // one.
      std::set<std::string> set(names.begin(), names.end());
      for (const auto& name : set) {
        EXPECT_TRUE(kParameterNames.count(name)) << key << " [" << locale << "] has unknown placeholder @" << name;
        for (const auto& other : set) {
          // rfind with position 0 asks whether other begins with name. "@min" and "@minutes" in
          // one text would fail, because plainly replacing "@min" would also hit the start of
          // "@minutes".
          EXPECT_FALSE(other != name && other.rfind(name, 0) == 0)
              << key << " [" << locale << "] holds @" << name << " and @" << other;
        }
      }
      if (!haveReference) {
        reference = set;
        haveReference = true;
      } else {
        EXPECT_EQ(set, reference) << key << " [" << locale << "] uses other parameters than zh_CN";
      }
    }
  });
}

TEST_F(TranslationTable, TextsAreNonEmptyExceptTheDeliberateEmptyOnes) {
  forEachEntry([](const std::string&, const std::string& key, const ordered_json& entry) {
    for (const auto& locale : kLocales) {
      if (!entry.contains(locale) || !entry[locale].is_string()) continue;
      const auto text = entry[locale].get<std::string>();
      // Works both ways: a text filled in for a listed pair fails just as an empty text does
      // elsewhere, so kEmptyTexts has to follow the table.
      if (kEmptyTexts.count({key, locale}))
        EXPECT_EQ(text, "") << key << " [" << locale << "] must be empty";
      else
        EXPECT_NE(text, "") << key << " [" << locale << "] is empty";
    }
  });
}

TEST_F(TranslationTable, FixedTextsStandAsWritten) {
  for (const auto& [key, locale, expected] : kFixedTexts) {
    const auto doc = table_.groups.find(groupOf(key));
    if (doc == table_.groups.end() || !doc->second.contains(key)) continue;  // group checked for completeness below
    // The default stands in for an absent locale, so the failure message shows "<missing>" where
    // the text would be.
    EXPECT_EQ(doc->second[key].value(locale, std::string("<missing>")), expected) << key << " [" << locale << "]";
  }
}

TEST_F(TranslationTable, HoldsExactlyTheKeyList) {
  const std::vector<std::string> problems = keyListProblems(table_, keyList_);
  for (const auto& p : problems) ADD_FAILURE() << p;
}

TEST_F(TranslationTable, AMissingGroupFileOrKeyOrAnExtraKeyIsAProblem) {
  // Each case damages its own copy of the loaded table. The exact comparisons below also need the
  // bundled table to have no other problem.
  Table withoutGroup = table_;
  const std::string group = groupOf(keyList_.front());
  withoutGroup.groups.erase(group);
  // Only the first entry is compared, as the missing group's message is put at the front.
  EXPECT_EQ(keyListProblems(withoutGroup, keyList_).front(), "translation groups without a file: " + group);

  Table withoutKey = table_;
  withoutKey.groups[group].erase(keyList_.front());
  EXPECT_EQ(keyListProblems(withoutKey, keyList_), std::vector<std::string>{"missing key " + keyList_.front()});

  Table withExtra = table_;
  // An empty object is enough, because keyListProblems looks at keys and not at their texts.
  withExtra.groups[group][group + ".not_listed"] = ordered_json::object();
  EXPECT_EQ(keyListProblems(withExtra, keyList_), std::vector<std::string>{"key not in the list: " + group + ".not_listed"});
}

}  // namespace
