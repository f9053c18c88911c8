#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vosk {

struct HtmlToken {
  enum class Type { text, startTag, endTag, comment, doctype, eof };
  Type type = Type::eof;
  std::string name;  // tags: lower case; doctype: its name, lower case
  std::string data;  // text, comment
  std::vector<std::pair<std::string, std::string>> attributes;  // first of a name wins
  bool selfClosing = false;
  // Doctypes: whether the document is in quirks mode because of it.
  bool quirks = false;
};

// The HTML5 tokenizer over valid UTF-8 with line breaks already normalised to "\n". The tree
// builder pulls one token at a time and switches the tokenizer into raw text, RCDATA or plain
// text after the start tags whose content is not markup.
class HtmlTokenizer {
 public:
  enum class Content { data, rcdata, rawtext, plaintext };

  explicit HtmlTokenizer(std::string_view input) : in_(input) {}

  HtmlToken next();
  // The content after the start tag just returned, up to the end tag of `tag`.
  void setContent(Content content, std::string_view tag);
  // In SVG or MathML, "<![CDATA[...]]>" is text rather than a bogus comment.
  void setForeign(bool foreign) { foreign_ = foreign; }

 private:
  HtmlToken text(std::string_view until, bool references);
  HtmlToken tagOrText();
  HtmlToken markupDeclaration();
  HtmlToken bogusComment(size_t from);
  bool readTag(HtmlToken& token);
  void readAttributeValue(std::string& value);
  void appendReference(std::string& out, bool inAttribute);

  std::string_view in_;
  size_t pos_ = 0;
  Content content_ = Content::data;
  std::string endTag_;  // for raw text and RCDATA: the tag whose end tag ends them
  bool foreign_ = false;
};

// The code points of the character reference at the start of `text` (after its '&'), and how
// many bytes of `text` it spans; {0, 0} spans nothing when `text` starts no reference.
struct HtmlReference {
  char32_t first = 0;
  char32_t second = 0;
  size_t length = 0;
  bool semicolon = false;  // it ended in ';'
};
HtmlReference decodeHtmlReference(std::string_view text);
void appendUtf8(std::string& out, char32_t c);

}  // namespace vosk
