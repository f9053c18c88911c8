// Notice bodies: the plain-text preview of the list, the depth bound that keeps the HTML5 parse
// fast on hostile bodies, and the rich text of the body renderer.
#include "app/support/notices/html_depth_guard.h"
#include "app/support/notices/notice_body_renderer.h"
#include "app/support/notices/notice_html.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace vosk;

namespace {

struct PreviewCase {
  const char* name;
  const char* html;
  const char* preview;
};

// The two escaped cases fix how often references are decoded. Escaped once, the text becomes a
// real paragraph after one round, and the next round strips its tags and turns the remaining
// "&amp;" into "&". Escaped twice, the first round leaves "&lt;b&gt;" and the second gives "<b>"
// as plain characters. Block elements add no space of their own: "one", "two", "three" and "four"
// run together, and only white space in the source separates words.
TEST(NoticeHtml, PlainTextPreviews) {
  const PreviewCase cases[] = {
      {"paragraphs back to back", "<p>a</p><p>b</p>", "ab"},
      {"a line break between paragraphs", "<p>a</p>\n<p>b</p>", "a b"},
      {"style and script go with their text", "<style>p{color:red}</style><script>alert(1)</script>Hello", "Hello"},
      {"no markup: only white space collapses", "  one \n\t two  ", "one two"},
      {"markup escaped once", "&lt;p&gt;Fish &amp;amp; chips&lt;/p&gt;", "Fish & chips"},
      {"markup escaped twice keeps its tags", "&amp;lt;b&amp;gt;x&amp;lt;/b&amp;gt;", "<b>x</b>"},
      {"character references", "caf&eacute;&nbsp;&nbsp;au&#x20;lait", "café au lait"},
      {"unclosed elements", "<div><p>one<p>two<ul><li>three<li>four", "onetwothreefour"},
      {"head text is no body text", "<title>T</title><p>body</p>", "body"},
      {"template content is not text", "<template><p>hidden</p></template>shown", "shown"},
      {"svg's style and script go too", "<svg><style>s{}</style><script>x()</script><text>in</text></svg>out", "inout"},
      {"empty", "", ""},
      {"a lone angle bracket", "1 < 2", "1 < 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(NoticeHtml::toPlainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.preview)) << c.name;
}

// The inputs are built before the timer starts, so the limit covers the conversions alone. The
// first nests 40,000 elements around one word; the second has one 'x' for each of 20,000 bolds, so
// a size of 20,000 shows that no text went with the tags left out.
TEST(NoticeHtml, DeepAndHugeBodiesStayFastAndKeepTheirText) {
  QString deep;
  for (int i = 0; i < 20'000; ++i) deep += QStringLiteral("<div><b>");
  deep += QStringLiteral("core");
  QString formatting;
  for (int i = 0; i < 20'000; ++i) formatting += QStringLiteral("<b>x");
  QString huge;
  while (huge.size() < 3 * 1024 * 1024) huge += QStringLiteral("<p>Scheduled maintenance tonight.</p>");
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(NoticeHtml::toPlainText(deep), QStringLiteral("core"));
  EXPECT_EQ(NoticeHtml::toPlainText(formatting).size(), 20'000);
  // Only the start is compared, so the test doesn't fix how much of the three million characters
  // is kept.
  EXPECT_TRUE(NoticeHtml::toPlainText(huge).startsWith(QStringLiteral("Scheduled maintenance tonight.")));
  // Unbounded, the first two take the parser minutes (it walks its open elements per tag).
  EXPECT_LT(timer.elapsed(), 5'000);
}

// The guard removes tags but keeps the text between them. A removed start tag must take its own
// end tag along, or that end tag would close an outer element instead. Sections read as raw text
// or comments must not count: at depth 1, a div counted inside the script would cost the later b
// its place.
TEST(HtmlDepthGuard, LeavesOutOnlyWhatNestsTooDeep) {
  struct Case {
    const char* name;
    const char* html;
    int depth;
    const char* bounded;
  };
  // In the list case ul is level 1 and each li level 2, because a new li closes the one before;
  // without that the second li would be level 3 and be removed. A slash on a div closes nothing,
  // so the third div exceeds a limit of 2.
  const Case cases[] = {
      {"within the limit: unchanged", "<div><p>a</p></div>", 2, "<div><p>a</p></div>"},
      {"the third level goes, its end tag too", "<div><div><div>x</div></div></div>", 2, "<div><div>x</div></div>"},
      {"void elements open nothing", "<br><img src=a><hr><div>x</div>", 1, "<br><img src=a><hr><div>x</div>"},
      {"a list item closes the one before", "<ul><li>a<li>b<li>c</ul>", 2, "<ul><li>a<li>b<li>c</ul>"},
      {"paragraphs close each other", "<p>a<p>b<p>c", 1, "<p>a<p>b<p>c"},
      {"raw text is not read as tags", "<script><div><div></script><b>x</b>", 1, "<script><div><div></script><b>x</b>"},
      {"comments are not read as tags", "<!-- <div><div> --><b>x</b>", 1, "<!-- <div><div> --><b>x</b>"},
      {"quoted '>' stays inside its attribute", "<a title=\"a>b\"><b>x</b></a>", 1, "<a title=\"a>b\">x</a>"},
      {"a '<' that starts no tag is text", "1 < 2 <3", 1, "1 < 2 <3"},
      {"an unfinished tag at the end", "<div><b", 1, "<div><b"},
      {"self-closing ordinary elements still open", "<div/><div/><div/>x", 2, "<div/><div/>x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HtmlDepthGuard::bound(QByteArray(c.html), c.depth), QByteArray(c.bounded)) << c.name;
}

// Stands in for the image store: an address containing "ready" has arrived with the given size,
// and for others nullopt means not yet. The size is captured by value because the lookup outlives
// this call.
NoticeImageLookup arrivedImages(QSize size) {
  NoticeImageLookup lookup;
  lookup.size = [size](const QString& url) -> std::optional<QSize> {
    if (url.contains(QLatin1String("ready"))) return size;
    return std::nullopt;
  };
  lookup.source = [](const QString&) { return QStringLiteral("image://notice/7"); };
  return lookup;
}

// The body is 400 wide and the arrived image 800 by 200, so it is halved to 400 by 100.
TEST(NoticeBodyRenderer, KeepsTheStyledElementsAndDropsTheHostileOnes) {
  const NoticeStyle style;
  const RenderedNotice r = NoticeBodyRenderer::render(
      QStringLiteral("<h1 onclick='x()'>Title</h1><p style='position:fixed'>Hi <a href='https://vosk.example/x?a=1&amp;b=2'>"
                     "here</a> and <a>nowhere</a></p><script>steal()</script><style>body{}</style>"
                     "<iframe src='https://evil'></iframe><blockquote>quoted</blockquote><pre>  a\n  b</pre>"
                     "<p><code>cmd</code></p><ul><li>one</li></ul><ol start='3'><li>three</li></ol><hr>"
                     "<img src='data:image/png;base64,AAAA'><img src='http://plain/img.png'>"
                     "<img src='https://cdn.example/ready.png'><img src='https://cdn.example/later.png'>"
                     "<a href='javascript:alert(1)'>js</a><custom-tag>kept text</custom-tag>"),
      style, 400, arrivedImages(QSize(800, 200)));
  const QString& h = r.html;
  EXPECT_TRUE(h.contains(QLatin1String("<h1>Title</h1>")));
  EXPECT_FALSE(h.contains(QLatin1String("onclick")));
  EXPECT_FALSE(h.contains(QLatin1String("position")));
  // The parser decodes "&amp;" in the address to "&", and the renderer has to escape it again on
  // output.
  EXPECT_TRUE(h.contains(QLatin1String("<a href=\"https://vosk.example/x?a=1&amp;b=2\">here</a>")));
  EXPECT_TRUE(h.contains(QLatin1String(" and nowhere</p>"))) << "an anchor without a target is plain text";
  EXPECT_FALSE(h.contains(QLatin1String("steal")));
  EXPECT_FALSE(h.contains(QLatin1String("evil")));
  // A quote is rendered as a table cell and a rule as a table, so the checks look for their
  // classes instead of the source elements.
  EXPECT_TRUE(h.contains(QLatin1String("td class=\"quote\">quoted</td>")));
  EXPECT_TRUE(h.contains(QLatin1String("<pre>  a\n  b</pre>")));
  EXPECT_TRUE(h.contains(QLatin1String("<code>cmd</code>")));
  EXPECT_TRUE(h.contains(QLatin1String("<ol start=\"3\">")));
  EXPECT_TRUE(h.contains(QLatin1String("table class=\"rule\"")));
  EXPECT_FALSE(h.contains(QLatin1String("data:")));
  EXPECT_FALSE(h.contains(QLatin1String("http://plain")));
  // The arrived image takes the body's width, its height in proportion.
  EXPECT_TRUE(h.contains(QLatin1String("<img src=\"image://notice/7\" width=\"400\" height=\"100\" />")));
  // Lists just the image still to be fetched: not the arrived one, nor those with a data: or plain
  // http address.
  EXPECT_EQ(r.images, QStringList{QStringLiteral("https://cdn.example/later.png")});
  // A javascript: link is kept as a link; tapping it opens nothing (NoticeLinks).
  EXPECT_TRUE(h.contains(QLatin1String("<a href=\"javascript:alert(1)\">js</a>")));
  EXPECT_TRUE(h.contains(QLatin1String("kept text")));
}

// With a scale of 1.25 the headings come to 25px and 20px, that is 20 and 16 times the scale. Line
// height is a percentage and so follows the font size by itself.
TEST(NoticeBodyRenderer, StyleSheetFollowsThePaletteAndTheTextScale) {
  NoticeStyle style;
  style.primary = QColor(0x11, 0x22, 0x33);
  style.textScale = 1.25;
  const QString css = NoticeBodyRenderer::styleSheet(style);
  EXPECT_TRUE(css.contains(QLatin1String("a { color: #112233; text-decoration: underline; }")));
  EXPECT_TRUE(css.contains(QLatin1String("h1 { font-size: 25px; font-weight: 700; margin-top: 8px; margin-bottom: 12px; }")));
  EXPECT_TRUE(css.contains(QLatin1String("h3 { font-size: 20px; font-weight: 600;")));
  EXPECT_TRUE(css.contains(QLatin1String("line-height: 155%")));
}

// Emptiness is judged on the source and not on its visible text: a lone br has no text but still
// counts as a body.
TEST(NoticeBodyRenderer, WhiteSpaceIsAnEmptyBody) {
  EXPECT_TRUE(NoticeBodyRenderer::isEmpty(QStringLiteral(" \n\t\r\n ")));
  EXPECT_TRUE(NoticeBodyRenderer::render(QStringLiteral("  \n"), NoticeStyle{}, 300).html.isEmpty());
  EXPECT_FALSE(NoticeBodyRenderer::isEmpty(QStringLiteral("<br>")));
}

}  // namespace
