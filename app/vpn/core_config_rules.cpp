/*
 * Parses base configurations and edits their rules on an ordered JSON tree, so that the remaining
 * keys keep their order. Both functions that take text measure its nesting before they parse it.
 * pruneRules and keepRule call each other down through nested rules and move the survivors into a
 * new array. stripSmartOnlyTags edits a parsed copy and falls back to its input, whereas
 * parseObject reports a bad document by throwing.
 */
#include "app/vpn/core_config_rules.h"

#include "app/vpn/vpn_start_request.h"

#include <nlohmann/json.hpp>

namespace vosk {

using ojson = nlohmann::ordered_json;

namespace {
// Deeper documents are refused before parsing: encoding and destroying them recurses.
constexpr int kMaxDepth = 256;

// Counts open brackets over the raw text, skipping strings so that a bracket inside a value does
// not count. 256 levels still pass; the 257th open bracket stops the scan.
bool tooDeep(const std::string& text) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      // An escape covers exactly one character, so an escaped quote does not end the string, while
      // a quote after an escaped backslash does.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') {
      if (++depth > kMaxDepth) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

// Whether a rule survives; prunes its rule_set list and nested rules in place.
bool keepRule(ojson& rule, const std::set<std::string>& tags, bool keepNonObjects) {
  if (!rule.is_object()) return keepNonObjects;
  auto rs = rule.find("rule_set");
  if (rs != rule.end()) {
    if (rs->is_string()) {
      if (tags.count(rs->get<std::string>())) return false;
      return true;  // a rule set not being removed: nested rules stay as they are
    }
    // With tag a being removed, [a, c] shrinks to [c] and the rule stays, while [a] becomes empty
    // and the rule goes. A list that was empty from the start drops its rule too.
    if (rs->is_array()) {
      ojson kept = ojson::array();
      for (auto& tag : *rs)
        if (!(tag.is_string() && tags.count(tag.get<std::string>()))) kept.push_back(std::move(tag));
      *rs = std::move(kept);
      if (rs->empty()) return false;
    }
  }
  auto nested = rule.find("rules");
  if (nested != rule.end() && nested->is_array()) {
    // Children are pruned before the list is tested, so a rule whose nested rules all go is
    // dropped itself, and this carries upward level by level.
    CoreConfigRules::pruneRules(*nested, tags, keepNonObjects);
    if (nested->empty()) return false;
  }
  return true;
}
}  // namespace

void CoreConfigRules::pruneRules(ojson& rules, const std::set<std::string>& tags, bool keepNonObjects) {
  if (!rules.is_array()) return;
  ojson kept = ojson::array();
  for (auto& rule : rules)
    if (keepRule(rule, tags, keepNonObjects)) kept.push_back(std::move(rule));
  rules = std::move(kept);
}

QString CoreConfigRules::stripSmartOnlyTags(const QString& text) {
  try {
    const std::string raw = text.toStdString();
    if (tooDeep(raw)) return text;
    // With exceptions off, a syntax error yields a discarded value, which is not an object, so the
    // next test covers both cases.
    ojson doc = ojson::parse(raw, nullptr, false);
    if (!doc.is_object()) return text;
    auto client = doc.find("vosk_client");
    if (client == doc.end() || !client->is_object()) return text;
    auto list = client->find("smart_only_tags");
    if (list == client->end() || !list->is_array() || list->empty()) return text;
    std::set<std::string> tags;
    for (const auto& tag : *list) {
      // One tag that is not a string cancels the whole strip, before anything has been edited.
      if (!tag.is_string()) return text;
      tags.insert(tag.get<std::string>());
    }
    auto route = doc.find("route");
    if (route == doc.end() || !route->is_object()) return text;
    auto ruleSets = route->find("rule_set");
    if (ruleSets != route->end() && ruleSets->is_array()) {
      ojson kept = ojson::array();
      for (auto& set : *ruleSets) {
        const bool drop = set.is_object() && set.contains("tag") && set["tag"].is_string() &&
                          tags.count(set["tag"].get<std::string>());
        if (!drop) kept.push_back(std::move(set));
      }
      // Erasing a member of an ordered_json object invalidates iterators into it, so "rules" must
      // be looked up after this step, as it is below.
      if (kept.empty()) route->erase("rule_set");
      else *ruleSets = std::move(kept);
    }
    if (auto rules = route->find("rules"); rules != route->end() && rules->is_array()) pruneRules(*rules, tags, true);
    if (auto dns = doc.find("dns"); dns != doc.end() && dns->is_object())
      if (auto rules = dns->find("rules"); rules != dns->end() && rules->is_array()) pruneRules(*rules, tags, true);
    return QString::fromStdString(doc.dump());
  } catch (...) {
    // The edits were made on the parsed copy, so the input is still whole here.
    return text;
  }
}

ojson CoreConfigRules::parseObject(const std::string& text) {
  if (tooDeep(text)) throw CoreConfigError(QStringLiteral("base config is nested too deeply"));
  ojson doc = ojson::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw CoreConfigError(QStringLiteral("base config is not a JSON object"));
  return doc;
}

}  // namespace vosk
