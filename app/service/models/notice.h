#pragma once
#include "app/service/transport/json_text.h"

#include <QString>

namespace vosk {

// One notice (`notice/fetch`); the body is HTML.
struct Notice {
  qint64 id = 0;
  QString title;
  QString content;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;

  static Notice fromJson(const Json& json);
};

}  // namespace vosk
