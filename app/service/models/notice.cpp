/*
 * Maps one JSON record to a notice; unreadable numbers become 0.
 */
#include "app/service/models/notice.h"

#include "app/service/models/json_read.h"

namespace vosk {

Notice Notice::fromJson(const Json& json) {
  Notice n;
  n.id = JsonRead::asInt(json, "id");
  n.title = JsonRead::text(json, "title");
  n.content = JsonRead::text(json, "content");
  // The result is dropped, but a number as img_url still throws.
  JsonRead::optText(json, "img_url");
  n.createdAt = JsonRead::asInt(json, "created_at");
  n.updatedAt = JsonRead::asInt(json, "updated_at");
  return n;
}

}  // namespace vosk
