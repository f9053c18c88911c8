#include "app/support/notices/html_depth_guard.h"

#include <QList>
#include <algorithm>
#include <array>
#include <string_view>

namespace vosk {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

template <size_t N>
bool oneOf(const QByteArray& name, const std::array<std::string_view, N>& names) {
  const std::string_view n(name.constData(), size_t(name.size()));
  return std::find(names.begin(), names.end(), n) != names.end();
}

constexpr std::array<std::string_view, 16> kVoid = {"area", "base",  "br",    "col",   "embed",  "hr",
                                                    "img",  "input", "link",  "meta",  "param",  "source",
                                                    "track", "wbr",  "keygen", "basefont"};
// Their bodies are text up to the matching end tag: nothing inside opens an element.
constexpr std::array<std::string_view, 9> kRawText = {"script", "style",   "textarea", "title",    "xmp",
                                                      "iframe", "noembed", "noframes", "noscript"};
// A start tag of one of these closes an open element of the same name.
constexpr std::array<std::string_view, 14> kSiblingClosed = {"p",  "li", "dt", "dd", "option", "optgroup", "tr",
                                                             "td", "th", "rb", "rt", "rp", "a", "button"};
constexpr std::array<std::string_view, 2> kForeign = {"svg", "math"};

// Finds `needle` (ASCII, lower case) from `from`, ignoring the case of the haystack.
qsizetype findNoCase(QByteArrayView hay, std::string_view needle, qsizetype from) {
  const qsizetype n = qsizetype(needle.size());
  for (qsizetype i = from; i + n <= hay.size(); ++i) {
    qsizetype k = 0;
    while (k < n && lower(hay[i + k]) == needle[size_t(k)]) ++k;
    if (k == n) return i;
  }
  return -1;
}

struct Tag {
  qsizetype end = -1;  // one past the closing '>', -1 when the input ends inside the tag
  QByteArray name;     // lower case
  bool selfClosing = false;
};

// Reads the tag that starts at `at` ('<', optional '/', then a letter), its attributes quoted
// the way the tokenizer reads them.
Tag readTag(QByteArrayView s, qsizetype at) {
  Tag tag;
  qsizetype i = at + 1;
  if (i < s.size() && s[i] == '/') ++i;
  while (i < s.size() && !isSpace(s[i]) && s[i] != '/' && s[i] != '>') tag.name.append(lower(s[i++]));
  while (i < s.size()) {
    const char c = s[i];
    if (c == '>') {
      tag.end = i + 1;
      return tag;
    }
    if (c == '/') {
      tag.selfClosing = i + 1 < s.size() && s[i + 1] == '>';
      ++i;
      continue;
    }
    if (isSpace(c)) {
      ++i;
      continue;
    }
    // An attribute: its name, then maybe "=" and a value.
    while (i < s.size() && !isSpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') ++i;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && isSpace(s[i])) ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        const char quote = s[i++];
        while (i < s.size() && s[i] != quote) ++i;
        if (i < s.size()) ++i;
      } else {
        while (i < s.size() && !isSpace(s[i]) && s[i] != '>') ++i;
      }
    }
  }
  return tag;
}

}  // namespace

QByteArray HtmlDepthGuard::bound(QByteArrayView s, int maxDepth) {
  QByteArray out;
  out.reserve(s.size());
  QList<QByteArray> open;     // the elements taken as open, innermost last
  QList<QByteArray> dropped;  // start tags left out, innermost last
  int foreign = 0;            // open svg/math elements: a self-closing tag opens nothing there
  qsizetype i = 0;
  while (i < s.size()) {
    const qsizetype lt = s.indexOf('<', i);
    if (lt < 0) {
      out.append(s.sliced(i));
      break;
    }
    out.append(s.sliced(i, lt - i));
    i = lt;
    const char next = lt + 1 < s.size() ? s[lt + 1] : '\0';
    if (next == '!' || next == '?') {
      // Comments (to "-->"), doctypes and bogus comments (to ">"): copied, they open nothing.
      qsizetype end = -1;
      if (s.sliced(lt).startsWith("<!--")) {
        end = s.indexOf("-->", lt + 4);
        if (end >= 0) end += 3;
      } else {
        end = s.indexOf('>', lt);
        if (end >= 0) end += 1;
      }
      if (end < 0) end = s.size();
      out.append(s.sliced(lt, end - lt));
      i = end;
      continue;
    }
    const bool closing = next == '/';
    const char first = closing ? (lt + 2 < s.size() ? s[lt + 2] : '\0') : next;
    if (!isLetter(first)) {
      // A '<' that starts no tag is text.
      out.append('<');
      i = lt + 1;
      continue;
    }
    const Tag tag = readTag(s, lt);
    const qsizetype end = tag.end < 0 ? s.size() : tag.end;
    if (closing) {
      if (!dropped.isEmpty() && dropped.last() == tag.name) {
        dropped.removeLast();
      } else {
        const qsizetype at = open.lastIndexOf(tag.name);
        if (at >= 0) {
          for (qsizetype k = at; k < open.size(); ++k)
            if (oneOf(open[k], kForeign)) --foreign;
          open.resize(at);
        }
        out.append(s.sliced(lt, end - lt));
      }
      i = end;
      continue;
    }
    if (oneOf(tag.name, kSiblingClosed)) {
      const qsizetype at = open.lastIndexOf(tag.name);
      if (at >= 0) {
        for (qsizetype k = at; k < open.size(); ++k)
          if (oneOf(open[k], kForeign)) --foreign;
        open.resize(at);
      }
    }
    const bool opens = !oneOf(tag.name, kVoid) && !(foreign > 0 && tag.selfClosing) && tag.end >= 0;
    if (opens && open.size() >= maxDepth) {
      dropped.append(tag.name);
      i = end;
      continue;
    }
    out.append(s.sliced(lt, end - lt));
    i = end;
    if (!opens) continue;
    if (oneOf(tag.name, kRawText)) {
      // Copied up to (not including) the matching end tag, which the loop then reads.
      std::string closer = "</";
      closer.append(tag.name.constData(), size_t(tag.name.size()));
      const qsizetype stop = findNoCase(s, closer, i);
      const qsizetype until = stop < 0 ? s.size() : stop;
      out.append(s.sliced(i, until - i));
      i = until;
      open.append(tag.name);
      continue;
    }
    if (tag.name == "plaintext") {
      out.append(s.sliced(i));
      break;
    }
    if (oneOf(tag.name, kForeign)) ++foreign;
    open.append(tag.name);
  }
  return out;
}

}  // namespace vosk
