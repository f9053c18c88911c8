#pragma once
#include <QByteArray>
#include <QString>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace vosk {

// One HTML5 parse of a notice body, owned for as long as its nodes are read. The input is
// capped in size and bounded in depth (HtmlDepthGuard) before the parser sees it, so no body
// can make the parse slow.
class GumboDocument {
 public:
  // Bodies beyond this many bytes of UTF-8 are cut (at a character boundary).
  static constexpr qsizetype kMaxInputBytes = 1024 * 1024;

  explicit GumboDocument(const QString& html);
  ~GumboDocument();
  GumboDocument(const GumboDocument&) = delete;
  GumboDocument& operator=(const GumboDocument&) = delete;

  // The `body` element inside `html`; null when there is none.
  const GumboInternalNode* body() const;

  // The UTF-8 bytes the parser gets for `html`: capped and depth-bounded.
  static QByteArray parserInput(const QString& html);

 private:
  QByteArray input_;  // the parse keeps pointers into it
  GumboInternalOutput* output_ = nullptr;
};

}  // namespace vosk
