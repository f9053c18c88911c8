// The HTML5 parser of notice bodies: inputs against the tree a browser builds from them, in a
// compact form: an element is its name ("svg:" or "math:" in front inside those), its attributes
// in brackets and its children in parentheses; text is quoted, a comment is <!...>.
#include "app/support/notices/html_document.h"

#include <QElapsedTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

using namespace vosk;
using namespace std::string_view_literals;

namespace {

// Appends one node and, by recursion, what lies under it. Nothing is escaped, so a quote inside
// text shows up bare. An element without children gets no parentheses: an empty div is just div.
void write(const HtmlNode* n, std::string& out) {
  switch (n->type) {
    case HtmlNode::Type::text:
      out += '"' + n->data + '"';
      return;
    case HtmlNode::Type::comment:
      out += "<!" + n->data + '>';
      return;
    default:
      break;
  }
  if (n->space == HtmlNode::Space::svg) out += "svg:";
  if (n->space == HtmlNode::Space::math) out += "math:";
  out += n->name;
  if (!n->attributes.empty()) {
    out += '[';
    for (size_t i = 0; i < n->attributes.size(); ++i)
      out += (i ? " " : "") + n->attributes[i].first + "=\"" + n->attributes[i].second + '"';
    out += ']';
  }
  if (n->children.empty()) return;
  out += '(';
  for (size_t i = 0; i < n->children.size(); ++i) {
    if (i) out += ' ';
    write(n->children[i], out);
  }
  out += ')';
}

// Leaves out n itself. A null n gives an empty string, as the loop condition tests it first.
std::string children(const HtmlNode* n) {
  std::string out;
  for (size_t i = 0; n && i < n->children.size(); ++i) {
    if (i) out += ' ';
    write(n->children[i], out);
  }
  return out;
}

// Shows only what lands in the body, not the head or comments outside it. The view carries its
// length, so a NUL in the input doesn't cut it short.
std::string bodyOf(std::string_view html) {
  return children(HtmlDocument::parseBytes(QByteArrayView(html.data(), qsizetype(html.size()))).body());
}

std::string documentOf(std::string_view html) {
  std::string out;
  write(HtmlDocument::parseBytes(QByteArrayView(html.data(), qsizetype(html.size()))).root(), out);
  return out;
}

// The input is a string_view for the case with NUL bytes: its sv literal keeps the full length,
// where a char pointer would end at the first NUL.
struct Case {
  const char* name;
  std::string_view html;
  const char* tree;
};

void expectBodies(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(bodyOf(c->html), c->tree) << c->name;
}

// A comment ahead of all content would be attached outside the body, and a leading script or title
// would go to the head. The cases for these put text or another element first, so that the node
// lands where bodyOf looks.
TEST(HtmlDocument, TokenizesTagsAttributesCommentsAndRawText) {
  // An unquoted value takes the slash, so src=i.png/ yields "i.png/". On a div the slash is
  // ignored: the div stays open and takes the "c" that follows.
  const Case cases[] = {
      {"names in any case", "<P CLASS=Lead>a</p>", R"(p[class="Lead"]("a"))"},
      {"every quoting form, a bare name, the first of a name wins",
       "<a href='x?y' title=\"two words\" data-n=3 hidden id=1 ID=2>k</a>",
       R"(a[href="x?y" title="two words" data-n="3" hidden="" id="1"]("k"))"},
      {"odd characters in names and values", "<b a\"b=c<d e=f`g>x</b>", R"(b[a"b="c<d" e="f`g"]("x"))"},
      {"self-closing void and ordinary elements", "<br/>a<img src=i.png/>b<div/>c",
       R"(br "a" img[src="i.png/"] "b" div("c"))"},
      {"comments, empty comments and bang-closed comments", "a<!-- c -->b<!-->c<!--->d<!--e--!>f",
       R"("a" <! c > "b" <!> "c" <!> "d" <!e> "f")"},
      {"bogus comments", "_<?xml v?>a</ x>b<!x>c", R"("_" <!?xml v?> "a" <! x> "b" <!x> "c")"},
      {"a doctype is not content", "<!DOCTYPE html><p>x", R"(p("x"))"},
      {"script and style hold text, not tags", "<p>a<script>if (a<b) x=\"</p>\"</script><style>b{}</b></style>",
       R"(p("a" script("if (a<b) x="</p>"") style("b{}</b>")))"},
      {"raw text ends only at its own end tag", "<xmp></xmpx><b></XMP >y", R"(xmp("</xmpx><b>") "y")"},
      {"textarea and title decode references but read no tags",
       "<textarea>\n&lt;b&gt; <i></textarea><p><title>a &amp; <b></title>",
       R"(textarea("<b> <i>") p(title("a & <b>")))"},
      {"CDATA is text in svg and a comment in HTML", "<svg><![CDATA[a<b]]></svg><![CDATA[c]]>",
       R"(svg:svg("a<b") <![CDATA[c]]>)"},
      {"a '<' that starts no tag", "1 < 2 <3 &<>", R"("1 < 2 <3 &<>")"},
      {"plain text to the end", "<plaintext><b>x</plaintext>", R"(plaintext("<b>x</plaintext>"))"},
      {"NULs are dropped from text and replaced elsewhere", "a\0b<p t=\"\0\">\0</p><svg>\0</svg>"sv,
       "\"ab\" p[t=\"\xEF\xBF\xBD\"] svg:svg(\"\xEF\xBF\xBD\")"},
      {"line breaks are normalised", "a\r\nb\rc", "\"a\nb\nc\""},
      {"invalid UTF-8 becomes replacement characters", "a\xFF\xC0z", "\"a\xEF\xBF\xBD\xEF\xBF\xBDz\""},
  };
  expectBodies(std::begin(cases), std::end(cases));
}

