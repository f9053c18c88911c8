// Reading the update check's reply: the offer, the release notes in either form, the TV
// releases, the strictness about member types, the bounds on what a hostile reply can make us
// keep, and whether this build can act on an offer.
#include <gtest/gtest.h>

#include "app/service/models/json_type_error.h"
#include "app/shell/update/upgrade_manifest.h"

using namespace vosk;

namespace {

Json parse(const char* text) { return Json::parse(text); }

// The "1.2.3" stands for the running version: an offer whose reply leaves out current_version, or
// sends null for it, reports this value instead. A member of the wrong type comes out of here as a
// JsonTypeError.
UpgradeCheckReply read(const char* data) { return UpgradeManifest::parseCheckReply(parse(data), QStringLiteral("1.2.3")); }

}  // namespace

TEST(UpgradeManifest, ReadsAnOfferWithItsNotesAndArtifacts) {
  // The reply mixes entries that must survive with ones that must be dropped. Of four changelog
  // entries, one has an empty text and one has none, which leaves two. Of three artifacts, one has
  // an empty address, which leaves two. The beta TV release has an empty version and goes as a
  // whole.
  const UpgradeCheckReply reply = read(R"({
    "has_update": true, "force_update": true, "current_version": "1.2.0",
    "latest": {"version": "1.3.0", "min_version": "1.0.0", "official_web": "https://vosk.test/dl",
               "changelog": [{"text": "Faster", "highlight": true}, {"text": ""}, {"highlight": true}, {"text": "Fixes"}],
               "artifacts": [{"type": "direct", "url": "https://cdn.vosk.test/a.exe", "sha256": "AB", "arch": "x64"},
                             {"type": "pan", "url": ""}, {"type": "pan", "url": "https://pan.test/x"}]},
    "tv": [{"channel": "stable", "version": "2.0", "min_version": "1.0",
            "artifacts": [{"type": "direct", "url": "https://tv.test/a.apk", "sha256": "cd", "arch": "arm", "format": "apk"},
                          {"type": "direct", "url": ""}]},
           {"channel": "beta", "version": ""}]})");
  // This has to be an ASSERT, because the next line dereferences the optional and a plain EXPECT
  // would carry on without an offer.
  ASSERT_TRUE(reply.offer);
  const UpgradeInfo& info = *reply.offer;
  EXPECT_TRUE(info.force);
  EXPECT_EQ(info.currentVersion, "1.2.0");
  EXPECT_EQ(info.latestVersion, "1.3.0");
  EXPECT_EQ(info.officialWeb, QStringLiteral("https://vosk.test/dl"));
  // The size is asserted before the indexing below. "Fixes" carries no highlight member and reads
  // as false.
  ASSERT_EQ(info.changelog.size(), 2);
  EXPECT_EQ(info.changelog[0], (ReleaseNoteLine{QStringLiteral("Faster"), true}));
  EXPECT_EQ(info.changelog[1], (ReleaseNoteLine{QStringLiteral("Fixes"), false}));
  // Artifacts without an address are dropped when read.
  ASSERT_EQ(info.artifacts.size(), 2);
  // The digest comes through as it was sent: "AB" keeps its capitals, and its length is not
  // checked on reading, since two characters pass.
  EXPECT_EQ(info.artifacts[0].sha256, QStringLiteral("AB"));
  EXPECT_EQ(info.artifacts[0].arch, QStringLiteral("x64"));
  // A member the reply lacks stays unset rather than becoming an empty string, which is what lets
  // artifactToJson leave it out again.
  EXPECT_FALSE(info.artifacts[0].format);
  EXPECT_EQ(info.artifacts[1].type, "pan");
  // TV releases: those without a version dropped; their artifacts keep type, url and digest only.
  ASSERT_EQ(reply.tvReleases.size(), 1);
  EXPECT_EQ(reply.tvReleases[0].channel, "stable");
  ASSERT_EQ(reply.tvReleases[0].artifacts.size(), 1);
  EXPECT_EQ(reply.tvReleases[0].artifacts[0].sha256, QStringLiteral("cd"));
  // The reply did send "arm" and "apk" for this artifact, so the two unset fields show that the TV
  // reader passes them over.
  EXPECT_FALSE(reply.tvReleases[0].artifacts[0].arch);
  EXPECT_FALSE(reply.tvReleases[0].artifacts[0].format);
}

