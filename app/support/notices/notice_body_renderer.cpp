#include "app/support/notices/notice_body_renderer.h"

#include "app/support/notices/gumbo_document.h"

#include <QUrl>
#include <cmath>
#include <gumbo.h>

namespace vosk {
namespace {

// Deeper than this the tree is cut; the depth guard keeps real parses far below it.
constexpr int kMaxRenderDepth = 256;

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

QColor blend(const QColor& over, const QColor& under, double alpha) {
  return QColor::fromRgbF(float(over.redF() * alpha + under.redF() * (1 - alpha)),
                          float(over.greenF() * alpha + under.greenF() * (1 - alpha)),
                          float(over.blueF() * alpha + under.blueF() * (1 - alpha)));
}

QString px(double size, double scale) { return QString::number(std::lround(size * scale)) + QStringLiteral("px"); }

enum class Kind { drop, unwrap, keep, heading, link, image, quote, pre, code, rule, cell, list, body };

Kind kindOf(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH: case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_INPUT:
    case GUMBO_TAG_BUTTON: case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO: case GUMBO_TAG_CANVAS: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_APPLET: case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_BASE:
    case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_MAP: case GUMBO_TAG_AREA: case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_OPTION: case GUMBO_TAG_OPTGROUP: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_OUTPUT:
    case GUMBO_TAG_PROGRESS: case GUMBO_TAG_METER: case GUMBO_TAG_RP:
      return Kind::drop;
    case GUMBO_TAG_B: case GUMBO_TAG_STRONG: case GUMBO_TAG_I: case GUMBO_TAG_EM: case GUMBO_TAG_U:
    case GUMBO_TAG_S: case GUMBO_TAG_STRIKE: case GUMBO_TAG_DEL: case GUMBO_TAG_INS: case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP: case GUMBO_TAG_SMALL: case GUMBO_TAG_BIG: case GUMBO_TAG_BR: case GUMBO_TAG_P:
    case GUMBO_TAG_DIV: case GUMBO_TAG_SPAN: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_LI: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD: case GUMBO_TAG_TABLE:
    case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_TT: case GUMBO_TAG_KBD: case GUMBO_TAG_SAMP: case GUMBO_TAG_VAR:
    case GUMBO_TAG_CITE: case GUMBO_TAG_Q: case GUMBO_TAG_ABBR: case GUMBO_TAG_DFN: case GUMBO_TAG_CENTER:
      return Kind::keep;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
      return Kind::heading;
    case GUMBO_TAG_A:
      return Kind::link;
    case GUMBO_TAG_IMG:
      return Kind::image;
    case GUMBO_TAG_BLOCKQUOTE:
      return Kind::quote;
    case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING: case GUMBO_TAG_XMP:
      return Kind::pre;
    case GUMBO_TAG_CODE:
      return Kind::code;
    case GUMBO_TAG_HR:
      return Kind::rule;
    case GUMBO_TAG_TD: case GUMBO_TAG_TH:
      return Kind::cell;
    case GUMBO_TAG_UL: case GUMBO_TAG_OL:
      return Kind::list;
    case GUMBO_TAG_BODY:
      return Kind::body;
    default:
      return Kind::unwrap;
  }
}

QString attribute(const GumboElement& el, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&el.attributes, name);
  return a ? QString::fromUtf8(a->value) : QString();
}

class Writer {
 public:
  Writer(const NoticeStyle& style, int width, const NoticeImageLookup& images)
      : style_(style), width_(std::max(1, width)), images_(images) {}

  void node(const GumboNode* n, int depth) {
    if (depth > kMaxRenderDepth) return;
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        out_ += QString::fromUtf8(n->v.text.text).toHtmlEscaped();
        return;
      case GUMBO_NODE_ELEMENT:
        element(n->v.element, depth);
        return;
      default:
        return;
    }
  }

  RenderedNotice result() { return RenderedNotice{out_, pending_}; }
  void append(const QString& text) { out_ += text; }

 private:
  void children(const GumboElement& el, int depth) {
    for (unsigned i = 0; i < el.children.length; ++i) node(static_cast<const GumboNode*>(el.children.data[i]), depth + 1);
  }

  void wrapped(const QString& open, const GumboElement& el, const QString& close, int depth) {
    out_ += open;
    children(el, depth);
    out_ += close;
  }

  void element(const GumboElement& el, int depth) {
    const QString name = QString::fromUtf8(gumbo_normalized_tagname(el.tag));
    switch (kindOf(el.tag)) {
      case Kind::drop:
        return;
      case Kind::unwrap:
      case Kind::body:
        children(el, depth);
        return;
      case Kind::keep:
        if (el.tag == GUMBO_TAG_BR) {
          out_ += QStringLiteral("<br />");
          return;
        }
        wrapped(QLatin1Char('<') + name + QLatin1Char('>'), el, QStringLiteral("</") + name + QLatin1Char('>'), depth);
        return;
      case Kind::heading:
      case Kind::code:
        wrapped(QLatin1Char('<') + name + QLatin1Char('>'), el, QStringLiteral("</") + name + QLatin1Char('>'), depth);
        return;
      case Kind::list: {
        QString open = QLatin1Char('<') + name;
        if (el.tag == GUMBO_TAG_OL) {
          bool ok = false;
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
        wrapped(QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">"), el, QStringLiteral("</a>"), depth);
        return;
      }
      case Kind::image:
        image(el);
        return;
      case Kind::quote: {
        const QString bar = hex(blend(style_.primary, style_.surface, 0.5));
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
        out_ += QStringLiteral("<table class=\"rule\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                               "<td class=\"rule\" bgcolor=\"%1\"></td></tr></table>")
                    .arg(hex(style_.primarySoft));
        return;
    }
  }

  void image(const GumboElement& el) {
    const QString src = attribute(el, "src").trimmed();
    const QUrl url(src, QUrl::StrictMode);
    // Only https addresses are fetched: no data: URLs, no plain http, nothing local.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return;
    const QString key = url.toString(QUrl::FullyEncoded);
    const std::optional<QSize> size = images_.size ? images_.size(key) : std::nullopt;
    if (!size || size->isEmpty() || !images_.source) {
      if (!pending_.contains(key)) pending_.append(key);
      return;
    }
    // As wide as the body, the height in proportion.
    const int w = width_;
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

bool NoticeBodyRenderer::isEmpty(const QString& content) { return content.trimmed().isEmpty(); }

QString NoticeBodyRenderer::styleSheet(const NoticeStyle& s) {
  const double k = s.textScale > 0 ? s.textScale : 1.0;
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
  if (isEmpty(content)) return {};
  GumboDocument doc(content);
  Writer writer(style, bodyWidth, images);
  writer.append(QStringLiteral("<html><head><style>") + styleSheet(style) + QStringLiteral("</style></head><body>"));
  if (const GumboNode* body = doc.body()) writer.node(body, 0);
  writer.append(QStringLiteral("</body></html>"));
  return writer.result();
}

}  // namespace vosk