// At the end of the input an unfinished tag is dropped along with its attributes, while an
// unfinished comment, raw text or CDATA section keeps what it has read so far.
TEST(HtmlDocument, UnterminatedMarkupEndsAtTheEnd) {
  const Case cases[] = {
      {"a tag cut inside an attribute is dropped", "<div>a<b title=\"x", R"(div("a"))"},
      {"a tag cut after its name is dropped", "<p>a</p", R"(p("a"))"},
      {"a comment runs to the end", "x<!-- open", R"("x" <! open>)"},
      {"raw text runs to the end", "<p><style>b{", R"(p(style("b{")))"},
      {"'</' at the end is text", "a</", R"("a</")"},
      {"'</>' is nothing", "a</>b", R"("ab")"},
      {"a doctype cut short", "<!DOCTYPE", ""},
      {"CDATA cut short", "<svg><![CDATA[x", R"(svg:svg("x"))"},
  };
  expectBodies(std::begin(cases), std::end(cases));
}

// Zero, a surrogate and a number past 0x10FFFF each become one U+FFFD, even when the digits would
// overflow an integer. 0x80 and 150 map to U+20AC and U+2013; 0x81 has no Windows-1252 character
// and stays U+0081.
TEST(HtmlDocument, DecodesCharacterReferences) {
  // In "notit;" the longest known name is "not", so the sign is followed by "it;" as text. In the
  // href, "copy" stands before '=' and stays as written; in t the first "copy" stands before '&'
  // and is decoded, the second before 'x' and is not.
  const Case cases[] = {
      {"the basic five", "&amp;&lt;&gt;&quot;&apos;", R"("&<>"'")"},
      {"decimal and hex", "&#65;&#x42;&#X43;&#97", R"("ABCa")"},
      {"numbers that are no character", "&#0;&#xD800;&#x110000;&#99999999999999;",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"C1 controls mean Windows-1252", "&#x80;&#150;&#x81;", "\"\xE2\x82\xAC\xE2\x80\x93\xC2\x81\""},
      {"legacy names without ';' in text, the longest match", "&copy 2024 &notit; &notin;",
       "\"\xC2\xA9 2024 \xC2\xACit; \xE2\x88\x89\""},
      {"a name of two code points", "&NotEqualTilde;", "\"\xE2\x89\x82\xCC\xB8\""},
      {"the longest name", "&CounterClockwiseContourIntegral;", "\"\xE2\x88\xB3\""},
      {"what is no reference stays as written", "&nosuch; & &# &#x; &;", R"("&nosuch; & &# &#x; &;")"},
      {"in attributes a legacy name before '=' or a letter stays", "<a href=\"?a=1&copy=2&amp;b=3&lang;\" t=&copy&copyx>",
       "a[href=\"?a=1&copy=2&b=3\xE2\x9F\xA8\" t=\"\xC2\xA9&copyx\"]"},
  };
  expectBodies(std::begin(cases), std::end(cases));
}

// In the case with a block, the end tag of b finds a paragraph opened inside the bold. The old
// bold keeps "1", the paragraph moves out beside it, and a new bold in the paragraph wraps "2";
// "3" then follows unstyled.
TEST(HtmlDocument, RecoversFromMalformedMarkupAsBrowsersDo) {
  // The form's end tag removes only the form from the open elements, so the div stays open and "y"
  // joins "x" in one text node. After a closed div, em is reopened around "y" but span is not,
  // since only formatting elements are reopened.
  const Case cases[] = {
      {"block starts close a paragraph", "<p>a<div>b</div><p>c<h1>d</h1><p>e<ul><li>f</ul>",
       R"(p("a") div("b") p("c") h1("d") p("e") ul(li("f")))"},
      {"a heading closes a heading", "<h1>a<h2>b</h2>c", R"(h1("a") h2("b") "c")"},
      {"list items close their siblings", "<ul><li>a<li>b<div><li>c</ul>", R"(ul(li("a") li("b" div) li("c")))"},
      {"a list item inside a nested list stays", "<ul><li>a<ul><li>b</ul><li>c</ul>",
       R"(ul(li("a" ul(li("b"))) li("c")))"},
      {"definition terms and descriptions", "<dl><dt>a<dd>b<dt>c</dl>", R"(dl(dt("a") dd("b") dt("c")))"},
      {"options close options", "<select><option>a<option>b<optgroup><option>c</select>x",
       R"(select(option("a") option("b") optgroup(option("c"))) "x")"},
      {"end tags with nothing open are ignored", "a</div></b></td>b", R"("ab")"},
      {"'</p>' alone makes an empty paragraph; '</br>' a break", "_</p>a</br>", R"("_" p "a" br)"},
      {"an end tag further up closes what is inside it", "<div><span><em>x</div>y",
       R"(div(span(em("x"))) em("y"))"},
      {"a special element stops a stray end tag", "<span><div>x</span>y</div>", R"(span(div("xy")))"},
      {"unclosed elements close at the end", "<div><p>one<ul><li>two", R"(div(p("one") ul(li("two"))))"},
      {"a newline after <pre> is dropped", "<pre>\nx\n</pre>", R"(pre("x
"))"},
      {"misnested formatting around a block", "<b>1<p>2</b>3</p>", R"(b("1") p(b("2") "3"))"},
      {"misnested formatting elements", "<b><i>x</b>y</i>", R"(b(i("x")) i("y"))"},
      {"a link inside a link", "<a href=1>x<a href=2>y</a>", R"(a[href="1"]("x") a[href="2"]("y"))"},
      {"formatting reopens in the next paragraph", "<p><b>a<p>b", R"(p(b("a")) p(b("b")))"},
      {"body and html end tags do not end the body", "a</body>b</html>c", R"("abc")"},
      {"image is img", "<image src=a>", R"(img[src="a"])"},
      {"one form at a time; its end tag closes it alone", "<form><div><form>x</form>y</div>", R"(form(div("xy")))"},
      {"svg and math hold foreign elements until an HTML block", "<svg><circle r='1'/><p>x<math><mi>y</mi></math>",
       R"(svg:svg(svg:circle[r="1"]) p("x" math:math(math:mi("y"))))"},
      {"an unquoted value takes the slash", "<svg><circle r=1/>x", R"(svg:svg(svg:circle[r="1/"]("x")))"},
  };
  expectBodies(std::begin(cases), std::end(cases));
}

// Content that can't stand directly in a table is moved in front of it. Without a doctype the
// document is in quirks mode, where a table doesn't close the open paragraph.
TEST(HtmlDocument, BuildsTablesWithTheirImpliedParts) {
  // The form inside the table is closed at once but still counts as the current form, so the
  // second form tag is ignored and "b" is bare text.
  const Case cases[] = {
      {"rows and cells close each other", "<table><tr><td>a<td>b<tr><th>c</table>",
       R"(table(tbody(tr(td("a") td("b")) tr(th("c")))))"},
      {"a cell alone implies its row and body", "<table><td>a</table>x", R"(table(tbody(tr(td("a")))) "x")"},
      {"text in a table goes before it", "<table>x<tr><td>y</table>", R"("x" table(tbody(tr(td("y")))))"},
      {"formatting in a table goes before it", "<table><b>x<tr><td>y</td></tr></table>",
       R"(b("x") table(tbody(tr(td("y")))))"},
      {"a caption after a cell closes the row", "<table><th>h<td>d<caption>c",
       R"(table(tbody(tr(th("h") td("d"))) caption("c")))"},
      {"column groups", "<table><col span=2><tr><td>a", R"(table(colgroup(col[span="2"]) tbody(tr(td("a")))))"},
      {"a table inside a cell", "<table><td><table><td>in</table>out</table>",
       R"(table(tbody(tr(td(table(tbody(tr(td("in")))) "out")))))"},
      {"a table start in a row closes the table", "<table><td>a</td><table><td>b",
       R"(table(tbody(tr(td("a")))) table(tbody(tr(td("b")))))"},
      {"without a doctype a table sits in a paragraph", "<p>a<table><td>b</table>",
       R"(p("a" table(tbody(tr(td("b"))))))"},
      {"with one it closes the paragraph", "<!DOCTYPE html><p>a<table><td>b</table>",
       R"(p("a") table(tbody(tr(td("b")))))"},
      {"white space stays in a column group, other text leaves it", "<table><colgroup> x</table>",
       R"("x" table(colgroup(" ")))"},
      {"a form in a table holds nothing and still counts", "<table><form><tr><td>a</table><form>b",
       R"(table(form tbody(tr(td("a")))) "b")"},
      {"a cell's end tag closes what is open in it", "<table><td><b>a</td><td>b", R"(table(tbody(tr(td(b("a")) td("b")))))"},
  };
  expectBodies(std::begin(cases), std::end(cases));
}

// Compares from the root, so that html, head and body show even when no tag asked for them. White
// space before the first content is dropped: "  x" becomes "x".
TEST(HtmlDocument, ImpliesHtmlHeadAndBody) {
  const Case cases[] = {
      {"nothing", "", "html(head body)"},
      {"text alone", "  x", R"(html(head body("x")))"},
      {"head elements before the body", "<title>T</title><meta charset=utf-8><p>b",
       R"(html(head(title("T") meta[charset="utf-8"]) body(p("b"))))"},
      {"a template's content stays in the template", "<template><p>t</p></template>x",
       R"(html(head(template(p("t"))) body("x")))"},
      {"explicit parts and a second body tag", "<html><head></head><body class=a><body>x</body></html>",
       R"(html(head body[class="a"]("x")))"},
  };
  for (const Case& c : cases) EXPECT_EQ(documentOf(c.html), c.tree) << c.name;
}

// The inputs have shapes that cost quadratic time or deep recursion in a simple parser. One timer
// covers the parses, and also the building of the inputs made after its start.
TEST(HtmlDocument, HostileInputStaysBoundedAndKeepsItsText) {
  std::string deep;
  for (int i = 0; i < 100'000; ++i) deep += "<div><b>";
  deep += "core";
  std::string attributes = "<p";
  // The names a0 to a99999 all differ, so none may be dropped as a duplicate, and the search for
  // duplicates must stay cheap within one tag.
  for (int i = 0; i < 100'000; ++i) attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + '"';
  attributes += ">text";
  std::string misnested;
  for (int i = 0; i < 20'000; ++i) misnested += "<b class=" + std::to_string(i) + "><p>x</b>";
  std::string unterminated = "<table><tr><td><svg><math><title><p><select><option>";
  for (int i = 0; i < 100'000; ++i) unterminated += "<x y='<b>&#x";
  unterminated += "<textarea>&amp<!--<![CDATA[";
  QElapsedTimer timer;
  timer.start();

  const HtmlDocument d = HtmlDocument::parseBytes(QByteArray::fromStdString(deep));
  // Follows the last child down from the body and stops where that is no longer an element. The
  // innermost element must hold "core", although the input opens 200,000 elements.
  int depth = 0;
  const HtmlNode* n = d.body();
  while (!n->children.empty() && n->children.back()->type == HtmlNode::Type::element) n = n->children.back(), ++depth;
  EXPECT_LE(depth, HtmlDocument::kMaxOpenElements);
  std::string text;
  for (const HtmlNode* c : n->children) text += c->data;
  EXPECT_EQ(text, "core");

  const HtmlDocument a = HtmlDocument::parseBytes(QByteArray::fromStdString(attributes));
  ASSERT_EQ(a.body()->children.size(), 1u);
  EXPECT_EQ(a.body()->children[0]->attributes.size(), 100'000u);
  EXPECT_EQ(children(a.body()->children[0]), R"("text")");

  // The first round leaves an empty bold and a paragraph in the body. Later rounds open their bold
  // inside the paragraph that is still open, and the new p tag closes that paragraph, so each adds
  // one child: 1 + 20,000.
  const HtmlDocument m = HtmlDocument::parseBytes(QByteArray::fromStdString(misnested));
  // Each "</b>" takes its bold out of the paragraph it opened in: the bold, then one paragraph each.
  EXPECT_EQ(m.body()->children.size(), 20'001u);

  const HtmlDocument u = HtmlDocument::parseBytes(QByteArray::fromStdString(unterminated));
  EXPECT_NE(u.body(), nullptr);

  // Past the element budget no element is made, but every character of text is kept.
  std::string many;
  for (int i = 0; i < HtmlDocument::kMaxElements + 50'000; ++i) many += "<i>x</i>";
  const HtmlDocument e = HtmlDocument::parseBytes(QByteArray::fromStdString(many));
  // Each round brings one 'x', so the total must be kMaxElements + 50,000, whether an 'x' sits in
  // its own element or, past the budget, directly in the body's text.
  size_t elements = 0;
  size_t xs = 0;
  for (const HtmlNode* c : e.body()->children) {
    if (c->type == HtmlNode::Type::element) ++elements;
    xs += std::count(c->data.begin(), c->data.end(), 'x');
    for (const HtmlNode* t : c->children) xs += t->data.size();
  }
  EXPECT_LT(elements, size_t(HtmlDocument::kMaxElements));
  EXPECT_EQ(xs, size_t(HtmlDocument::kMaxElements + 50'000));

  // Each comment ends at its own close, fostered content goes before its table, and misnested
  // formatting reopened for every paragraph: linear in the input.
  std::string comments = "x";
  // Two comments a round make 60,000 nodes; "x" in front and "y" behind bring them to 60,002.
  for (int i = 0; i < 30'000; ++i) comments += "<!--c--><!--d--!>";
  const HtmlDocument c = HtmlDocument::parseBytes(QByteArray::fromStdString(comments + "y"));
  EXPECT_EQ(c.body()->children.size(), 60'002u);
  std::string fostered = "<table>";
  // All 50,000 elements go in front of the table, which stays the last child: 50,001 nodes.
  for (int i = 0; i < 50'000; ++i) fostered += "<i>z</i>";
  const HtmlDocument f = HtmlDocument::parseBytes(QByteArray::fromStdString(fostered));
  ASSERT_EQ(f.body()->children.size(), 50'001u);
  EXPECT_TRUE(f.body()->children.back()->isElement("table"));
  std::string reopened = "<p>";
  // The classes must differ, because HTML parsing remembers at most three identical formatting
  // elements. With 32 distinct ones, 100,000 paragraphs ask for 3.2 million reopened bolds.
  for (int i = 0; i < 32; ++i) reopened += "<b class=" + std::to_string(i) + '>';
  for (int i = 0; i < 100'000; ++i) reopened += "<p>y";
  (void)HtmlDocument::parseBytes(QByteArray::fromStdString(reopened));

  // Quadratic work on any of these would take minutes.
  EXPECT_LT(timer.elapsed(), 10'000);
}

// Goes through the QString constructor, which brings 1000 nested divs down to 48. The loop counts
// the text node as a level too, hence 49.
TEST(HtmlDocument, TheNoticeInputIsCappedAndDepthBounded) {
  QString deep;
  for (int i = 0; i < 1000; ++i) deep += QStringLiteral("<div>");
  deep += QStringLiteral("x");
  const HtmlDocument d(deep);
  int depth = 0;
  for (const HtmlNode* n = d.body(); !n->children.empty(); n = n->children.front()) ++depth;
  EXPECT_EQ(depth, 48 + 1) << "48 divs, then the text";

  const QString big = QString(HtmlDocument::kMaxInputBytes, QLatin1Char('a')) + QStringLiteral("tail");
  EXPECT_EQ(HtmlDocument::parserInput(big).size(), HtmlDocument::kMaxInputBytes);
  // A cut never splits a character.
  const QString wide = QString(HtmlDocument::kMaxInputBytes / 3 + 1, QChar(0x20AC));
  // U+20AC takes three bytes in UTF-8, so the string is one to three bytes over the limit. With a
  // limit of 100, say, 34 characters make 102 bytes, and a plain cut at 100 would leave one stray
  // byte after the 33rd.
  EXPECT_TRUE(QByteArrayView(HtmlDocument::parserInput(wide)).isValidUtf8());
}

}  // namespace
