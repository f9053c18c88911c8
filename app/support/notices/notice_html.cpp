#include "app/support/notices/notice_html.h"

#include "app/support/notices/html_document.h"

#include <QRegularExpression>
#include <vector>

namespace vosk {

QString NoticeHtml::bodyText(const QString& html) {
  const HtmlDocument doc(html);
  const HtmlNode* body = doc.body();
  if (!body) return {};
  std::string text;
  // Document order without recursion: children are pushed last to first.
  std::vector<const HtmlNode*> pending{body};
  while (!pending.empty()) {
    const HtmlNode* node = pending.back();
    pending.pop_back();
    if (node->type == HtmlNode::Type::text) {
      text += node->data;
    } else if (node->type == HtmlNode::Type::element) {
      // Style and script of any namespace (svg has both); a template's content is not part of
      // the document's text.
      if (node->name == "style" || node->name == "script" || node->isElement("template")) continue;
      pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
    }
  }
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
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
