#pragma once
#include <QByteArray>
#include <QByteArrayView>

namespace vosk {

// Keeps an HTML text from nesting deeper than the parser copes with. The HTML5 parser walks its
// stack of open elements for every tag, so thousands of unclosed elements cost seconds; this
// pass tracks open elements roughly the way the parser does (void elements, raw-text bodies,
// comments, the elements a sibling of the same name closes) and leaves out the start tags that
// would go beyond the limit, with their end tags. The text between them stays. Input within the
// limit comes back unchanged.
class HtmlDepthGuard {
 public:
  static constexpr int kMaxDepth = 48;

  static QByteArray bound(QByteArrayView html, int maxDepth = kMaxDepth);
};

}  // namespace vosk
