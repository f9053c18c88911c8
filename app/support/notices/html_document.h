#pragma once
#include <QByteArray>
#include <QString>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vosk {

// One node of a parsed HTML document. Names are lower case; text is UTF-8 with character
// references decoded and adjacent text merged, as a browser's DOM holds it.
struct HtmlNode {
  enum class Type { document, element, text, comment };
  enum class Space { html, svg, math };

  Type type = Type::element;
  Space space = Space::html;
  std::string name;  // elements only
  std::string data;  // text and comments
  std::vector<std::pair<std::string, std::string>> attributes;  // in source order, first of a name wins
  std::vector<HtmlNode*> children;
  HtmlNode* parent = nullptr;

  bool isElement(std::string_view n) const { return type == Type::element && space == Space::html && name == n; }
  // The attribute's value; null when the element has none of that name.
  const std::string* attribute(std::string_view n) const;
};

// An HTML5 parse of a notice body, done the way a browser recovers from malformed markup
// (implied html/head/body, void and self-closing elements, paragraphs and list items closed by
// their successors, tables, misnested formatting, raw text). The input is capped in size and
// bounded in depth (HtmlDepthGuard) before the parse, and the parse itself caps its open
// elements and the nodes it creates, so no body can make it slow or large.
class HtmlDocument {
 public:
  // Bodies beyond this many bytes of UTF-8 are cut (at a character boundary).
  static constexpr qsizetype kMaxInputBytes = 1024 * 1024;
  // Elements nested deeper than this are still created but hold nothing: their content goes to
  // the element at this depth.
  static constexpr int kMaxOpenElements = 256;
  // Elements beyond this many are not created; their text still is.
  static constexpr int kMaxElements = 100'000;

  explicit HtmlDocument(const QString& html);
  // Parses the bytes as they stand (no size cap, no depth bound); invalid UTF-8 is replaced.
  static HtmlDocument parseBytes(QByteArrayView utf8);

  HtmlDocument(HtmlDocument&&) noexcept;
  HtmlDocument& operator=(HtmlDocument&&) noexcept;
  ~HtmlDocument();

  const HtmlNode& document() const { return *document_; }
  // The `html` element; null only for an empty arena (never after a parse).
  const HtmlNode* root() const;
  // The `body` element inside `html`; null when there is none.
  const HtmlNode* body() const;

  // The UTF-8 bytes the parser gets for `html`: capped and depth-bounded.
  static QByteArray parserInput(const QString& html);

 private:
  HtmlDocument();
  friend class HtmlTreeBuilder;

  std::deque<HtmlNode> nodes_;  // the arena: nodes never move
  HtmlNode* document_ = nullptr;
};

}  // namespace vosk
