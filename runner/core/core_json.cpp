/*
 * Reads JSON text in two ways. The two flat extractors share ValueStart, which finds a key by
 * plain text search, and then read characters from there, answering 0 or an empty string when
 * nothing fits. ParseCoreJson instead feeds the parser's events to a builder that keeps a stack of
 * open containers: a finished value goes into the container on top, or becomes the root when the
 * stack is empty. An event handler that returns false stops the parse, and the whole text is then
 * refused.
 */
#include "runner/core/core_json.h"

#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vosk {
namespace {

// Position just after the colon that follows the first "key", or npos.
size_t ValueStart(std::string_view json, std::string_view key) {
  // The quotes are part of the search, so the key up does not match "up_speed". For {"up":12} the
  // match is at 1, the colon at 5, and the result is 6.
  std::string quoted;
  quoted.reserve(key.size() + 2);
  quoted += '"';
  quoted += key;
  quoted += '"';
  const size_t at = json.find(quoted);
  if (at == std::string_view::npos) return std::string_view::npos;
  const size_t colon = json.find(':', at + quoted.size());
  return colon == std::string_view::npos ? colon : colon + 1;
}

// Builds channel values straight from the parser's events, so repeated keys keep their first
// value and nesting stays bounded (neither holds for nlohmann's own tree).
class ChannelValueBuilder {
 public:
  using json = nlohmann::json;

  bool null() { return Put(EncodableValue()); }
  bool boolean(bool value) { return Put(EncodableValue(value)); }
  bool number_integer(json::number_integer_t value) { return Put(EncodableValue(static_cast<int64_t>(value))); }
  // The parser reports integers without a minus sign here. Up to 9223372036854775807 they stay
  // int64; 9223372036854775808 and above become doubles, because the cast to int64 could not hold
  // them.
  bool number_unsigned(json::number_unsigned_t value) {
    if (value <= static_cast<json::number_unsigned_t>(std::numeric_limits<int64_t>::max())) {
      return Put(EncodableValue(static_cast<int64_t>(value)));
    }
    return Put(EncodableValue(static_cast<double>(value)));
  }
  bool number_float(json::number_float_t value, const json::string_t& /*text*/) {
    return Put(EncodableValue(static_cast<double>(value)));
  }
  bool string(json::string_t& value) { return Put(EncodableValue(std::move(value))); }
  bool binary(json::binary_t& /*value*/) { return false; }
  bool start_object(std::size_t /*size*/) {
    if (TooDeep()) return false;
    stack_.push_back(Frame{EncodableValue(EncodableMap{}), std::string()});
    return true;
  }
  bool key(json::string_t& key) {
    stack_.back().key = std::move(key);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t /*size*/) {
    if (TooDeep()) return false;
    stack_.push_back(Frame{EncodableValue(EncodableList{}), std::string()});
    return true;
  }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const nlohmann::detail::exception& /*ex*/) {
    return false;
  }

  std::optional<EncodableValue> Take() { return done_ ? std::optional<EncodableValue>(std::move(root_)) : std::nullopt; }

 private:
  struct Frame {
    EncodableValue container;
    std::string key;  // the pending key while the container is an object
  };
  static constexpr size_t kMaxDepth = 64;

  // Counts the containers around the next value: with 64 open it is still accepted, with 65 it is
  // refused, whether it is a scalar or another container.
  bool TooDeep() const { return stack_.size() > kMaxDepth; }
  bool Put(EncodableValue value) {
    if (TooDeep()) return false;
    if (stack_.empty()) {
      root_ = std::move(value);
      done_ = true;
      return true;
    }
    Frame& top = stack_.back();
    if (auto* map = std::get_if<EncodableMap>(&top.container)) {
      map->emplace(EncodableValue(std::move(top.key)), std::move(value));  // the first of repeated keys wins
      top.key.clear();
    } else {
      std::get<EncodableList>(top.container).push_back(std::move(value));
    }
    return true;
  }
  // Pops the finished container before calling Put, so that it lands in its parent. The parent's
  // frame has kept its pending key all the while, which is how a nested object ends up under the
  // right name.
  bool Close() {
    EncodableValue finished = std::move(stack_.back().container);
    stack_.pop_back();
    return Put(std::move(finished));
  }

  std::vector<Frame> stack_;
  EncodableValue root_;
  bool done_ = false;
};

}  // namespace

int64_t ExtractJsonInt(std::string_view json, std::string_view key) {
  size_t pos = ValueStart(json, key);
  if (pos == std::string_view::npos) return 0;
  while (pos < json.size() && (json[pos] == ' ' || json[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < json.size() && json[pos] == '-') {
    negative = true;
    ++pos;
  }
  uint64_t value = 0;
  bool any = false;
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  while (pos < json.size() && json[pos] >= '0' && json[pos] <= '9') {
    any = true;
    const uint64_t digit = static_cast<uint64_t>(json[pos] - '0');
    // Tests before multiplying, so the product can't wrap. With the positive limit ...807 and
    // value 922337203685477580, a digit 7 still fits exactly, while an 8 gives the limit. Once at
    // the limit, value stays there whatever digits follow.
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    ++pos;
  }
  if (!any) return 0;
  // The magnitude 2^63 has no positive int64 counterpart to negate, so the minimum is returned
  // directly.
  if (negative) return value == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
  return static_cast<int64_t>(value);
}

std::string ExtractJsonString(std::string_view json, std::string_view key) {
  size_t pos = ValueStart(json, key);
  if (pos == std::string_view::npos) return std::string();
  while (pos < json.size() && (json[pos] == ' ' || json[pos] == '\t')) ++pos;
  if (pos >= json.size() || json[pos] != '"') return std::string();
  std::string out;
  for (++pos; pos < json.size() && json[pos] != '"'; ++pos) {
    // A backslash that is the very last character has nothing to escape and is copied itself. A
    // string without a closing quote yields everything up to the end.
    if (json[pos] == '\\' && pos + 1 < json.size()) ++pos;
    out += json[pos];
  }
  return out;
}

std::optional<EncodableValue> ParseCoreJson(std::string_view text) {
  // nlohmann skips a leading byte order mark; a core answer never carries one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  ChannelValueBuilder builder;
  try {
    // The result must be tested before Take: with trailing text after a complete value the builder
    // already holds a root, and only the false returned here rejects it.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return builder.Take();
}

}  // namespace vosk
