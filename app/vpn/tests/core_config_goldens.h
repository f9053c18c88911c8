#pragma once
// The configuration builder's golden cases: requests over the built-in bases (and two bases of
// their own) whose finished documents are checked in under tests/data/golden. The test compares
// against those files; only the update tool (scripts/update-core-config-goldens.sh) writes them.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "app/vpn/vpn_start_request.h"

namespace vosk::test {

struct GoldenCase {
  const char* name;
  std::function<VpnStartRequest()> request;
  QStringList presentRuleSets;  // files placed in the base folder
  bool withBaseDir = true;

  // The finished document, built over a fresh base folder holding the present rule sets.
  std::string build() const;
  // Its checked-in file in `folder`.
  QString file(const QString& folder) const;
};

extern const QStringList kAllRuleSets;
// A built-in base configuration (region "cn" or "global", stack "dual", "v4" or "v6").
QString builtInBase(const char* region, const char* stack);
// Node 7 with a sealed payload, the service's direct addresses and the echo hosts.
VpnStartRequest goldenBaseRequest(const QString& base);
std::vector<GoldenCase> goldenCases();

}  // namespace vosk::test
