/*
 * Reads the statistics list, putting 0 for non-numbers so that the other elements keep their
 * positions.
 */
#include "app/service/models/user_stats.h"

#include "app/service/models/json_read.h"

namespace vosk {

QList<qint64> UserStats::fromJson(const Json& data) {
  QList<qint64> out;
  if (!data.is_array()) return out;
  out.reserve(qsizetype(data.size()));
  for (const Json& v : data) out.append(v.is_number() ? JsonRead::asInt(&v) : 0);
  return out;
}

}  // namespace vosk
