/*
 * Turns a string of HTML into tokens, one for each call of next(), by moving a single cursor,
 * pos_, forward over a view of the input that the caller has to keep alive. Text collects in a
 * token with its character references decoded, while a '<' that opens markup leads to the readers
 * for tags, comments, doctypes and CDATA. What the caller sets between two calls, the content mode
 * or the foreign flag, decides how the bytes after the cursor are read, so it must be set before
 * the next token is pulled. Where the input ends early, text and comments end with it and an
 * unfinished tag is dropped.
 */
#include "app/support/notices/html_tokenizer.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace vosk {
namespace {

// A named reference and what it stands for; second is 0 when that is a single code point.
struct Entity {
  std::string_view name;
  char32_t first;
  char32_t second;
};

// Searched by bisection, so the rows have to be sorted by name in byte order. A name that is valid
// both with and without its ';' needs a row for each spelling.
constexpr Entity kEntities[] = {
#include "app/support/notices/html_entities_table.inc"
};
// Bounds the letters and digits looked at after an '&', so that a long run of them costs at most
// 33 lookups, the ';' included.
constexpr size_t kLongestEntity = 32;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Plain comparisons, because the <cctype> functions depend on the locale and are undefined for
// negative char values, which UTF-8 bytes can be.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Leaves bytes outside A to Z alone, so UTF-8 sequences in names pass through whole.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Only the input is folded, so the needle must already be lower case. The std::min keeps the
// unsigned subtraction from wrapping when `at` lies past the end.
bool startsWithNoCase(std::string_view s, size_t at, std::string_view lowerNeedle) {
  if (s.size() - std::min(at, s.size()) < lowerNeedle.size()) return false;
  for (size_t k = 0; k < lowerNeedle.size(); ++k)
    if (lower(s[at + k]) != lowerNeedle[k]) return false;
  return true;
}

// Windows-1252's meaning of the C1 controls, which is what pages that write them mean.
char32_t c1Replacement(char32_t c) {
  // Indexed by c - 0x80, so c must lie in 0x80 to 0x9F. "&#150;" gives index 22 and with it
  // U+2013, the en dash; codes without a meaning of their own, such as 0x81, map to themselves.
  static constexpr std::array<char16_t, 32> kTable = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return kTable[c - 0x80];
}

// Text with NULs replaced, the way raw text, comments and names keep them.
void appendReplacingNul(std::string& out, std::string_view s) {
  for (char c : s) {
    if (c == '\0')
      out += kReplacement;
    else
      out += c;
  }
}

const Entity* findEntity(std::string_view name) {
  // The search stops at the first name that is not smaller, which for an unknown name is a
  // neighbour or the end of the table; hence the test for equality.
  const auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                                   [](const Entity& e, std::string_view n) { return e.name < n; });
  return it != std::end(kEntities) && it->name == name ? it : nullptr;
}

}  // namespace

// The lead byte tells the length and each byte after it carries six bits: U+20AC becomes E2 82 AC.
// Expects a valid code point, which is why numeric references are checked before they get here.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Reads the bytes after the '&' without consuming them: the caller moves on by the returned
// length, and a length of 0 tells it that the '&' is ordinary text.
HtmlReference decodeHtmlReference(std::string_view text) {
  HtmlReference ref;
  if (text.empty()) return ref;
  if (text[0] == '#') {
    size_t i = 1;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const size_t digitsAt = i;
    char32_t value = 0;
    for (; i < text.size(); ++i) {
      const int d = hex ? hexValue(text[i]) : (isDigit(text[i]) ? text[i] - '0' : -1);
      if (d < 0) break;
      // Saturates above the last code point: the value is replaced either way.
      value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(d), 0x110000);
    }
    if (i == digitsAt) return ref;  // "&#" or "&#x" alone is text
    // The ';' is optional after a number: "#65" and "#65;" both give 'A', with lengths 3 and 4.
    if (i < text.size() && text[i] == ';') {
      ref.semicolon = true;
      ++i;
    }
    // Zero, surrogates and anything past the last code point cannot be written as text. The
    // saturated value 0x110000 ends up here too.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      value = 0xFFFD;
    else if (value >= 0x80 && value <= 0x9F)
      value = c1Replacement(value);
    ref.first = value;
    ref.length = i;
    return ref;
  }
  // Named: the longest name in the table that the text starts with, legacy names without
  // their ';' included.
  size_t n = 0;
  while (n < text.size() && n < kLongestEntity && isAlnum(text[n])) ++n;
  if (n < text.size() && text[n] == ';') ++n;
  // Tries the longest candidate first. If the table has "not" but no longer match, "notit;"
  // shrinks down to "not" with length 3, and "it;" stays in the text.
  for (size_t len = n; len > 0; --len) {
    if (const Entity* e = findEntity(text.substr(0, len))) {
      ref.first = e->first;
      ref.second = e->second;
      ref.length = len;
      // Looks at the end of the matched name, not of the scanned run: for "not" out of "notit;" it
      // is false.
      ref.semicolon = text[len - 1] == ';';
      return ref;
    }
  }
  return ref;
}

