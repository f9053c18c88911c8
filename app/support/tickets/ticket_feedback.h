#pragma once
#include <QString>
#include <exception>

namespace vosk {

// The feedback of the ticket screens: toasts by key, and the error toast of a failure (the
// text the service client's error mapping gives), which then goes through the filter of
// unexpected errors.
class TicketFeedback {
 public:
  static void info(const char* key);
  static void warning(const char* key);
  static void success(const char* key);
  static void error(std::exception_ptr failure);
};

// The status of a ticket as the lists and the conversation show it: closed, awaiting the
// user, or awaiting support, with its label key and palette colour name.
struct TicketStatusLabel {
  QString key;
  QString tone;  // "textSecondary", "primary" or "accent"
  static TicketStatusLabel of(qint64 status, qint64 replyStatus);
};

}  // namespace vosk