TEST(UpgradeManifest, OffersOnlyWithHasUpdateAndFillsWhatIsMissing) {
  // The TV count is checked for each row, while currentVersion counts only in rows that are
  // offered; the others hold "" there as a filler.
  struct Case {
    const char* data;
    bool offered;
    const char* currentVersion;
    int tv;
  };
  // The first two rows show that a false has_update and a missing one mean the same, and that TV
  // releases are read even when there is no offer. A bare true is enough for an offer. Null counts
  // as missing rather than as a wrong type, both for a member and for the whole reply.
  const Case cases[] = {
      {R"({"has_update": false, "tv": [{"version": "2.0"}]})", false, "", 1},
      {R"({"tv": [{"version": "2.0"}]})", false, "", 1},
      {R"({"has_update": true})", true, "1.2.3", 0},
      {R"({"has_update": true, "latest": null, "current_version": null})", true, "1.2.3", 0},
      {R"(null)", false, "", 0},
  };
  for (const Case& c : cases) {
    const UpgradeCheckReply reply = read(c.data);
    EXPECT_EQ(reply.offer.has_value(), c.offered) << c.data;
    EXPECT_EQ(reply.tvReleases.size(), c.tv) << c.data;
    if (reply.offer) {
      EXPECT_EQ(reply.offer->currentVersion, QString::fromLatin1(c.currentVersion)) << c.data;
      EXPECT_FALSE(reply.offer->force) << c.data;
      EXPECT_TRUE(reply.offer->artifacts.isEmpty()) << c.data;
    }
  }
}

TEST(UpgradeManifest, AMemberOfTheWrongTypeFailsTheWholeCheck) {
  // Each row has one value of the wrong type, and nothing is converted: neither "true" nor 1
  // passes for a boolean. An artifact with a number as its address fails the check, where an empty
  // address would merely drop that artifact. The TV rows have no has_update, so the strictness
  // there does not depend on an offer.
  const char* bad[] = {
      R"([])",
      R"({"has_update": "true"})",
      R"({"has_update": 1})",
      R"({"force_update": "yes", "has_update": true})",
      R"({"has_update": true, "current_version": 5})",
      R"({"has_update": true, "latest": "1.3.0"})",
      R"({"has_update": true, "latest": {"version": 13}})",
      R"({"has_update": true, "latest": {"official_web": ["x"]}})",
      R"({"has_update": true, "latest": {"artifacts": {"type": "direct"}}})",
      R"({"has_update": true, "latest": {"artifacts": ["https://x.test/a.exe"]}})",
      R"({"has_update": true, "latest": {"artifacts": [{"type": "direct", "url": 7}]}})",
      R"({"has_update": true, "latest": {"artifacts": [{"type": "direct", "url": "https://x", "sha256": 12}]}})",
      R"({"tv": {"version": "2"}})",
      R"({"tv": [{"version": 2}]})",
      R"({"tv": [{"version": "2", "artifacts": [{"url": false}]}]})",
  };
  for (const char* data : bad) EXPECT_THROW(read(data), JsonTypeError) << data;
}

