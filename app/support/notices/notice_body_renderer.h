#pragma once
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vosk {

// The palette colours and text scale a notice body is drawn with.
struct NoticeStyle {
  QColor textPrimary{0x1f, 0x23, 0x2b};
  QColor textSecondary{0x6b, 0x72, 0x80};
  QColor primary{0x3b, 0x6c, 0xf6};
  QColor primarySoft{0xd8, 0xe2, 0xfd};
  QColor surfaceMuted{0xf1, 0xf3, 0xf7};
  QColor surface{0xff, 0xff, 0xff};
  double textScale = 1.0;
};

// What the renderer knows of a remote image: its size once it has arrived (none before), and
// the address the text layout loads it from.
struct NoticeImageLookup {
  std::function<std::optional<QSize>(const QString& url)> size;
  std::function<QString(const QString& url)> source;
};

struct RenderedNotice {
  QString html;         // rich text for the text layout, with its style sheet
  QStringList images;   // the https images the body shows that have not arrived yet, in order
};

// Turns a notice body (an HTML fragment) into the rich text the text layout draws: the HTML5
// parse of HtmlDocument, then only the elements and attributes the notice style knows, each
// styled as the notice style map says (paragraphs, links, three heading levels, quotes, code,
// preformatted blocks, lists, images at the body's width, rules). Scripts, styles, frames,
// forms and embedded objects are left out with their content; other unknown elements give
// their content alone. Links keep only their address, images only an https address.
class NoticeBodyRenderer {
 public:
  // The body shows "No data" instead: nothing but white space.
  static bool isEmpty(const QString& content);
  static RenderedNotice render(const QString& content, const NoticeStyle& style, int bodyWidth,
                               const NoticeImageLookup& images = {});
  // The style sheet of the rendered text.
  static QString styleSheet(const NoticeStyle& style);
};

}  // namespace vosk
