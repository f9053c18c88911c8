#pragma once
#include <QString>
#include <optional>

namespace vosk {

// "Just now", "5 minutes ago" … up to a week, then the local date and time; "—" without a time.
class RelativeTime {
 public:
  static QString format(std::optional<qint64> unixSeconds);
  // The same against a given now (whole Unix seconds).
  static QString format(std::optional<qint64> unixSeconds, qint64 nowSeconds);
};

}  // namespace vosk
