#pragma once
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

namespace vosk {

// One content-delivery provider of the service's ip-ranges reply.
struct CdnProvider {
  QString key;
  QStringList cidrs;  // IPv4 and IPv6 ranges mixed
  QStringList blockedIps;
  QString speedTestUrl;

  // Missing or null texts read as "", lists that are no array as empty, list elements as text.
  static CdnProvider fromJson(const nlohmann::ordered_json& value);
};

}  // namespace vosk
