/*
 * Rewrites the HTML of a notice as simpler rich text with a style sheet of its own. HtmlDocument
 * parses the content, and Writer walks the tree down from the body, asking kindOf for each element
 * whether to drop it, keep only its children or write it anew. Tags are built from the name and a
 * few parsed attributes instead of being copied, so the source's styles and scripts do not reach
 * the output. An image whose size is not known yet leaves no mark in the text; its address is
 * returned beside the HTML, for the caller to fetch it and render again.
 */
#include "app/support/notices/notice_body_renderer.h"

#include "app/support/notices/html_document.h"

#include <QUrl>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace vosk {
namespace {

// Deeper than this the tree is cut; the depth guard keeps real parses far below it.
constexpr int kMaxRenderDepth = 256;

// Gives "#rrggbb" without the alpha, so a translucent colour has to be blended with its background
// beforehand.
QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

// Mixes channel by channel: an alpha of 1 gives `over`, 0 gives `under`, and 0.5 makes 0.6 out of
// 0.2 and 1.0. The result is opaque.
QColor blend(const QColor& over, const QColor& under, double alpha) {
  return QColor::fromRgbF(float(over.redF() * alpha + under.redF() * (1 - alpha)),
                          float(over.greenF() * alpha + under.greenF() * (1 - alpha)),
                          float(over.blueF() * alpha + under.blueF() * (1 - alpha)));
}

// Rounds to whole pixels, halves upwards for positive sizes: 18 at a scale of 1.25 is 22.5 and
// gives "23px".
QString px(double size, double scale) { return QString::number(std::lround(size * scale)) + QStringLiteral("px"); }

// What becomes of an element: drop loses its content as well, unwrap keeps the content without the
// tag, and keep writes the bare tag around it. The others choose a branch in Writer::element.
enum class Kind { drop, unwrap, keep, heading, link, image, quote, pre, code, rule, cell, list, body };

Kind kindOf(const HtmlNode& el) {
  // Inside svg and math nothing is drawn; those two are dropped whole.
  if (el.space != HtmlNode::Space::html) return Kind::drop;
  // Built once, on the first call. The keys are views of string literals, which live as long as
  // the program.
  static const std::unordered_map<std::string_view, Kind> kinds = [] {
    std::unordered_map<std::string_view, Kind> m;
    for (std::string_view name :
         {"script", "style", "template", "iframe", "object", "embed", "noscript", "svg", "math", "head", "title",
          "input", "button", "select", "textarea", "video", "audio", "canvas", "frameset", "frame", "applet", "link",
          "meta", "base", "noframes", "noembed", "param", "source", "track", "map", "area", "datalist", "option",
          "optgroup", "keygen", "output", "progress", "meter", "rp"})
      m.emplace(name, Kind::drop);
    for (std::string_view name :
         {"b", "strong", "i", "em", "u", "s", "strike", "del", "ins", "sub", "sup", "small", "big", "br", "p", "div",
          "span", "h4", "h5", "h6", "li", "dl", "dt", "dd", "table", "thead", "tbody", "tfoot", "tr", "caption", "tt",
          "kbd", "samp", "var", "cite", "q", "abbr", "dfn", "center"})
      m.emplace(name, Kind::keep);
    for (std::string_view name : {"h1", "h2", "h3"}) m.emplace(name, Kind::heading);
    for (std::string_view name : {"pre", "listing", "xmp"}) m.emplace(name, Kind::pre);
    for (std::string_view name : {"td", "th"}) m.emplace(name, Kind::cell);
    for (std::string_view name : {"ul", "ol"}) m.emplace(name, Kind::list);
    m.emplace("a", Kind::link);
    m.emplace("img", Kind::image);
    m.emplace("blockquote", Kind::quote);
    m.emplace("code", Kind::code);
    m.emplace("hr", Kind::rule);
    m.emplace("body", Kind::body);
    return m;
  }();
  const auto it = kinds.find(el.name);
  // An unknown element loses its tag but not its text.
  return it == kinds.end() ? Kind::unwrap : it->second;
}

QString attribute(const HtmlNode& el, std::string_view name) {
  const std::string* a = el.attribute(name);
  return a ? QString::fromUtf8(a->data(), qsizetype(a->size())) : QString();
}

// Collects the output and the missing images during one walk of the tree. It holds the style and
// the lookup by reference, so both must outlive it.
class Writer {
 public:
  // A body that is not laid out yet can have a width of 0; at least 1 keeps the image sizes
  // positive.
  Writer(const NoticeStyle& style, int width, const NoticeImageLookup& images)
      : style_(style), width_(std::max(1, width)), images_(images) {}