TEST(UpgradeManifest, ReleaseNotesComeAsAListOrAsOneText) {
  struct Case {
    const char* value;
    QStringList texts;
  };
  // Text is split at \n, \r\n and a lone \r, and lines that are blank after trimming are dropped,
  // so the second row gives three lines and not four. Unlike the rest of the reply, the notes
  // tolerate wrong types: "B", 5 and the entry with text 6 are skipped, and "C" is kept with its
  // "yes" read as no highlight. A number or a single object gives no lines and does not throw.
  const Case cases[] = {
      {R"("First\n\nSecond")", {"First", "Second"}},
      {R"("One\r\n  \r\nTwo\rThree")", {"One", "Two", "Three"}},
      {R"("")", {}},
      {R"([{"text": "A"}, "B", 5, {"text": 6}, {"text": "C", "highlight": "yes"}])", {"A", "C"}},
      {R"(42)", {}},
      {R"({"text": "A"})", {}},
  };
  for (const Case& c : cases) {
    QStringList texts;
    for (const ReleaseNoteLine& line : UpgradeManifest::releaseNotesFromJson(parse(c.value))) {
      texts << line.text;
      EXPECT_FALSE(line.highlight) << c.value;
    }
    EXPECT_EQ(texts, c.texts) << c.value;
  }
}

TEST(UpgradeManifest, HostileSizesAreBounded) {
  // A changelog of a hundred thousand lines, one line of a megabyte, a thousand artifacts.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "line\n";
  Json data = Json::object();
  data["has_update"] = true;
  data["latest"]["changelog"] = many;
  // An overlong version is cut to kMaxTextLength and the offer still stands; it is not a reason to
  // refuse the reply.
  data["latest"]["version"] = std::string(100000, '9');
  Json artifacts = Json::array();
  // The number in the address keeps the thousand artifacts distinct, so the count left over comes
  // from the bound and not from merging equal ones.
  for (int i = 0; i < 1000; ++i) artifacts.push_back({{"type", "pan"}, {"url", "https://pan.test/" + std::to_string(i)}});
  data["latest"]["artifacts"] = artifacts;
  Json tv = Json::array();
  for (int i = 0; i < 1000; ++i) tv.push_back({{"version", "1"}});
  data["tv"] = tv;
  const UpgradeCheckReply reply = UpgradeManifest::parseCheckReply(data, QStringLiteral("1"));
  ASSERT_TRUE(reply.offer);
  // The comparisons are for equality, not for "at most": reading keeps entries up to the bound and
  // cuts the rest, rather than dropping the whole list.
  EXPECT_EQ(reply.offer->changelog.size(), UpgradeManifest::kMaxChangelogLines);
  EXPECT_EQ(reply.offer->artifacts.size(), UpgradeManifest::kMaxArtifacts);
  EXPECT_EQ(reply.tvReleases.size(), UpgradeManifest::kMaxTvReleases);
  EXPECT_EQ(reply.offer->latestVersion.size(), UpgradeManifest::kMaxTextLength);

  // The braces nest three deep: the array's elements, the one object in it, and that object's
  // single name and value pair.
  const Json longLine = Json::array({{{"text", std::string(1'000'000, 'x')}}});
  // value(0) gives a default line when the list is empty, so a dropped line would show up as a
  // length of 0 instead of an index out of range.
  EXPECT_EQ(UpgradeManifest::releaseNotesFromJson(longLine).value(0).text.size(), UpgradeManifest::kMaxLineLength);
}

