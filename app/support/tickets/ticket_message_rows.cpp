/*
 * Works out the layout of each message from its direct neighbours: day separators, groups, times
 * and corner radii. of() does this in one pass, with sameDay() and close() as the tests for
 * joining. Nothing is kept between calls, so a changed list is simply computed anew.
 */
#include "app/support/tickets/ticket_message_rows.h"

#include "app/foundation/format.h"

#include <QDateTime>

namespace vosk {

bool TicketMessageRows::sameDay(std::optional<qint64> a, std::optional<qint64> b) {
  // Two missing times count as the same day, so no separator falls between them; close() still
  // keeps such messages in separate groups.
  if (!a || !b) return !a && !b;
  return QDateTime::fromSecsSinceEpoch(*a).date() == QDateTime::fromSecsSinceEpoch(*b).date();
}

bool TicketMessageRows::close(std::optional<qint64> a, std::optional<qint64> b) {
  // The limit is inclusive: 300 s apart joins, 301 s does not.
  return a && b && std::llabs(*a - *b) <= kGroupSeconds;
}

QString TicketMessageRows::timeText(std::optional<qint64> seconds) {
  if (!seconds || *seconds <= 0) return {};
  return QDateTime::fromSecsSinceEpoch(*seconds).toString(QStringLiteral("HH:mm"));
}

QList<TicketMessageRow> TicketMessageRows::of(const QList<TicketMessage>& messages) {
  QList<TicketMessageRow> rows;
  for (qsizetype i = 0; i < messages.size(); ++i) {
    const TicketMessage& m = messages[i];
    const TicketMessage* prev = i > 0 ? &messages[i - 1] : nullptr;
    const TicketMessage* next = i + 1 < messages.size() ? &messages[i + 1] : nullptr;
    TicketMessageRow row;
    row.dayBreak = !prev || !sameDay(prev->createdAt, m.createdAt);
    row.dayText = Format::date(m.createdAt);
    // prev is not null here, because a first message always has dayBreak set. Only neighbours are
    // compared: one author's messages at 10:00, 10:04 and 10:08 form one group, though its ends
    // are 480 s apart.
    const bool joinsPrevious = !row.dayBreak && prev->isMe == m.isMe && close(prev->createdAt, m.createdAt);
    const bool joinsNext = next && next->isMe == m.isMe && sameDay(next->createdAt, m.createdAt) && close(m.createdAt, next->createdAt);
    row.firstOfGroup = !joinsPrevious;
    row.lastOfGroup = !joinsNext;
    row.timeText = timeText(m.createdAt);
    row.showAuthor = row.firstOfGroup;
    row.timeWithAuthor = row.firstOfGroup && row.lastOfGroup;
    row.timeBelow = row.lastOfGroup && !row.firstOfGroup;
    // A group of one is first and last at once and takes this branch, so it gets 16 and 6.
    if (row.firstOfGroup) {
      row.topRadius = 16;
      row.bottomRadius = 6;
    } else if (row.lastOfGroup) {
      row.topRadius = 6;
      row.bottomRadius = 16;
    } else {
      row.topRadius = 6;
      row.bottomRadius = 6;
    }
    rows.append(row);
  }
  return rows;
}

}  // namespace vosk
