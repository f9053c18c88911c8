#pragma once
// The demo account's support tickets: the paged list, one ticket's conversation, filing,
// answering, closing, and the commission withdrawal that is filed as a ticket. Support answers
// a while after each message of the user (on the server's clock), so a ticket can be answered
// by hand.
#include <QString>

namespace vosk::sim {

class ProviderServer;

class TicketRoutes {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/ticket/fetch";
  static constexpr const char* kSavePath = "/api/v1/app/ticket/save";
  static constexpr const char* kReplyPath = "/api/v1/app/ticket/reply";
  static constexpr const char* kClosePath = "/api/v1/app/ticket/close";
  static constexpr const char* kWithdrawPath = "/api/v1/app/ticket/withdraw";
  // How long support takes to answer.
  static constexpr qint64 kStaffReplyMs = 20'000;

  static void install(ProviderServer& server);
  // Demo data, written once into the server's store (kept when it is already there).
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
