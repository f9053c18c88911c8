/*
 * Turns JSON text into a tree of Value nodes, and plain text into JSON string literals. Parse runs
 * a recursive-descent parser with a single cursor over the text, and gives back a tree only when
 * one value fills the text apart from surrounding whitespace. Callers then read members through
 * lookups that answer a missing or wrongly typed member with null or a fallback rather than an
 * error. Quote is the writing half: it produces single literals, and callers join them into larger
 * documents themselves.
 */
#pragma once
// A small JSON reader and writer for the stand-ins, std-only and header-only, so that the
// stand-in core builds as a Windows DLL with nothing but the compiler. Objects keep key order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vosk::sim::json {

// One node has storage for each kind of value at once; `type` says which fields count and the
// others keep their defaults. A default-constructed Value is therefore JSON null.
struct Value {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  bool integral = false;  // number written without fraction or exponent
  // Meaningful only while `integral` is true. It keeps whole numbers exact where a double cannot:
  // 9007199254740993 would read back as 9007199254740992 from `number`.
  int64_t integer = 0;
  std::string string;
  std::vector<Value> array;
  // A vector of pairs keeps the order of the text and also keeps duplicate keys, since the parser
  // appends without checking for them.
  std::vector<std::pair<std::string, Value>> object;

  bool IsObject() const { return type == Type::Object; }
  bool IsArray() const { return type == Type::Array; }
  bool IsString() const { return type == Type::String; }
  bool IsNumber() const { return type == Type::Number; }

  // Scans from the front, so the first of several equal keys wins: {"a":1,"a":2} yields 1. The
  // pointer refers into this Value and goes stale once `object` changes or the Value is destroyed.
  const Value* Find(const std::string& key) const {
    if (type != Type::Object) return nullptr;
    for (const auto& [k, v] : object) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  std::string StringOr(const std::string& key, const std::string& fallback = std::string()) const {
    const Value* v = Find(key);
    return v && v->IsString() ? v->string : fallback;
  }
  // Numbers with a fraction are cut toward zero, so 2.9 gives 2. A numeric string such as "5" is
  // not converted and gives the fallback.
  int64_t IntOr(const std::string& key, int64_t fallback) const {
    const Value* v = Find(key);
    if (!v || !v->IsNumber()) return fallback;
    return v->integral ? v->integer : static_cast<int64_t>(v->number);
  }
};

namespace detail {

// Good for one document, because the cursor is not rewound. The text is held by reference and must
// outlive the parser. A false from a parsing method ends the whole parse, leaving the output
// partly filled.
class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}

  bool ParseDocument(Value& out) {
    SkipSpace();
    if (!ParseValue(out, 0)) return false;
    SkipSpace();
    // Rejects trailing data: "{} x" stops at the x and fails, while "{}" followed by a newline
    // passes.
    return pos_ == s_.size();
  }

 private:
  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    // compare clips the range to what is left of the text, so a short tail such as "tr" is simply
    // unequal. The cursor moves only on a match, which lets ParseValue try the next word from the
    // same place.
    if (s_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // Three-byte form: U+20AC becomes E2 82 AC, carrying 4, 6 and 6 bits of the code point.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  bool Hex4(uint32_t& out) {
    // The cursor never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (s_.size() - pos_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  bool ParseString(std::string& out) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
      // would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.compare(pos_, 2, "\\u") == 0) {
            pos_ += 2;
            uint32_t low = 0;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Joins a surrogate pair, ten bits from each half: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool ParseNumber(Value& out) {
    const size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    const size_t digits = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    // Text that starts no known value also ends up here, because ParseValue tries numbers last.
    if (pos_ == digits) return false;
    bool integral = true;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integral = false;
      ++pos_;
      const size_t frac = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      if (pos_ == frac) return false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      const size_t exp = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      if (pos_ == exp) return false;
    }
    const std::string text = s_.substr(start, pos_ - start);
    out.type = Value::Type::Number;
    out.number = std::strtod(text.c_str(), nullptr);
    // An integer longer than 19 characters, sign included, is kept only in `number`, with
    // `integral` left false.
    if (integral && text.size() <= 19) {
      out.integral = true;
      out.integer = std::strtoll(text.c_str(), nullptr, 10);
    }
    return true;
  }
  bool ParseValue(Value& out, int depth) {
    // The outermost value has depth 0. The limit bounds the recursion, so deeply nested input
    // fails instead of exhausting the stack.
    if (depth > 64 || pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '{') {
      ++pos_;
      out.type = Value::Type::Object;
      SkipSpace();
      // The empty object is settled before the loop because the loop insists on a key. For the
      // same reason {"a":1,} fails: after the comma, ParseString meets the brace.
      if (pos_ < s_.size() && s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      while (true) {
        SkipSpace();
        std::string key;
        if (!ParseString(key)) return false;
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != ':') return false;
        ++pos_;
        SkipSpace();
        Value v;
        if (!ParseValue(v, depth + 1)) return false;
        out.object.emplace_back(std::move(key), std::move(v));
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < s_.size() && s_[pos_] == '}') {
          ++pos_;
          return true;
        }
        return false;
      }
    }
    if (c == '[') {
      ++pos_;
      out.type = Value::Type::Array;
      SkipSpace();
      if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      while (true) {
        SkipSpace();
        Value v;
        if (!ParseValue(v, depth + 1)) return false;
        out.array.push_back(std::move(v));
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < s_.size() && s_[pos_] == ']') {
          ++pos_;
          return true;
        }
        return false;
      }
    }
    if (c == '"') {
      out.type = Value::Type::String;
      return ParseString(out.string);
    }
    if (Literal("true")) {
      out.type = Value::Type::Bool;
      out.boolean = true;
      return true;
    }
    if (Literal("false")) {
      out.type = Value::Type::Bool;
      // `boolean` already holds false in a fresh Value, just as `type` already says Null for the
      // null literal below.
      return true;
    }
    if (Literal("null")) return true;
    return ParseNumber(out);
  }

  const std::string& s_;
  size_t pos_ = 0;
};

}  // namespace detail

// Nullopt for text that is not one well-formed JSON value.
inline std::optional<Value> Parse(const std::string& text) {
  Value v;
  detail::Parser parser(text);
  if (!parser.ParseDocument(v)) return std::nullopt;
  return v;
}

// A JSON string literal (quotes included) for UTF-8 text.
inline std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          // The escape takes six characters plus the terminator, so it fits the buffer.
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

}  // namespace vosk::sim::json
