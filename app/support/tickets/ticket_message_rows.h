#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "app/service/models/ticket_message.h"

namespace vosk {

// How one message of a conversation is laid out: a day separator before it, whether it starts
// or ends a group (same author, same day, at most 300 s apart), the author label and the time
// shown, and its corner radii on the side of its author.
struct TicketMessageRow {
  bool dayBreak = false;
  QString dayText;       // "yyyy-MM-dd", "—" without a time
  bool firstOfGroup = true;
  bool lastOfGroup = true;
  bool showAuthor = false;   // above the bubble, at the first of a group
  bool timeWithAuthor = false;  // the time beside the author label (a group of one)
  bool timeBelow = false;   // the time under the bubble (last of a group of more)
  QString timeText;         // "HH:mm", empty without a positive time
  int topRadius = 16;       // the author's side, top corner
  int bottomRadius = 6;     // the author's side, bottom corner
};

class TicketMessageRows {
 public:
  static constexpr qint64 kGroupSeconds = 300;
  // Local calendar days and times, in the device's time zone.
  static QList<TicketMessageRow> of(const QList<TicketMessage>& messages);
  static bool sameDay(std::optional<qint64> a, std::optional<qint64> b);
  static bool close(std::optional<qint64> a, std::optional<qint64> b);
  static QString timeText(std::optional<qint64> seconds);
};

}  // namespace vosk
