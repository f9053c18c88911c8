/*
 * Receives log bundles in base64 pieces, joins them in memory by req_id, checks the SHA-256 of the
 * whole, then writes a file and records it in the store. Uploads and reports share the same steps
 * but keep separate tables of open bundles, so pieces sent to one route never join those of the
 * other. Pieces must arrive in order from 0, and a bundle leaves its table once it is complete or
 * a piece does not fit.
 */
#include "sim/provider/routes/diagnostics_routes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QHash>
#include <memory>

#include "sim/provider/provider_server.h"

namespace vosk::sim {
namespace {

using json = nlohmann::json;

// One bundle in progress: total is fixed by piece 0, next is the number of the piece expected, and
// bytes holds the decoded pieces so far.
struct Assembly {
  int total = 0;
  int next = 0;
  QByteArray bytes;
};

// A missing key and a value that is not text both give an empty string, so callers need only one
// test.
QString text(const json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

RouteReply receive(ProviderServer& server, QHash<QString, Assembly>& open, RouteContext& ctx, const char* kind) {
  const json& body = ctx.body;
  const QString reqId = text(body, "req_id");
  const auto seqIt = body.find("seq");
  const auto totalIt = body.find("total");
  if (reqId.isEmpty() || seqIt == body.end() || !seqIt->is_number_integer() || totalIt == body.end() ||
      !totalIt->is_number_integer() || !body.contains("content") || !body["content"].is_string())
    return RouteReply::error(QStringLiteral("BAD_REQUEST"), QStringLiteral("req_id, seq, total and content are required"), 400);
  const int seq = seqIt->get<int>();
  const int total = totalIt->get<int>();
  // Broken base64 decodes to nothing here. The piece still counts as received, and it is the hash
  // check after the last piece that rejects the bundle.
  const QByteArray content = QByteArray::fromBase64(QByteArray::fromStdString(body["content"].get<std::string>()),
                                                    QByteArray::AbortOnBase64DecodingErrors);
  // A piece out of order restarts nothing: the client starts over from piece 0.
  Assembly& a = open[reqId];
  // Piece 0 discards whatever was gathered under this req_id, which is how a client starts over.
  if (seq == 0) a = Assembly{total, 0, {}};
  // An unknown req_id has just been given an empty entry that expects piece 0, so a later piece
  // fails here as well. With total 3, sending 0 and then 2 gives 409 and drops the entry; piece 1
  // is then refused too, until 0 is sent again.
  if (seq != a.next || total != a.total || total < 1) {
    open.remove(reqId);
    return RouteReply::error(QStringLiteral("SEQ_MISMATCH"), QStringLiteral("expected another piece"), 409);
  }
  a.bytes += content;
  a.next = seq + 1;
  // With total 3, pieces 0 and 1 are answered here and piece 2 goes on to the check; with total 1,
  // piece 0 goes straight on.
  if (seq < total - 1) return RouteReply::data(json{{"received", seq}});

  const QString digest = QString::fromLatin1(QCryptographicHash::hash(a.bytes, QCryptographicHash::Sha256).toHex());
  // Taken before the removal, because `a` refers into the table and is gone after it. Removing the
  // entry before the hash check means a mismatch also sends the client back to piece 0.
  const QByteArray bytes = a.bytes;
  open.remove(reqId);
  if (text(body, "sha256") != digest)
    return RouteReply::error(QStringLiteral("BAD_REQUEST"), QStringLiteral("sha256 does not match the bundle"), 400);
  // A server without a data folder (tests) keeps bundles in a folder of this process that goes
  // with it, never in the working directory.
  static QTemporaryDir scratch;
  const QString base = server.dataDir().isEmpty() ? scratch.path() : server.dataDir();
  const QString folder = QDir(base).filePath(QStringLiteral("debug_logs"));
  QDir().mkpath(folder);
  const QString file = QDir(folder).filePath(reqId + QStringLiteral(".gz"));
  QFile out(file);
  if (out.open(QIODevice::WriteOnly)) out.write(bytes);
  json entry{{"req_id", reqId.toStdString()}, {"kind", kind}, {"bytes", bytes.size()},
             {"sha256", digest.toStdString()}, {"file", file.toStdString()}};
  if (body.contains("reason") && body["reason"].is_string()) entry["reason"] = body["reason"];
  json& store = server.store(QString::fromLatin1(DiagnosticsRoutes::kStore));
  if (!store.is_array()) store = json::array();
  store.push_back(entry);
  server.saveStore(QString::fromLatin1(DiagnosticsRoutes::kStore));
  return RouteReply::data(true);
}

}  // namespace

void DiagnosticsRoutes::install(ProviderServer& server) {
  // The handlers share ownership of the tables, which therefore live on after install returns.
  auto uploads = std::make_shared<QHash<QString, Assembly>>();
  auto reports = std::make_shared<QHash<QString, Assembly>>();
  server.route(QString::fromLatin1(kUploadPath),
               [&server, uploads](RouteContext& ctx) { return receive(server, *uploads, ctx, "upload"); });
  server.route(QString::fromLatin1(kReportPath),
               [&server, reports](RouteContext& ctx) { return receive(server, *reports, ctx, "report"); });
}

// Returns a copy, so a caller's changes do not reach the store, and an empty list when nothing has
// been recorded.
json DiagnosticsRoutes::received(ProviderServer& server) {
  const json& store = server.store(QString::fromLatin1(kStore));
  return store.is_array() ? store : json::array();
}

}  // namespace vosk::sim