TEST(UpgradeManifest, InstallSourcesFollowTheBuildsStrategy) {
  // The page is an optional so that the table can tell no page ({}) from a page with an empty
  // address (QString()); neither counts as a source.
  auto offer = [](std::optional<QString> web, QList<QPair<QString, QString>> artifacts) {
    UpgradeInfo info;
    info.officialWeb = std::move(web);
    // The fields are positional: type, url, sha256, arch, format. The last three stay unset, so
    // the "direct only" row also shows that an artifact without a digest still counts as a source.
    for (const auto& [type, url] : artifacts) info.artifacts.append(UpgradeArtifact{type, url, {}, {}, {}});
    return info;
  };
  using S = UpdateStrategy;
  struct Case {
    const char* name;
    UpgradeInfo info;
    S strategy;
    bool installable;
  };
  // The same appstore artifact appears under two strategies and is a source only in the store
  // build. The official page needs no artifact beside it, and a direct artifact needs an address.
  const Case cases[] = {
      {"pan only", offer({}, {{"pan", "https://pan.test"}}), S::downloadAndRun, true},
      {"direct only", offer({}, {{"direct", "https://a.test/x.exe"}}), S::downloadAndRun, true},
      {"appstore only on windows", offer({}, {{"appstore", "https://apps.test"}}), S::downloadAndRun, false},
      {"appstore in the store build", offer({}, {{"appstore", "https://apps.test"}}), S::appstore, true},
      {"playstore", offer({}, {{"playstore", "https://play.test"}}), S::playstore, true},
      {"direct without address", offer({}, {{"direct", ""}}), S::downloadAndRun, false},
      {"official page", offer(QStringLiteral("https://vosk.test"), {}), S::appstore, true},
      {"empty official page", offer(QString(), {}), S::downloadAndRun, false},
      {"nothing", offer({}, {}), S::downloadAndRun, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UpgradeManifest::hasInstallSource(c.info, c.strategy), c.installable) << c.name;
}

TEST(UpgradeManifest, ArtifactsAndTvReleasesWriteBackWhatTheyHold) {
  const UpgradeArtifact bare{QStringLiteral("direct"), QStringLiteral("https://a.test/x"), {}, {}, {}};
  EXPECT_EQ(UpgradeManifest::artifactToJson(bare), parse(R"({"type": "direct", "url": "https://a.test/x"})"));
  const UpgradeArtifact full{QStringLiteral("direct"), QStringLiteral("https://a.test/x"), QStringLiteral("ab"),
                             QStringLiteral("x64"), QStringLiteral("exe")};
  // A full artifact has to survive the way out and back unchanged, so a field added to
  // UpgradeArtifact needs handling in both directions.
  EXPECT_EQ(UpgradeManifest::artifactFromJson(UpgradeManifest::artifactToJson(full)), full);

  // A TV release does not write back exactly what was read: the missing min_version becomes "" and
  // the missing artifacts become [], whereas an artifact leaves its unset members out.
  const TvRelease noArtifacts = UpgradeManifest::tvReleaseFromJson(parse(R"({"channel": "stable", "version": "2"})"));
  EXPECT_EQ(UpgradeManifest::tvReleaseToJson(noArtifacts),
            parse(R"({"channel": "stable", "version": "2", "min_version": "", "artifacts": []})"));
}

TEST(UpgradeManifest, DigestsAndDistributionKeys) {
  EXPECT_TRUE(UpgradeManifest::isSha256(QString(64, QLatin1Char('a'))));
  // Capital letters count as hex digits too, which fits a reader that keeps the digest's case.
  EXPECT_TRUE(UpgradeManifest::isSha256(QString(32, QLatin1Char('A')) + QString(32, QLatin1Char('0'))));
  EXPECT_FALSE(UpgradeManifest::isSha256(QString(63, QLatin1Char('a'))));
  EXPECT_FALSE(UpgradeManifest::isSha256(QString(65, QLatin1Char('a'))));
  // The length is right here, and "g" is the first letter past the hex digits.
  EXPECT_FALSE(UpgradeManifest::isSha256(QString(63, QLatin1Char('a')) + QLatin1Char('g')));
  // The trailing newline guards against a pattern ending in $, which in many regex dialects also
  // matches just before a final newline.
  EXPECT_FALSE(UpgradeManifest::isSha256(QString(64, QLatin1Char('a')) + QLatin1Char('\n')));
  EXPECT_EQ(UpgradeManifest::distributionKey(QStringLiteral("windows")), "windows");
  // The key loses its last underscore, while android_apk below keeps its own, so this is a rule
  // for particular names and not a general removal of underscores.
  EXPECT_EQ(UpgradeManifest::distributionKey(QStringLiteral("macos_developer_id")), "macos_developerid");
  EXPECT_EQ(UpgradeManifest::distributionKey(QStringLiteral("android_apk")), "android_apk");
}
