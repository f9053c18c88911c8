#pragma once
#include <QString>

namespace vosk {

// The plain-text preview of a notice body, for the notice list.
class NoticeHtml {
 public:
  // At most two HTML5 parses while the text holds "<" or "&" (the second undoes a body whose
  // markup arrived escaped): style and script elements go, the body's text nodes are joined as
  // they stand. Runs of white space then become one blank, and the ends are trimmed.
  static QString toPlainText(const QString& html);
  // One parse: the text content of the body without style and script elements.
  static QString bodyText(const QString& html);
};

}  // namespace vosk
