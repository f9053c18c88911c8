#pragma once

namespace vosk {

class HttpClient;

// The error reporter's HTTP integration: every exchange of the client handed to it reaches the
// process-wide reporter (whichever is installed when the exchange ends) as a breadcrumb that
// carries the method, the address without its query, the status, the time and the failure.
class ReporterHttpIntegration {
 public:
  static void attach(HttpClient& client);
};

}  // namespace vosk
