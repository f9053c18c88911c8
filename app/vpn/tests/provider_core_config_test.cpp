// The base-configuration bundle and the rule-set synchronisation against the local provider.
#include "app/foundation/build_settings.h"
#include "app/foundation/local_storage.h"
#include "app/service/tests/local_http_server.h"
#include "app/service/tests/service_fixture.h"
#include "app/vpn/config_bundle_source.h"
#include "app/vpn/core_config_api.h"
#include "app/vpn/core_config_service.h"
#include "app/vpn/rule_set_api.h"
#include "app/vpn/rule_set_sync.h"
#include "sim/provider/routes/core_config_routes.h"
#include "test_support/temp_app_dirs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "vosk_version.h"

using namespace vosk;
using namespace vosk::test;

namespace {

constexpr const char* kFetch = sim::CoreConfigRoutes::kFetchPath;
constexpr const char* kManifest = sim::CoreConfigRoutes::kManifestPath;
constexpr const char* kDownload = sim::CoreConfigRoutes::kDownloadPath;

// Adds the core-config routes to the local provider and a service that talks to them through the
// client stack. The objects are made in the order they point to each other: the routes need the
// server, the API needs the stack and the service needs the API.
class CoreConfigFixture : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    routes = std::make_unique<sim::CoreConfigRoutes>(server);
    api = std::make_unique<CoreConfigApi>(&stack->api());
    service = std::make_unique<CoreConfigService>(api.get());
  }
  void TearDown() override {
    // The service works through the API and the stack, so it has to go before the base fixture
    // takes its side down.
    service.reset();
    ServiceFixture::TearDown();
  }
  std::unique_ptr<sim::CoreConfigRoutes> routes;
  std::unique_ptr<CoreConfigApi> api;
  std::unique_ptr<CoreConfigService> service;
};

// Follows the layout the built-in loader expects, one folder for each region and one file for each
// stack. The text need not be JSON, since loading and looking up hand it back unchanged, so short
// markers show which file answered.
QString writeBase(const QString& root, const QString& region, const QString& stack, const QByteArray& text) {
  QDir().mkpath(root + "/" + region);
  QFile f(root + "/" + region + "/" + stack + ".json");
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return f.fileName();
}

TEST_F(CoreConfigFixture, BuiltInLookupFallsBackThroughGlobalAndDual) {
  QTemporaryDir assets;
  writeBase(assets.path(), "cn", "dual", "CN-DUAL");
  writeBase(assets.path(), "global", "dual", "GLOBAL-DUAL");
  writeBase(assets.path(), "global", "v6", "");  // empty: skipped
  service->loadBuiltInConfigs(assets.path());
  // There is no cn/v6 file, so the region's dual base answers before anything from global is
  // considered. The empty global/v6 file counts as absent and also leads to dual.
  EXPECT_EQ(service->baseConfigFor(CoreRegion::cn, CoreStack::v6), "CN-DUAL");
  EXPECT_EQ(service->baseConfigFor(CoreRegion::global, CoreStack::v4), "GLOBAL-DUAL");
  EXPECT_EQ(service->baseConfigFor(CoreRegion::global, CoreStack::v6), "GLOBAL-DUAL");
  service->loadBuiltInConfigs();  // already loaded: nothing changes
  // Two entries are the markers written above. Had the second call loaded the packaged bases,
  // there would be more.
  EXPECT_EQ(service->builtInBundle()->size(), 2u);

  // A second service is needed because the first one already holds its bases and would ignore
  // another load.
  CoreConfigService packaged(api.get());
  packaged.loadBuiltInConfigs();
  for (CoreRegion r : {CoreRegion::cn, CoreRegion::global})
    for (CoreStack s : {CoreStack::dual, CoreStack::v4, CoreStack::v6}) {
      const auto text = packaged.baseConfigFor(r, s);
      ASSERT_TRUE(text);
      EXPECT_TRUE(nlohmann::json::parse(text->toStdString(), nullptr, false).is_object());
    }
}

