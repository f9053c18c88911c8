#include "app/support/notices/notice_html.h"

#include "app/support/notices/gumbo_document.h"

#include <QRegularExpression>
#include <gumbo.h>
#include <vector>

namespace vosk {

QString NoticeHtml::bodyText(const QString& html) {
  GumboDocument doc(html);
  const GumboNode* body = doc.body();
  if (!body) return {};
  QByteArray text;
  // Document order without recursion: children are pushed last to first.
  std::vector<const GumboNode*> pending{body};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        text.append(node->v.text.text);
        break;
      case GUMBO_NODE_ELEMENT: {
        const GumboTag tag = node->v.element.tag;
        // A template's content is not part of the document's text.
        if (tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_TEMPLATE) break;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i > 0; --i) pending.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
        break;
      }
      default:
        break;
    }
  }
  return QString::fromUtf8(text);
}

QString NoticeHtml::toPlainText(const QString& html) {
  QString text = html;
  for (int pass = 0; pass < 2 && (text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('&'))); ++pass)
    text = bodyText(text);
  // Unicode white space, so that no-break spaces collapse too.
  static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  return text.replace(space, QStringLiteral(" ")).trimmed();
}

}  // namespace vosk