  void node(const HtmlNode* n, int depth) {
    if (depth > kMaxRenderDepth) return;
    switch (n->type) {
      case HtmlNode::Type::text:
        // The parser has decoded the references, so "&lt;b&gt;" is "<b>" by now and would turn
        // into a tag if it were not escaped again.
        out_ += QString::fromUtf8(n->data.data(), qsizetype(n->data.size())).toHtmlEscaped();
        return;
      case HtmlNode::Type::element:
        element(*n, depth);
        return;
      default:
        return;
    }
  }

  RenderedNotice result() { return RenderedNotice{out_, pending_}; }
  void append(const QString& text) { out_ += text; }

 private:
  void children(const HtmlNode& el, int depth) {
    for (const HtmlNode* child : el.children) node(child, depth + 1);
  }

  void wrapped(const QString& open, const HtmlNode& el, const QString& close, int depth) {
    out_ += open;
    children(el, depth);
    out_ += close;
  }

  void element(const HtmlNode& el, int depth) {
    const QString name = QString::fromUtf8(el.name.data(), qsizetype(el.name.size()));
    switch (kindOf(el)) {
      case Kind::drop:
        return;
      case Kind::unwrap:
      case Kind::body:
        children(el, depth);
        return;
      case Kind::keep:
        // A line break has no content and so takes no closing tag.
        if (el.name == "br") {
          out_ += QStringLiteral("<br />");
          return;
        }
        // Needs no escaping: only names from the fixed list in kindOf get here.
        wrapped(QLatin1Char('<') + name + QLatin1Char('>'), el, QStringLiteral("</") + name + QLatin1Char('>'), depth);
        return;
      case Kind::heading:
      case Kind::code:
        wrapped(QLatin1Char('<') + name + QLatin1Char('>'), el, QStringLiteral("</") + name + QLatin1Char('>'), depth);
        return;
      case Kind::list: {
        QString open = QLatin1Char('<') + name;
        if (el.name == "ol") {
          bool ok = false;
          // The number is parsed and printed again, so nothing else from the attribute gets into
          // the tag: " 3 " gives start="3", and "3a" leaves it out.
          const int start = attribute(el, "start").trimmed().toInt(&ok);
          if (ok) open += QStringLiteral(" start=\"") + QString::number(start) + QLatin1Char('"');
        }
        wrapped(open + QLatin1Char('>'), el, QStringLiteral("</") + name + QLatin1Char('>'), depth);
        return;
      }
      case Kind::cell: {
        QString open = QLatin1Char('<') + name;
        for (const char* span : {"colspan", "rowspan"}) {
          bool ok = false;
          const int n = attribute(el, span).trimmed().toInt(&ok);
          // A span of 1 is the default and is not written. One above 100 is ignored, not cut to
          // 100, so the cell then takes a single column or row.
          if (ok && n > 1 && n <= 100) open += QLatin1Char(' ') + QLatin1String(span) + QStringLiteral("=\"") + QString::number(n) + QLatin1Char('"');
        }
        wrapped(open + QLatin1Char('>'), el, QStringLiteral("</") + name + QLatin1Char('>'), depth);
        return;
      }
      case Kind::link: {
        const QString href = attribute(el, "href").trimmed();
        if (href.isEmpty()) {
          // An anchor without a target is plain text.
          children(el, depth);
          return;
        }
        // Escaping also covers the double quote, which would otherwise end the attribute early.
        wrapped(QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">"), el, QStringLiteral("</a>"), depth);
        return;
      }
      case Kind::image:
        image(el);
        return;
      case Kind::quote: {
        const QString bar = hex(blend(style_.primary, style_.surface, 0.5));
        // A table of one row draws the bar as a narrow coloured cell beside the text. The colour
        // is filled in before the content is written, so a "%1" in the notice stays as it is.
        wrapped(QStringLiteral("<table class=\"quote\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                               "<td width=\"3\" bgcolor=\"%1\"></td><td class=\"quote\">").arg(bar),
                el, QStringLiteral("</td></tr></table>"), depth);
        return;
      }
      case Kind::pre:
        wrapped(QStringLiteral("<table class=\"pre\" width=\"100%\" cellspacing=\"0\" cellpadding=\"12\" bgcolor=\"%1\"><tr><td><pre>")
                    .arg(hex(style_.surfaceMuted)),
                el, QStringLiteral("</pre></td></tr></table>"), depth);
        return;
      case Kind::rule:
        // The cell is empty; the font size of td.rule in the style sheet keeps the line thin.
        out_ += QStringLiteral("<table class=\"rule\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                               "<td class=\"rule\" bgcolor=\"%1\"></td></tr></table>")
                    .arg(hex(style_.primarySoft));
        return;
    }
  }

