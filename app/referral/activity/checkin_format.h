#pragma once
#include <QString>

namespace vosk {

// The check-in reward's figures: "500 MB", "1.5 GB", "45 min", "1.5 h", "2 d".
class CheckinFormat {
 public:
  static QString traffic(qint64 megabytes);
  static QString duration(qint64 minutes);
};

}  // namespace vosk
