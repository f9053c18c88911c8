#pragma once
#include <QMap>
#include <QString>
#include <optional>

namespace vosk {

// Per-item marks (id → unix seconds) kept as the text of one JSON object under a storage key,
// the way the notice read marks and the ticket seen marks are stored.
class StoredMarks {
 public:
  // Member names parsed as decimal ids (entries whose id is 0 or unparseable are dropped);
  // values taken as integers (numbers truncated, text parsed, anything else 0). None when the
  // text is valid JSON but no object. Text that is not JSON throws std::exception.
  static std::optional<QMap<qint64, qint64>> decode(const QString& text);
  static QString encode(const QMap<qint64, qint64>& marks);
};

}  // namespace vosk