// Takes effect on the following next(). The two raw modes last for one run of text, after which
// next() goes back to data by itself; plain text lasts to the end of the input. The tag has to be
// in lower case for the search for its end tag to match.
void HtmlTokenizer::setContent(Content content, std::string_view tag) {
  content_ = content;
  endTag_.assign(tag);
}

// Either appends the decoded characters and moves pos_ past the reference, or appends a bare '&'
// and leaves pos_ alone, so that the bytes after it are read again as ordinary text.
void HtmlTokenizer::appendReference(std::string& out, bool inAttribute) {
  // pos_ is just past the '&'.
  const HtmlReference ref = decodeHtmlReference(in_.substr(pos_));
  if (ref.length == 0) {
    out += '&';
    return;
  }
  // Applies only to names without their ';'. A numeric reference is decoded whatever follows it,
  // as is a name that ends the input.
  if (inAttribute && !ref.semicolon && in_[pos_] != '#' && pos_ + ref.length < in_.size()) {
    // "?a=1&copy=2" in an address stays as written.
    const char after = in_[pos_ + ref.length];
    if (after == '=' || isAlnum(after)) {
      out += '&';
      return;
    }
  }
  appendUtf8(out, ref.first);
  if (ref.second) appendUtf8(out, ref.second);
  pos_ += ref.length;
}

// Adjacent text can come in several tokens: "a</>b" gives "a" and then "b", because the text is
// handed over before the "</>" is looked at. Merging them is up to the caller.
HtmlToken HtmlTokenizer::next() {
  HtmlToken token;
  if (pos_ >= in_.size()) return token;
  token.type = HtmlToken::Type::text;
  if (content_ == Content::plaintext) {
    appendReplacingNul(token.data, in_.substr(pos_));
    pos_ = in_.size();
    return token;
  }
  if (content_ == Content::rcdata || content_ == Content::rawtext) {
    // Text up to the end tag of the element that opened it.
    size_t end = in_.size();
    for (size_t at = in_.find("</", pos_); at != std::string_view::npos; at = in_.find("</", at + 2)) {
      const size_t after = at + 2 + endTag_.size();
      // The name must be followed by a space, '/' or '>': with "title" open, "</titlebar>" is
      // still text. Without a match the text runs to the end of the input.
      if (startsWithNoCase(in_, at + 2, endTag_) && after < in_.size() &&
          (isSpace(in_[after]) || in_[after] == '/' || in_[after] == '>')) {
        end = at;
        break;
      }
    }
    // Has to be read before content_ is reset on the next line, which loses the difference between
    // the two modes.
    const bool references = content_ == Content::rcdata;
    content_ = Content::data;
    // An element without content, such as "<title></title>", has no text to return; control falls
    // through to the loop below, which reads the end tag as markup.
    if (end > pos_) {
      // Cut at the end tag but still starting at offset 0, so pos_ is valid in both views.
      const std::string_view body = in_.substr(0, end);
      while (pos_ < end) {
        const char c = body[pos_];
        if (references && c == '&') {
          ++pos_;
          const std::string_view saved = in_;
          in_ = body;  // a reference never reaches into the end tag
          appendReference(token.data, false);
          in_ = saved;
        } else if (c == '\0') {
          token.data += kReplacement;
          ++pos_;
        } else {
          token.data += c;
          ++pos_;
        }
      }
      return token;
    }
  }
  while (pos_ < in_.size()) {
    const char c = in_[pos_];
    if (c == '<') {
      const char n1 = pos_ + 1 < in_.size() ? in_[pos_ + 1] : '\0';
      const char n2 = pos_ + 2 < in_.size() ? in_[pos_ + 2] : '\0';
      // A '<' before anything else is text, as in "a < b", and so is a "</" at the very end of the
      // input.
      const bool markup = pos_ + 1 < in_.size() &&
                          (isAlpha(n1) || n1 == '!' || n1 == '?' || (n1 == '/' && pos_ + 2 < in_.size()));
      if (!markup) {
        token.data += '<';
        ++pos_;
        continue;
      }
      // pos_ still stands on the '<', so the following call comes back here with no text and reads
      // the markup.
      if (!token.data.empty()) return token;
      if (n1 == '!') return markupDeclaration();
      if (n1 == '?') return bogusComment(pos_ + 1);
      if (n1 == '/' && n2 == '>') {  // "</>" is dropped
        pos_ += 3;
        continue;
      }
      if (n1 == '/' && !isAlpha(n2)) return bogusComment(pos_ + 2);
      HtmlToken tag;
      if (readTag(tag)) return tag;
      return HtmlToken{};  // the input ended inside the tag: it is dropped
    }
    if (c == '&') {
      ++pos_;
      appendReference(token.data, false);
      continue;
    }
    if (c == '\0') {
      // A NUL is dropped from HTML text but shows as a replacement character in SVG and MathML.
      if (foreign_) token.data += kReplacement;
      ++pos_;
      continue;
    }
    // c is none of the three special bytes here, so the run holds at least one byte and the loop
    // moves on.
    size_t end = pos_;
    while (end < in_.size() && in_[end] != '<' && in_[end] != '&' && in_[end] != '\0') ++end;
    token.data.append(in_.substr(pos_, end - pos_));
    pos_ = end;
  }
  return token;
}