TEST_F(CoreConfigFixture, RemoteBundleIsSharedParsedAndThenAnswersAlone) {
  service->loadBuiltInConfigs();
  // Only global/v4 is usable: the empty string, the number 7 and the "junk" entry are skipped
  // rather than failing the whole bundle. An object is held as compact text, which is why the
  // lookups below compare strings.
  routes->configs = nlohmann::ordered_json::parse(R"({"global":{"v4":{"a":2,"b":1},"v6":"","dual":7},"junk":5})");
  TaskProbe<void> first(service->ensureBundle());
  // Started while the first call is still under way, this one must join it instead of sending its
  // own request.
  TaskProbe<void> second(service->ensureBundle());
  ASSERT_TRUE(detail::spinUntil([&] { return first.done() && second.done(); }, 10000));
  first.get();
  second.get();
  EXPECT_EQ(count(kFetch), 1);
  // The build number of this build, whatever the version text looks like.
  EXPECT_EQ(server.requestsTo(kFetch)[0].json(), (nlohmann::json{{"platform", "windows"}, {"build", VOSK_BUILD_NUMBER}}));
  // Only global/v4 is held: every lookup ends there, the built-in cn bases are not mixed in.
  EXPECT_EQ(service->baseConfigFor(CoreRegion::cn, CoreStack::dual), R"({"a":2,"b":1})");
  // Sharing lasts only as long as the request does. A call made after it has finished fetches
  // again, which brings the count to 2.
  runTask(service->ensureBundle());
  EXPECT_EQ(count(kFetch), 2);

  // A failed fetch keeps the bundle held before.
  sim::Fault down;
  down.httpStatus = 503;
  server.injectFault(kFetch, down);
  EXPECT_THROW(runTask(service->ensureBundle()), std::exception);
  EXPECT_EQ(service->baseConfigFor(CoreRegion::global, CoreStack::v4), R"({"a":2,"b":1})");
}

