#pragma once
#include "app/service/models/node_list_result.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <optional>

namespace vosk {

class NodeRepository;

// How the server list fetches its nodes: a failed fetch is tried again at most twice, after
// 0.8 s and then 2 s, only for failures a retry can cure (time-outs, broken connections, reply
// status 502/503/504, network failures without a reply), and not once the caller's generation
// moved on (the user signed out). The last failure is passed on.
class NodeFetchRetry {
 public:
  static constexpr qint64 kFirstDelayMs = 800;
  static constexpr qint64 kSecondDelayMs = 2'000;

  static bool isRetryable(const std::exception_ptr& error);

  // stillCurrent: false once the caller's result would be dropped anyway.
  static QCoro::Task<NodeListResult> fetch(NodeRepository* repository, QString clientStack, QString keyId,
                                           std::optional<QString> country, std::function<bool()> stillCurrent);

  // What one attempt asks with; read again before every attempt, since the device's country
  // and IP stack may change while a retry waits.
  struct Request {
    QString clientStack;
    QString keyId;
    std::optional<QString> country;
  };
  static QCoro::Task<NodeListResult> fetch(NodeRepository* repository, std::function<Request()> request,
                                           std::function<bool()> stillCurrent);
};

}  // namespace vosk
