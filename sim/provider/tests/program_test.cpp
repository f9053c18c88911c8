// The data folder, the settings file, and the vosk-provider program end to end.
#include "app/foundation/crypto.h"
#include "app/foundation/sntp_client.h"
#include "sim/common/sealed_payload.h"
#include "sim/provider/node_payload.h"
#include "sim/provider/provider_server.h"
#include "sim/provider/tests/test_client.h"
#include "test_support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vosk::sim::test {
namespace {

using json = nlohmann::json;

// A file that can't be opened gives null, and text that doesn't parse gives a discarded value
// instead of an exception. Neither is an object, so a caller can test the result with is_object().
json readJson(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray b = f.readAll();
  return json::parse(b.begin(), b.end(), nullptr, false);
}

TEST(ProviderData, KeysPersistInTheDataFolderAndDemoDataIsSeeded) {
  QTemporaryDir dir;
  QString kid, label;
  QByteArray pub;
  {
    // The first server is destroyed at the end of this scope. What the second one reports can then
    // only have come from the folder.
    ProviderServer first;
    ASSERT_TRUE(first.openDataDir(dir.path()));
    kid = first.signingKeyId();
    label = first.sessionKeyLabel();
    pub = first.signingPublicKey();
  }
  // The file holds the private signing seed, so neither the group nor other users may have read
  // permission.
  EXPECT_EQ(QFile(dir.filePath("server-keys.json")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
  ProviderServer second;
  ASSERT_TRUE(second.openDataDir(dir.path()));
  EXPECT_EQ(second.signingKeyId(), kid);
  EXPECT_EQ(second.sessionKeyLabel(), label);
  EXPECT_EQ(second.signingPublicKey(), pub);

  const json accounts = readJson(dir.filePath("accounts.json"));
  ASSERT_TRUE(accounts["users"].is_array());
  EXPECT_EQ(accounts["users"][0]["email"], "demo@vosk.test");
  const json nodes = readJson(dir.filePath("nodes.json"));
  ASSERT_GE(nodes["nodes"].size(), 3u);
  EXPECT_EQ(nodes["nodes"][0]["host"], "127.0.0.1");
  // The store in memory must equal the seeded file, so a client is served the same nodes that a
  // person sees on disk.
  EXPECT_EQ(second.store("nodes"), nodes);
}

TEST(ProviderData, DamagedKeyFileIsRefusedAndLeftAlone) {
  QTemporaryDir dir;
  // The kid has ten characters, while a generated one has six, and the error text has to name that
  // field.
  const QByteArray damaged = R"({"kid":"toolongkid","ed25519_seed_b64":"AA==","session_key_label":"x"})";
  {
    QFile f(dir.filePath("server-keys.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
  }
  ProviderServer server;
  QString error;
  EXPECT_FALSE(server.openDataDir(dir.path(), &error));
  EXPECT_TRUE(error.contains("kid")) << error.toStdString();
  QFile f(dir.filePath("server-keys.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The file must keep its bytes. Fresh keys written over it would give the server a new identity,
  // and clients holding the old public key could no longer verify its handshakes.
  EXPECT_EQ(f.readAll(), damaged);
}

TEST(ProviderData, DamagedStoreIsMovedAsideNotOverwritten) {
  QTemporaryDir dir;
  {
    QFile f(dir.filePath("nodes.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text stops inside the array, so it cannot parse. Unlike a damaged key file, this does
    // not make openDataDir fail: the store is seeded again and the old bytes stay under a new
    // name.
    f.write("{\"nodes\": [ truncated");
  }
  ProviderServer server;
  ASSERT_TRUE(server.openDataDir(dir.path()));
  EXPECT_TRUE(readJson(dir.filePath("nodes.json"))["nodes"].is_array());
  const QStringList aside = QDir(dir.path()).entryList({"nodes.json.damaged-*"});
  // Exactly one copy is expected, because the folder was opened once with one damaged store.
  ASSERT_EQ(aside.size(), 1);
  QFile f(dir.filePath(aside.first()));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "{\"nodes\": [ truncated");
}

TEST(ProviderData, DevicesSurviveARestart) {
  QTemporaryDir dir;
  Identity id;
  {
    ProviderServer server;
    ASSERT_TRUE(server.openDataDir(dir.path()));
    ASSERT_TRUE(server.listen());
    const auto s = handshake(server).session;
    ASSERT_TRUE(s);
    // The identity is kept outside the scope, while the session is dropped with its server. After
    // the restart the test makes a new handshake and signs with the old secret.
    id = registerDevice(server, *s);
    ASSERT_FALSE(id.deviceId.isEmpty());
  }
  ProviderServer server;
  ASSERT_TRUE(server.openDataDir(dir.path()));
  ASSERT_TRUE(server.listen());
  const auto s = handshake(server).session;
  ASSERT_TRUE(s);
  // The heartbeat is a signed call, so status 200 means the second server found both the device
  // and its secret in the data folder.
  EXPECT_EQ(sealedPost(server, *s, "/api/v1/app/device/heartbeat", "{}", &id).raw.status, 200);
}

TEST(ProviderData, SettingsFileCarriesBaseKeysAndLabelAndKeepsOtherKeys) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings/client.json");
  // QFile creates the file but not its parent folder, so the folder has to exist first.
  QDir().mkpath(dir.filePath("settings"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One key is foreign to the server and one is out of date. The write has to merge:
    // core.library stays as it was and api.base is replaced.
    f.write(R"({"core.library":"/x/libvosk.so","api.base":"http://old"})");
  }
  ProviderServer server;
  // Listening comes first because the port is chosen there, and the base URL written to the file
  // contains it.
  ASSERT_TRUE(server.listen());
  ASSERT_TRUE(server.writeSettingsFile(path));
  const json j = readJson(path);
  EXPECT_EQ(j["api.base"], server.baseUrl().toStdString());
  EXPECT_EQ(j["core.library"], "/x/libvosk.so");
  EXPECT_EQ(j["handshake.label"], server.sessionKeyLabel().toStdString());
  ASSERT_EQ(j["handshake.keys"].size(), 1u);
  EXPECT_EQ(j["handshake.keys"][0]["kid"], server.signingKeyId().toStdString());
  // The file carries the public key as base64 text, so it is decoded before being compared with
  // the raw bytes.
  EXPECT_EQ(*crypto::base64Decode(QByteArray::fromStdString(j["handshake.keys"][0]["pub"].get<std::string>())),
            server.signingPublicKey());
  EXPECT_TRUE(server.baseUrl().startsWith("http://127.0.0.1:"));
  // Quick-link icons come from this server: a client under test never asks a public service.
  EXPECT_EQ(j["quick_links.favicon_base"], server.baseUrl().toStdString());
  const QByteArray icon =
      rawExchange(server.port(), "GET /s2/favicons?domain=vosk.test&sz=64 HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(icon.startsWith("HTTP/1.1 200")) << icon.left(40).toStdString();
  EXPECT_TRUE(icon.contains("image/png"));
  // These are the first six bytes of the PNG signature, so the body must hold image data and not
  // just claim the type in a header.
  EXPECT_TRUE(icon.contains("\x89PNG\r\n"));
}

TEST(ProviderData, ListensOnLoopbackOnly) {
  ProviderServer server;
  // Both refusals leave the object usable: the third call, on the same server, succeeds.
  EXPECT_FALSE(server.listen(QHostAddress::Any));
  EXPECT_FALSE(server.listen(QHostAddress("192.168.1.10")));
  EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
}

TEST(NodePayload, SealedNodeFormat) {
  const auto p = sealNodePayload("ck-1", "127.0.0.1", 24001, "node-1");
  // The first 20 characters are compared as text because that fixes the order of the keys v, c and
  // e. A comparison of parsed objects would accept them in any order.
  EXPECT_EQ(p.dump().substr(0, 20), R"({"v":1,"c":"ck-1","e)");
  const auto inner = crypto::base64Decode(QByteArray::fromStdString(p["e"].get<std::string>()));
  ASSERT_TRUE(inner);
  // The e field is base64 over compact JSON. The inner text is compared byte for byte, so its key
  // order and lack of spaces count too.
  EXPECT_EQ(*inner, R"({"host":"127.0.0.1","port":24001,"tag":"node-1"})");
  // The stand-in core opens it.
  const auto parsed = vosk::sim::json::Parse(p.dump());
  ASSERT_TRUE(parsed);
  std::string error;
  // The core gets the same "ck-1" that the payload was sealed with, and must recover the port and
  // tag given to sealNodePayload.
  const auto target = OpenSealedPayload(*parsed, "ck-1", &error);
  ASSERT_TRUE(target) << error;
  EXPECT_EQ(target->port, 24001);
  EXPECT_EQ(target->tag, "node-1");
}

TEST(ProviderProgram, StartsWritesSettingsAndAnswersAHandshake) {
  QTemporaryDir dir;
  QProcess process;
  process.setProgram(VOSK_PROVIDER_EXE);
  // Port 0 lets the system choose, so runs side by side don't collide. The test learns the real
  // address from the settings file.
  process.setArguments({"--listen", "127.0.0.1:0", "--data", dir.filePath("data")});
  process.start();
  ASSERT_TRUE(process.waitForStarted(10000));
  QByteArray out;
  // Output can arrive in pieces, so it is collected until two lines are complete. The wait also
  // ends when the program exits, so an early crash doesn't cost the full 20 seconds; the line
  // checks below then report it.
  ASSERT_TRUE(waitUntil(
      [&] {
        out += process.readAllStandardOutput();
        return out.count('\n') >= 2 || process.state() == QProcess::NotRunning;
      },
      20000))
      << process.readAllStandardError().toStdString();
  // First the demo account's credentials (for the person starting it), then the settings file.
  const QList<QByteArray> lines = out.split('\n');
  ASSERT_GE(lines.size(), 2) << out.toStdString() << process.readAllStandardError().toStdString();
  EXPECT_TRUE(lines[0].startsWith("demo account: demo@vosk.test  password: ")) << lines[0].toStdString();
  // The prefix plus 12 means a password of at least twelve bytes.
  EXPECT_GE(lines[0].size(), qsizetype(strlen("demo account: demo@vosk.test  password: ") + 12));
  ASSERT_TRUE(lines[1].startsWith("settings: ")) << out.toStdString();
  // "settings: " is 10 characters long, so mid(10) begins at the path. Trimming removes a carriage
  // return left over from a Windows line ending.
  const QString settingsPath = QString::fromUtf8(lines[1].mid(10).trimmed());
  EXPECT_EQ(settingsPath, dir.filePath("data/client-settings.json"));
  const json settings = readJson(settingsPath);
  ASSERT_TRUE(settings.is_object());

  // Its time server is named there and answers the client's clock check.
  ASSERT_TRUE(settings["ntp.servers"].is_array());
  ASSERT_EQ(settings["ntp.servers"].size(), 1u);
  const QString ntpServer = QString::fromStdString(settings["ntp.servers"][0].get<std::string>());
  EXPECT_TRUE(ntpServer.startsWith("127.0.0.1:")) << ntpServer.toStdString();
  // The program and the test read the same machine's real clock, so the true offset is about zero.
  // The margin of 1000 ms allows for scheduling and the round trip.
  EXPECT_LT(std::abs(vosk::test::runTask(SntpClient::queryOffset(ntpServer, 5000))), 1000);
  // So is the reachability probe's target: the server itself, never a public resolver.
  EXPECT_EQ(settings["stack_probe.v4_targets"],
            json::array({QUrl(QString::fromStdString(settings["api.base"])).authority().toStdString()}));
  EXPECT_EQ(settings["stack_probe.v6_targets"], json::array());
  EXPECT_EQ(settings["firewall_probe.hosts"], settings["stack_probe.v4_targets"]);

  // The endpoint set, resolvers and rescue locations lead here: every plain relay port answers
  // the hello (the client's own discovery is tested against the same file in the service tests).
  EXPECT_EQ(settings["endpoint.relay_ips"], json::array({"127.0.0.1"}));
  EXPECT_EQ(settings["endpoint.https_ports"].size(), 3u);
  ASSERT_EQ(settings["endpoint.http_ports"].size(), 2u);
  for (const auto& port : settings["endpoint.http_ports"]) {
    const Reply hello = post(QStringLiteral("http://127.0.0.1:%1").arg(port.get<int>()), "/api/v1/app/hello", "");
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.json()["hello"], true);
  }
  // Only the presence of these keys is checked here, not their values.
  for (const char* key : {"endpoint.doh_resolvers", "endpoint.plain_dns", "endpoint.relay_domains", "endpoint.direct_domains",
                          "rescue.locations", "rescue.token", "rescue.verify_key", "rescue.aes_key", "tls.trust_ca_pem"})
    EXPECT_TRUE(settings.contains(key)) << key;
  EXPECT_EQ(settings["rescue.locations"].size(), 3u);

  // A client that knows only the settings file completes a handshake and a sealed ping.
  const std::string pub = settings["handshake.keys"][0]["pub"];
  const std::string kid = settings["handshake.keys"][0]["kid"];
  const QString base = QString::fromStdString(settings["api.base"]);
  const crypto::KeyPair pair = crypto::x25519GenerateKeyPair();
  // The client offers the one key id it knows, so the reply must be signed with a key that it can
  // verify.
  const json body = {{"client_pub_b64", crypto::base64Encode(pair.publicKey).toStdString()}, {"sig_kids", {kid}}};
  const Reply r = post(base, "/api/v1/app/handshake/init", QByteArray::fromStdString(body.dump()));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const json hs = r.json();
  EXPECT_EQ(hs["sig_kid"], kid);
  const QByteArray sid = QByteArray::fromStdString(hs["session_id"]);
  const QByteArray serverPub = QByteArray::fromStdString(hs["server_pub_b64"]);
  // The signed message is the server key's base64 text, a dot and the session id. The check comes
  // before the key derivation, since an unsigned server key could belong to anyone.
  EXPECT_TRUE(crypto::ed25519Verify(*crypto::base64Decode(QByteArray::fromStdString(pub)), serverPub + '.' + sid,
                                    *crypto::base64Decode(QByteArray::fromStdString(hs["sig"]))));
  // The session key is derived from the X25519 shared secret, the session id and the label in the
  // settings file, and is 32 bytes long for AES-256. If any of the three differs between the two
  // sides, the ping below cannot be opened.
  ClientSession s{QString::fromUtf8(sid),
                  crypto::hkdfSha256(crypto::x25519SharedSecret(pair.privateKey, *crypto::base64Decode(serverPub)), sid,
                                     QByteArray::fromStdString(settings["handshake.label"]), 32),
                  hs["expires_at"]};
  // The program runs on real time, so the envelope needs the system clock. A fake time would fall
  // outside the permitted skew.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const Reply ping = post(base, "/api/v1/app/ping", seal(s, now, "/api/v1/app/ping", {}, "{}"));
  ASSERT_EQ(ping.status, 200) << ping.body.toStdString();
  const auto opened = open(s, ping.body, "/api/v1/app/ping", {});
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["data"], "pong");

  process.terminate();
  // Waiting lets the program end by itself. A QProcess destroyed while its program is still
  // running kills it.
  EXPECT_TRUE(process.waitForFinished(10000));
}

TEST(ProviderProgram, RefusesANonLoopbackAddress) {
  QTemporaryDir dir;
  QProcess process;
  process.start(VOSK_PROVIDER_EXE, {"--listen", "0.0.0.0:0", "--data", dir.path()});
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_NE(process.exitCode(), 0);
  EXPECT_TRUE(process.readAllStandardError().contains("loopback"));
}

}  // namespace
}  // namespace vosk::sim::test