// The data starts at `from` and ends at the first '>', even one inside quotes. "<?xml?>" keeps its
// question mark and gives "?xml?", while "</3>" gives "3".
HtmlToken HtmlTokenizer::bogusComment(size_t from) {
  HtmlToken token;
  token.type = HtmlToken::Type::comment;
  const size_t gt = in_.find('>', from);
  const size_t end = gt == std::string_view::npos ? in_.size() : gt;
  appendReplacingNul(token.data, in_.substr(from, end - from));
  pos_ = gt == std::string_view::npos ? in_.size() : gt + 1;
  return token;
}

HtmlToken HtmlTokenizer::markupDeclaration() {
  // next() has already seen "<!", so this is at most the size of the input and the substr calls on
  // it cannot throw.
  const size_t at = pos_ + 2;  // after "<!"
  if (in_.substr(at, 2) == "--") {
    HtmlToken token;
    token.type = HtmlToken::Type::comment;
    const size_t body = at + 2;
    // "<!-->" and "<!--->" are empty comments.
    if (in_.substr(body, 1) == ">") {
      pos_ = body + 1;
      return token;
    }
    if (in_.substr(body, 2) == "->") {
      pos_ = body + 2;
      return token;
    }
    // Ends at the first "-->" or "--!>"; searched together so that each comment reads only
    // its own text.
    size_t end = in_.size();
    size_t next = in_.size();
    // Moves on by one byte, not two, so that overlapping dashes are tested: in "a--->" the second
    // pair is the one before the '>', and the data is "a-".
    for (size_t dashes = in_.find("--", body); dashes != std::string_view::npos; dashes = in_.find("--", dashes + 1)) {
      if (in_.substr(dashes + 2, 1) == ">") {
        end = dashes;
        next = dashes + 3;
        break;
      }
      if (in_.substr(dashes + 2, 2) == "!>") {
        end = dashes;
        next = dashes + 4;
        break;
      }
    }
    appendReplacingNul(token.data, in_.substr(body, end - body));
    pos_ = next;
    return token;
  }
  if (startsWithNoCase(in_, at, "doctype")) {
    HtmlToken token;
    token.type = HtmlToken::Type::doctype;
    const size_t gt = in_.find('>', at);
    const size_t end = gt == std::string_view::npos ? in_.size() : gt;
    size_t i = at + 7;
    while (i < end && isSpace(in_[i])) ++i;
    for (; i < end && !isSpace(in_[i]); ++i) {
      if (in_[i] == '\0')
        token.name += kReplacement;
      else
        token.name += lower(in_[i]);
    }
    std::string rest;
    // The identifiers are searched for anywhere in this remainder, whatever keyword or quotes
    // stand around them, so its case has to match the table's.
    for (size_t k = i; k < end; ++k) rest += lower(in_[k]);
    // Old public identifiers put the page in quirks mode, where a table may sit in a paragraph.
    static constexpr std::array<std::string_view, 8> kQuirky = {
        "-//w3c//dtd html 3",          "-//w3c//dtd html 4.0 transitional//", "-//ietf//dtd html",
        "-//w3c//dtd w3 html",         "-//w3o//dtd w3 html",                 "-//netscape comm. corp.//dtd html",
        "-//microsoft//dtd internet explorer", "-//w3c//dtd html experimental"};
    // A doctype without a name, "<!doctype>", counts as quirks as well.
    token.quirks = token.name != "html" || std::any_of(kQuirky.begin(), kQuirky.end(), [&](std::string_view p) {
                     return rest.find(p) != std::string::npos;
                   });
    const bool transitional = rest.find("-//w3c//dtd html 4.01 transitional//") != std::string::npos ||
                              rest.find("-//w3c//dtd html 4.01 frameset//") != std::string::npos;
    // These two mean quirks only without a system identifier. A public identifier alone has two
    // quotes; a second quoted string would bring the count to four.
    if (transitional && rest.find("system") == std::string::npos &&
        std::count(rest.begin(), rest.end(), '"') + std::count(rest.begin(), rest.end(), '\'') < 4)
      token.quirks = true;
    pos_ = gt == std::string_view::npos ? in_.size() : gt + 1;
    return token;
  }
  // Unlike "doctype", the keyword is matched in upper case only, and references inside stay
  // undecoded. In HTML content "<![CDATA[x]]>" becomes a comment holding "[CDATA[x]]".
  if (foreign_ && in_.substr(at, 7) == "[CDATA[") {
    HtmlToken token;
    token.type = HtmlToken::Type::text;
    const size_t body = at + 7;
    const size_t close = in_.find("]]>", body);
    const size_t end = close == std::string_view::npos ? in_.size() : close;
    appendReplacingNul(token.data, in_.substr(body, end - body));
    pos_ = close == std::string_view::npos ? in_.size() : close + 3;
    return token;
  }
  return bogusComment(at);
}