TEST_F(CoreConfigFixture, BadPayloadsFailTheFetch) {
  struct Case {
    const char* configs;
    const char* message;
  } cases[] = {{"null", "core-config payload missing \"configs\" map"},
               {"[1]", "core-config payload missing \"configs\" map"},
               {R"({"cn":"x","global":3})", "core-config bundle is empty"}};
  // The first two payloads have no map at all. The third has one, but neither region holds an
  // object, so it is refused as empty. The failure line in the try block is reached only if
  // nothing was thrown.
  for (const auto& c : cases) {
    routes->configs = nlohmann::ordered_json::parse(c.configs);
    try {
      runTask(service->ensureBundle());
      ADD_FAILURE() << c.configs;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Replacing the route makes the reply's data a string, where the client expects an object. Only
  // the start of the message is compared, because detail follows it.
  server.route(kFetch, [](sim::RouteContext&) { return sim::RouteReply::data("no object"); });
  try {
    runTask(service->ensureBundle());
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Invalid core-config response: ", 0), 0u) << e.what();
  }
  // None of the refused payloads may leave a bundle behind, not even a partly filled one.
  EXPECT_FALSE(service->remoteBundle());
}

TEST_F(CoreConfigFixture, AnEmptyRemoteBundleDoesNotHideTheBuiltInBases) {
  service->loadBuiltInConfigs();
  // Here the regions are objects, so the fetch succeeds and a bundle is held, yet it contains no
  // base text. Lookups must then go on to the built-in bases instead of ending in the remote
  // bundle.
  routes->configs = nlohmann::ordered_json::parse(R"({"cn":{},"global":{"v4":""}})");
  runTask(service->ensureBundle());
  ASSERT_TRUE(service->remoteBundle());
  const auto text = service->baseConfigFor(CoreRegion::cn, CoreStack::v4);
  ASSERT_TRUE(text);
  // The cn rule set in the text shows that a built-in cn base answered, not the fallback to
  // global.
  EXPECT_TRUE(text->contains("geosite-cn"));
}

// ---- rule sets ------------------------------------------------------------------------------

struct MapBundle : ConfigBundleSource {
  nlohmann::json items = nlohmann::json::object();
  // An absent key answers with JSON null instead of throwing, so a test adds only the items it
  // needs.
  nlohmann::json item(const QString& key) const override {
    const auto it = items.find(key.toStdString());
    return it == items.end() ? nlohmann::json() : *it;
  }
};

QString sha(const QByteArray& bytes) { return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()); }

// A missing file and an empty one look the same here, so tests that care about the difference ask
// QFile::exists.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed assertion returns from this helper only; the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

class RuleSetFixture : public CoreConfigFixture {
 protected:
  void SetUp() override {
    CoreConfigFixture::SetUp();
    storage = runTask(LocalStorage::open(dirs.support()));
    ruleApi = std::make_unique<RuleSetApi>(&stack->api());
    // The synchroniser keeps using the storage, the API and the bundle given here, so all three
    // must outlive it. Downloads and seeds land in the rule_sets folder under the base, and
    // promotion copies them up into the base itself.
    sync = std::make_unique<RuleSetSync>(*storage, ruleApi.get(), &bundle);
    sync->setBaseFolder(base.path());
    staging = base.path() + "/rule_sets";
  }
  void TearDown() override {
    // The synchroniser goes first and pending events are run before the storage is closed, so late
    // work does not meet a closed storage. Clearing the overrides keeps a setting made by one test
    // from reaching the next.
    sync.reset();
    pumpEvents();
    storage.reset();
    BuildSettings::clearOverrides();
    CoreConfigFixture::TearDown();
  }
  QString staged(const QString& tag) const { return staging + "/" + tag + ".srs"; }
  // Returns the stored record as raw JSON text, which the tests search for its "ok" member.
  QString attempt(const QString& tag) { return storage->readString("rule_set.last_attempt." + tag); }

  TempAppDirs dirs;
  QTemporaryDir base;
  QString staging;
  MapBundle bundle;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<RuleSetApi> ruleApi;
  std::unique_ptr<RuleSetSync> sync;
};

TEST_F(RuleSetFixture, SeedingWritesMissingAssetsOnlyAndClearsLeftovers) {
  QDir().mkpath(staging);
  // These bytes differ from the bundled copy, so finding them afterwards proves that the staged
  // file was not overwritten.
  writeFile(staged("geoip-cn"), "kept: already staged bytes");
  writeFile(staging + "/half.srs.tmp", "partial");
  runTask(sync->seedFromAssetsSafe());
  EXPECT_EQ(readFile(staged("geoip-cn")), "kept: already staged bytes");
  EXPECT_EQ(readFile(staged("geosite-cn")), readFile(":/assets/rule_sets/geosite-cn.srs"));
  EXPECT_TRUE(QFile::exists(staged("geosite-category-ads")));
  EXPECT_FALSE(QFile::exists(staging + "/half.srs.tmp"));
}

// Seeds are written without waiting for the disk: what a crash can leave of one (nothing, an
// empty file, a cut-short copy, zeros of its length) is made again from the bundled copy on the
// next start, while a whole seed or any other staged set (a download) stays as it is.
TEST_F(RuleSetFixture, SeedsACrashDamagedAreMadeAgainAndWholeOrDownloadedSetsStay) {
  const QByteArray asset = readFile(":/assets/rule_sets/geoip-cn.srs");
  ASSERT_GT(asset.size(), 8);
  const QByteArray download = sim::CoreConfigRoutes::demoRuleSet("geoip-cn");
  struct Case {
    const char* name;
    std::optional<QByteArray> staged;  // none: no file
    QByteArray expected;
  };
  // A damaged seed is a shorter beginning of the bundled copy, possibly empty, or zeros of the
  // same length. The downloaded set is neither, and the last case begins with the whole seed but
  // is longer, so comparing just the beginning would wrongly replace it.
  const Case cases[] = {
      {"missing", std::nullopt, asset},
      {"empty", QByteArray(), asset},
      {"cut short", asset.left(asset.size() / 2), asset},
      {"zeros of its length", QByteArray(asset.size(), '\0'), asset},
      {"whole seed", asset, asset},
      {"downloaded set", download, download},
      {"a longer set sharing the seed's start", asset + "more rules", asset + "more rules"},
  };
  QDir().mkpath(staging);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a file, otherwise "missing" would find what an earlier one left.
    QFile::remove(staged("geoip-cn"));
    if (c.staged) writeFile(staged("geoip-cn"), *c.staged);
    runTask(sync->seedFromAssetsSafe());
    EXPECT_EQ(readFile(staged("geoip-cn")), c.expected);
  }
  EXPECT_TRUE(QDir(staging).entryList({"*.tmp"}, QDir::Files).isEmpty());
}

