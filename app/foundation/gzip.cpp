/*
 * Packs and unpacks whole gzip buffers in memory through zlib. Window bits of 15 + 16 in both
 * directions select the gzip wrapper instead of the zlib one. The methods share no state; failure
 * is an empty array from compress() and nullopt from decompress().
 */
#include "app/foundation/gzip.h"

#include <zlib.h>

namespace vosk {

QByteArray Gzip::compress(const QByteArray& data, int level) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  QByteArray out;
  // deflateBound() gives the worst-case size, so a single Z_FINISH call can reach Z_STREAM_END
  // without growing the buffer.
  out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const qsizetype written = static_cast<qsizetype>(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return {};
  out.truncate(written);
  return out;
}

std::optional<QByteArray> Gzip::decompress(const QByteArray& gz, qsizetype maxBytes) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.constData()));
  zs.avail_in = static_cast<uInt>(gz.size());
  QByteArray out;
  char buffer[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - zs.avail_out));
    // Checked after each chunk, so out passes maxBytes by at most one 64 KiB buffer before the
    // loop stops.
    if (out.size() > maxBytes) rc = Z_MEM_ERROR;
    else if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) rc = Z_DATA_ERROR;  // truncated
  }
  // Leftover input fails too: a second gzip member or trailing bytes give nullopt.
  const bool complete = rc == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  if (!complete) return std::nullopt;
  return out;
}

}  // namespace vosk
