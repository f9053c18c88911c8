#pragma once
#include "app/service/transport/json_text.h"

#include <QList>

namespace vosk {

// The statistics list of `user/stat`: one integer per element (integers as is, decimals
// truncated, anything else 0); empty when `data` is no array.
class UserStats {
 public:
  static QList<qint64> fromJson(const Json& data);
};

}  // namespace vosk
