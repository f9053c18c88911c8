#pragma once
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>

namespace vosk {

// Edits of a base configuration's rules that both the routing-mode strip and the builder use.
class CoreConfigRules {
 public:
  // Removes from a rule list every rule that needs only the given rule-set tags (nested rules
  // included). Elements that are not objects stay when keepNonObjects, else they go.
  static void pruneRules(nlohmann::ordered_json& rules, const std::set<std::string>& tags, bool keepNonObjects);

  // For proxy (global) routing: drops the rule sets listed in vosk_client.smart_only_tags and the
  // rules that need only them. Never fails: anything unexpected returns the text unchanged.
  static QString stripSmartOnlyTags(const QString& text);

  // Parses a base configuration; throws CoreConfigError unless it is a JSON object of sane depth.
  static nlohmann::ordered_json parseObject(const std::string& text);
};

}  // namespace vosk