TEST_F(RuleSetFixture, ManifestPassDownloadsVerifiesStagesAndPromotes) {
  // The configured list is empty, so both downloads can only come from the manifest.
  runTask(sync->refresh({}));
  EXPECT_EQ(count(kDownload), 2);
  EXPECT_EQ(readFile(staged("geosite-cn")), sim::CoreConfigRoutes::demoRuleSet("geosite-cn"));
  // The fake clock stands still during the pass, so the stored time equals it exactly.
  EXPECT_EQ(storage->readInt("rule_set.last_updated"), clock.nowMs());
  EXPECT_TRUE(attempt("geoip-cn").contains("\"ok\":true"));
  EXPECT_TRUE(QDir(staging).entryList({"*.tmp"}, QDir::Files).isEmpty());

  // Current files are not fetched again.
  runTask(sync->refresh({}));
  EXPECT_EQ(count(kDownload), 2);

  // Promotion copies what differs and nothing when equal.
  writeFile(base.path() + "/geoip-cn.srs", "an older copy of the rule set");
  // The older geoip-cn copy is replaced because it differs, and geosite-cn is created because the
  // base folder has none yet.
  runTask(sync->promoteStaged());
  EXPECT_EQ(readFile(base.path() + "/geoip-cn.srs"), readFile(staged("geoip-cn")));
  EXPECT_EQ(readFile(base.path() + "/geosite-cn.srs"), readFile(staged("geosite-cn")));
  // Equal contents would hide a needless rewrite, so the modification time is compared instead.
  const auto before = QFileInfo(base.path() + "/geoip-cn.srs").lastModified();
  runTask(sync->promoteStaged());
  EXPECT_EQ(QFileInfo(base.path() + "/geoip-cn.srs").lastModified(), before);
}

TEST_F(RuleSetFixture, BadDownloadsNeverReplaceTheStagedFileAndAreThrottled) {
  QDir().mkpath(staging);
  writeFile(staged("geoip-cn"), "the good old geoip-cn rule set");
  // With geosite-cn gone from the provider, geoip-cn is the only set left, and each download
  // counted below belongs to it.
  routes->removeRuleSet("geosite-cn");
  // No real content hashes to 64 times "a", so the download arrives but fails verification and the
  // staged file stays.
  routes->manifestHashOverride.insert("geoip-cn", QString(64, 'a'));
  runTask(sync->refresh({}));
  EXPECT_EQ(readFile(staged("geoip-cn")), "the good old geoip-cn rule set");
  EXPECT_TRUE(attempt("geoip-cn").contains("\"ok\":false"));
  EXPECT_FALSE(storage->contains("rule_set.last_updated"));

  // The correct hash is back, so a new attempt would succeed. The count staying at 1 after 29
  // minutes shows that none was made; the further minute below reaches the 30 at which trying is
  // allowed.
  routes->manifestHashOverride.clear();
  clock.advance(29 * 60 * 1000);
  runTask(sync->refresh({}));
  EXPECT_EQ(count(kDownload), 1) << "throttled for 30 minutes";
  EXPECT_FALSE(storage->contains("rule_set.last_updated"));
  clock.advance(60 * 1000);

  // Short, not base64, empty: each a failed attempt, the staged file untouched.
  for (const char* content : {"AAAAAAAAAAAAAAAAAAAAAA==" /* 16 bytes */, "%%% not base64 %%%", ""}) {
    routes->contentOverride.insert("geoip-cn", QString::fromLatin1(content));
    runTask(sync->refresh({}));
    EXPECT_EQ(readFile(staged("geoip-cn")), "the good old geoip-cn rule set") << content;
    EXPECT_TRUE(attempt("geoip-cn").contains("\"ok\":false")) << content;
    // Every failure starts the waiting time anew. Without this step the next content would be
    // throttled and never tested.
    clock.advance(30 * 60 * 1000);
  }
  routes->contentOverride.clear();
  // The text has 16 bytes and the given length takes in its terminating zero, which makes 17. That
  // is the smallest accepted size, as the 16 bytes tried above were refused.
  const QByteArray seventeen("SRS\x01 17 bytes ok", 17);
  routes->setRuleSet("geoip-cn", seventeen);
  runTask(sync->refresh({}));
  EXPECT_EQ(readFile(staged("geoip-cn")), seventeen);
  EXPECT_EQ(storage->readInt("rule_set.last_updated"), clock.nowMs());
}