// Starts with pos_ on the first byte of the value, which must exist. An unquoted value ends before
// a space or '>' but may contain '/', so "href=a/>" gives "a/" and the tag is not self-closing.
void HtmlTokenizer::readAttributeValue(std::string& value) {
  const char quote = in_[pos_];
  const bool quoted = quote == '"' || quote == '\'';
  if (quoted) ++pos_;
  while (pos_ < in_.size()) {
    const char v = in_[pos_];
    if (quoted ? v == quote : (isSpace(v) || v == '>')) break;
    // Stepped over before the byte is handled, because appendReference expects pos_ just past the
    // '&'.
    ++pos_;
    if (v == '&')
      appendReference(value, true);
    else if (v == '\0')
      value += kReplacement;
    else
      value += v;
  }
  if (quoted && pos_ < in_.size()) ++pos_;  // the closing quote
}

// Expects pos_ on a '<' that a letter follows, directly or after a '/'. Returns false when the
// input ends before the closing '>', and the token is then incomplete.
bool HtmlTokenizer::readTag(HtmlToken& token) {
  const bool end = in_[pos_ + 1] == '/';
  token.type = end ? HtmlToken::Type::endTag : HtmlToken::Type::startTag;
  pos_ += end ? 2 : 1;
  auto appendName = [](std::string& out, char c) {
    if (c == '\0')
      out += kReplacement;
    else
      out += lower(c);
  };
  while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '/' && in_[pos_] != '>') appendName(token.name, in_[pos_++]);
  std::unordered_set<std::string> seen;
  for (;;) {
    while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
    if (pos_ >= in_.size()) return false;
    const char c = in_[pos_];
    if (c == '>') {
      ++pos_;
      // Attributes on an end tag are parsed only to find its '>', since a quoted value may contain
      // one.
      if (end) {
        token.attributes.clear();
        token.selfClosing = false;
      }
      return true;
    }
    if (c == '/') {
      ++pos_;
      // Only a '/' directly before the '>' counts; any other one merely separates attributes.
      if (pos_ < in_.size() && in_[pos_] == '>') token.selfClosing = true;
      continue;
    }
    token.selfClosing = false;
    std::string name;
    appendName(name, c);  // a leading '=' belongs to the name
    ++pos_;
    while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '/' && in_[pos_] != '>' && in_[pos_] != '=')
      appendName(name, in_[pos_++]);
    while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
    std::string value;
    if (pos_ < in_.size() && in_[pos_] == '=') {
      ++pos_;
      while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
      if (pos_ >= in_.size()) return false;
      readAttributeValue(value);
    }
    // A set of the names once there are many, so that a huge attribute list stays linear.
    if (token.attributes.size() >= 16 && seen.empty())
      for (const auto& a : token.attributes) seen.insert(a.first);
    // insert both tests and records the name, so from the seventeenth attribute on the set follows
    // the list without being filled again.
    const bool duplicate = token.attributes.size() >= 16
                               ? !seen.insert(name).second
                               : std::any_of(token.attributes.begin(), token.attributes.end(),
                                             [&](const auto& a) { return a.first == name; });
    if (!duplicate) token.attributes.emplace_back(std::move(name), std::move(value));
  }
}

}  // namespace vosk
