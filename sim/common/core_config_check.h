#pragma once
// Referential checks of a core configuration, as the real core makes them when it starts: every
// outbound, DNS server and rule set that a rule (or a default) names must be declared, and every
// local rule-set file must be readable. The error texts follow the real core's wording.
// Std-only and header-only: the stand-in core (also a mingw DLL) and the client's tests share it.
#include <filesystem>
#include <set>
#include <string>

#include "sim/common/json_helpers.h"

namespace vosk::sim {

namespace detail {

inline std::set<std::string> TagsOf(const json::Value* list) {
  std::set<std::string> tags;
  if (list && list->is_array())
    for (const auto& item : *list)
      if (item.is_object() && json::Find(item, "tag") && json::Find(item, "tag")->is_string())
        tags.insert(json::StringOr(item, "tag"));
  return tags;
}

// Checks one rule list (nested "rules" included); "" when sound.
inline std::string CheckRules(const json::Value& rules, const std::string& where, const char* target_key,
                              const std::set<std::string>& targets, const char* target_kind,
                              const std::set<std::string>& rule_sets) {
  if (!rules.is_array()) return where + ": rules is not a list";
  for (size_t i = 0; i < rules.size(); ++i) {
    const auto& rule = rules[i];
    const std::string here = where + "[" + std::to_string(i) + "]";
    if (!rule.is_object()) return here + ": rule is not an object";
    if (const json::Value* target = json::Find(rule, target_key); target && target->is_string()) {
      if (!targets.count(target->get<std::string>()))
        return here + ": " + target_kind + " not found: " + target->get<std::string>();
    }
    if (const json::Value* rs = json::Find(rule, "rule_set")) {
      if (rs->is_string() && !rule_sets.count(rs->get<std::string>()))
        return here + ": rule-set not found: " + rs->get<std::string>();
      if (rs->is_array())
        for (const auto& tag : *rs)
          if (!tag.is_string() || !rule_sets.count(tag.get<std::string>()))
            return here + ": rule-set not found: " + (tag.is_string() ? tag.get<std::string>() : tag.dump());
    }
    if (const json::Value* nested = json::Find(rule, "rules")) {
      std::string error = CheckRules(*nested, here, target_key, targets, target_kind, rule_sets);
      if (!error.empty()) return error;
    }
  }
  return "";
}

}  // namespace detail

// "" when the configuration is sound, else the first problem. Local rule-set paths are read
// relative to base_dir (when it is not empty); a backslash is taken as a separator. Without
// check_files only the references are checked.
inline std::string CheckCoreConfig(const json::Value& config, const std::string& base_dir, bool check_files = true) {
  if (!config.is_object()) return "decode config: not a JSON object";
  const json::Value* outbounds = json::Find(config, "outbounds");
  if (outbounds && !outbounds->is_array()) return "decode config: outbounds: expected a list";
  const auto outbound_tags = detail::TagsOf(outbounds);
  const json::Value* dns = json::Find(config, "dns");
  const json::Value* route = json::Find(config, "route");
  if (route && !route->is_object()) return "decode config: route: expected an object";
  const auto rule_set_tags = detail::TagsOf(route ? json::Find(*route, "rule_set") : nullptr);

  if (route) {
    if (const json::Value* sets = json::Find(*route, "rule_set"); sets && sets->is_array()) {
      for (size_t i = 0; i < sets->size(); ++i) {
        const auto& set = (*sets)[i];
        if (!check_files || json::StringOr(set, "type") != "local") continue;
        std::string path = json::StringOr(set, "path");
        for (auto& c : path)
          if (c == '\\') c = '/';
        std::filesystem::path file(path);
        if (!base_dir.empty() && file.is_relative()) file = std::filesystem::path(base_dir) / file;
        std::error_code ec;
        if (path.empty() || !std::filesystem::is_regular_file(file, ec))
          return "initialize rule-set[" + std::to_string(i) + "]: open " + file.generic_string() +
                 ": The system cannot find the file specified.";
      }
    }
    if (const json::Value* rules = json::Find(*route, "rules")) {
      std::string error = detail::CheckRules(*rules, "parse route rule", "outbound", outbound_tags, "outbound", rule_set_tags);
      if (!error.empty()) return error;
    }
    const std::string final_tag = json::StringOr(*route, "final");
    if (!final_tag.empty() && !outbound_tags.count(final_tag))
      return "initialize router: default outbound not found: " + final_tag;
  }
  if (dns) {
    if (!dns->is_object()) return "decode config: dns: expected an object";
    const auto server_tags = detail::TagsOf(json::Find(*dns, "servers"));
    if (const json::Value* servers = json::Find(*dns, "servers"); servers && servers->is_array()) {
      for (size_t i = 0; i < servers->size(); ++i) {
        const std::string detour = json::StringOr((*servers)[i], "detour");
        if (!detour.empty() && !outbound_tags.count(detour))
          return "parse dns server[" + std::to_string(i) + "]: outbound not found: " + detour;
      }
    }
    if (const json::Value* rules = json::Find(*dns, "rules")) {
      std::string error = detail::CheckRules(*rules, "parse dns rule", "server", server_tags, "dns server", rule_set_tags);
      if (!error.empty()) return error;
    }
    const std::string final_tag = json::StringOr(*dns, "final");
    if (!final_tag.empty() && !server_tags.count(final_tag))
      return "initialize dns: default server not found: " + final_tag;
  }
  return "";
}

}  // namespace vosk::sim