TEST_F(RuleSetFixture, TagsThatNameOtherFoldersAreRefused) {
  // The provider offers these tags in its manifest, so the client has to refuse them itself. The
  // download count shows that it does so before fetching, not merely when writing.
  for (const char* tag : {"../escape", "sub/dir", "C:evil", "..\\up"}) routes->setRuleSet(tag, QByteArray(40, 'x'));
  runTask(sync->refresh({}));
  EXPECT_EQ(count(kDownload), 2);  // only the two demo sets
  EXPECT_FALSE(QFile::exists(base.path() + "/escape.srs"));
  // Accepted sets are staged in a subfolder, so no file at all may appear directly in the base
  // folder.
  QStringList all = QDir(base.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
  EXPECT_TRUE(all.isEmpty()) << all.join(",").toStdString();
  // Entries without a tag, without a URL or that are not objects are skipped. A missing hash
  // becomes an empty string and a given one is lower-cased, "AB" to "ab".
  EXPECT_EQ(RuleSetSync::parseEntries(nlohmann::json::parse(R"([{"tag":"a","url":"u"},{"tag":"","url":"u"},{"tag":"b"},3,{"tag":"c","url":"v","sha256":"AB"}])")),
            (QList<RuleSetEntry>{{"a", "u", ""}, {"c", "v", "ab"}}));
  // The list may also arrive as a JSON string holding the array's text. A string that does not
  // parse gives an empty list, not an error.
  EXPECT_EQ(RuleSetSync::parseEntries(nlohmann::json(R"([{"tag":"a","url":"u"}])")).size(), 1);
  EXPECT_TRUE(RuleSetSync::parseEntries(nlohmann::json("not json")).isEmpty());
}

TEST_F(RuleSetFixture, AFailedManifestRunsTheConfiguredListOverHttpsOnly) {
  LocalHttpServer files;
  const QByteArray body("SRS\x01 configured rule set bytes");
  files.handler = [&](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, body, "application/octet-stream"}; };
  // One entry has no hash, one the right hash in upper case, and one a hash that cannot match.
  bundle.items["app.rule_sets"] = nlohmann::json::array(
      {{{"tag", "cfg-nohash"}, {"url", (files.baseUrl() + "/sets/a.srs").toStdString()}},
       {{"tag", "cfg-hash"}, {"url", (files.baseUrl() + "/sets/b.srs").toStdString()}, {"sha256", sha(body).toUpper().toStdString()}},
       {{"tag", "cfg-bad"}, {"url", (files.baseUrl() + "/sets/c.srs").toStdString()}, {"sha256", std::string(64, 'b')}}});
  sim::Fault down;
  down.httpStatus = 500;
  // The manifest has to fail on all three passes below, because the configured list is used only
  // when it does.
  down.times = -1;
  server.injectFault(kManifest, down);

  // Plain http is refused unless the test-only setting admits loopback.
  runTask(sync->refresh(sync->configuredSets()));
  // The http addresses are refused before any connection is opened, yet the refusal is recorded as
  // a failed attempt. That is why the clock has to move on 30 minutes before the next pass.
  EXPECT_EQ(files.requests().size(), 0);
  EXPECT_TRUE(attempt("cfg-nohash").contains("\"ok\":false"));

  clock.advance(30 * 60 * 1000);
  BuildSettings::setOverride(RuleSetSync::kAllowLoopbackHttpSetting, true);
  runTask(sync->refresh(sync->configuredSets()));
  EXPECT_EQ(files.requests().size(), 3);
  EXPECT_EQ(readFile(staged("cfg-nohash")), body);
  EXPECT_EQ(readFile(staged("cfg-hash")), body);
  // This file was fetched as well, the third request, but its hash does not match and nothing is
  // staged for it.
  EXPECT_FALSE(QFile::exists(staged("cfg-bad")));
  EXPECT_FALSE(storage->contains("rule_set.last_updated"));

  // Without a hash the entry is fetched on every pass; with a matching one it is not.
  clock.advance(30 * 60 * 1000);
  runTask(sync->refresh(sync->configuredSets()));
  // Two more requests: cfg-nohash has nothing to compare with and cfg-bad was never staged. The
  // staged cfg-hash matches its hash and is left alone.
  EXPECT_EQ(files.requests().size(), 5);
}

TEST_F(RuleSetFixture, AnEmptyManifestDoesNothing) {
  routes->removeRuleSet("geosite-cn");
  routes->removeRuleSet("geoip-cn");
  // An attempt at this address would leave a last_attempt record for "x" even on failure. Its
  // absence shows that an empty manifest is taken as an answer and does not open the way to the
  // configured list.
  bundle.items["app.rule_sets"] = nlohmann::json::array({{{"tag", "x"}, {"url", "https://127.0.0.1:1/x.srs"}}});
  runTask(sync->refresh(sync->configuredSets()));
  EXPECT_EQ(count(kDownload), 0);
  EXPECT_FALSE(storage->contains("rule_set.last_updated"));
  EXPECT_FALSE(storage->contains("rule_set.last_attempt.x"));
}

}  // namespace
