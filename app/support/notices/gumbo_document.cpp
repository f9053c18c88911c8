/*
 * Turns a notice's HTML into a Gumbo parse tree and finds its body element; the prepared input
 * bytes and the tree are held together and released with the object.
 */
#include "app/support/notices/gumbo_document.h"

#include "app/support/notices/html_depth_guard.h"

#include <gumbo.h>

namespace vosk {

QByteArray GumboDocument::parserInput(const QString& html) {
  QByteArray utf8 = html.toUtf8();
  if (utf8.size() > kMaxInputBytes) {
    // If the byte at the cut continues a character, the loop steps back to its lead byte and the
    // whole character is dropped.
    qsizetype cut = kMaxInputBytes;
    while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    utf8.truncate(cut);
  }
  return HtmlDepthGuard::bound(utf8);
}

GumboDocument::GumboDocument(const QString& html) : input_(parserInput(html)) {
  output_ = gumbo_parse_with_options(&kGumboDefaultOptions, input_.constData(), size_t(input_.size()));
}

GumboDocument::~GumboDocument() {
  // Freed with the options used for the parse, since they carry the allocator.
  if (output_) gumbo_destroy_output(&kGumboDefaultOptions, output_);
}

const GumboNode* GumboDocument::body() const {
  if (!output_ || !output_->root || output_->root->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboVector& children = output_->root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) return child;
  }
  return nullptr;
}

}  // namespace vosk