  void image(const HtmlNode& el) {
    const QString src = attribute(el, "src").trimmed();
    const QUrl url(src, QUrl::StrictMode);
    // Only https addresses are fetched: no data: URLs, no plain http, nothing local.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return;
    // One spelling of the address for the size, the source and the pending list, so that the
    // caller's requests and these lookups use the same key.
    const QString key = url.toString(QUrl::FullyEncoded);
    const std::optional<QSize> size = images_.size ? images_.size(key) : std::nullopt;
    // An empty size is treated like a missing one, which also keeps the division below from
    // dividing by zero.
    if (!size || size->isEmpty() || !images_.source) {
      // A picture used twice in a notice is reported once.
      if (!pending_.contains(key)) pending_.append(key);
      return;
    }
    // As wide as the body, the height in proportion.
    const int w = width_;
    // A picture of 640 by 360 in a body 320 wide becomes 180 high, and a smaller one is enlarged
    // in the same way. At 1000 by 1 the height would round to 0, hence the minimum of 1. The
    // product is taken as a double, so it cannot overflow an int.
    const int h = std::max(1, int(std::lround(double(size->height()) * w / size->width())));
    // A block of its own: the text's proportional line height would otherwise stretch the
    // picture's line by half its height again.
    out_ += QStringLiteral("<div class=\"picture\"><img src=\"%1\" width=\"%2\" height=\"%3\" /></div>")
                .arg(images_.source(key).toHtmlEscaped())
                .arg(w)
                .arg(h);
  }

  const NoticeStyle& style_;
  int width_;
  const NoticeImageLookup& images_;
  QString out_;
  QStringList pending_;
};

}  // namespace

// Looks at the source, not at what it would show: "<p></p>" is not empty.
bool NoticeBodyRenderer::isEmpty(const QString& content) { return content.trimmed().isEmpty(); }

QString NoticeBodyRenderer::styleSheet(const NoticeStyle& s) {
  // A scale of zero or less would give headings without a size.
  const double k = s.textScale > 0 ? s.textScale : 1.0;
  // Headings follow the text scale: at 1.5 they are 30, 27 and 24 pixels. No size is set for the
  // body text, so that is left to whatever displays the result.
  return QStringLiteral(
             "p, li, div, dt, dd, td, th, h1, h2, h3, h4, h5, h6, pre { line-height: 155%; }\n"
             "p { margin-top: 0px; margin-bottom: 8px; }\n"
             "a { color: %1; text-decoration: underline; }\n"
             "h1 { font-size: %2; font-weight: 700; margin-top: 8px; margin-bottom: 12px; }\n"
             "h2 { font-size: %3; font-weight: 700; margin-top: 8px; margin-bottom: 12px; }\n"
             "h3 { font-size: %4; font-weight: 600; margin-top: 4px; margin-bottom: 8px; }\n"
             "ul, ol { margin-top: 0px; margin-bottom: 8px; }\n"
             "code { font-family: monospace; background-color: %5; }\n"
             "pre { font-family: monospace; margin-top: 0px; margin-bottom: 0px; }\n"
             "table.pre, table.quote { margin-top: 8px; margin-bottom: 8px; }\n"
             "td.quote { padding-left: 12px; color: %6; }\n"
             "table.rule { margin-top: 12px; margin-bottom: 12px; }\n"
             "td.rule { font-size: 1px; }\n"
             "div.picture { line-height: 100%; margin-top: 4px; margin-bottom: 8px; }\n")
      .arg(hex(s.primary), px(20, k), px(18, k), px(16, k), hex(s.surfaceMuted), hex(s.textSecondary));
}

RenderedNotice NoticeBodyRenderer::render(const QString& content, const NoticeStyle& style, int bodyWidth,
                                          const NoticeImageLookup& images) {
  // Blank content gives an empty string, without even the surrounding page.
  if (isEmpty(content)) return {};
  const HtmlDocument doc(content);
  Writer writer(style, bodyWidth, images);
  writer.append(QStringLiteral("<html><head><style>") + styleSheet(style) + QStringLiteral("</style></head><body>"));
  // The body element is unwrapped by the writer, so its tags come only from the two append calls
  // around it.
  if (const HtmlNode* body = doc.body()) writer.node(body, 0);
  writer.append(QStringLiteral("</body></html>"));
  return writer.result();
}

}  // namespace vosk
