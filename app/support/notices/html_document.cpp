/*
 * Parses HTML into a tree of HtmlNode with the repair rules of HTML5, so that unclosed, misnested
 * or misplaced tags still give a usable tree. Text given as a QString is first capped and
 * depth-bounded; then HtmlTreeBuilder pulls tokens one at a time and hands each to the handler for
 * the current insertion mode. A handler that returns true wants the same token handled again, as a
 * rule after changing the stack. The handlers share the stack of open elements, the list of active
 * formatting elements and the element budget. The nodes belong to the HtmlDocument, while the
 * builder lives only for the parse.
 */
#include "app/support/notices/html_document.h"

#include "app/support/notices/html_depth_guard.h"
#include "app/support/notices/html_tokenizer.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

namespace vosk {

// The first match wins when a name occurs twice. The pointer leads into this node, so it stays
// good only while the attributes are left alone.
const std::string* HtmlNode::attribute(std::string_view n) const {
  for (const auto& [key, value] : attributes)
    if (key == n) return &value;
  return nullptr;
}

namespace {

using Type = HtmlToken::Type;
using Space = HtmlNode::Space;

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool isWhitespace(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
}

// Names are compared together with the namespace: an svg title must not pass for the HTML title,
// nor be found by searches for it.
bool isHtml(const HtmlNode* n, std::string_view name) { return n->space == Space::html && n->name == name; }
bool isHtmlOneOf(const HtmlNode* n, std::initializer_list<std::string_view> names) {
  return n->space == Space::html && oneOf(n->name, names);
}

// Elements that end the search of misnested formatting and of stray end tags. Looked up for
// every open element a stray end tag passes, so a hash set rather than a list.
bool isSpecial(const HtmlNode* n) {
  // An svg or math element counts only by its own short list, so an svg element named div ends no
  // search.
  if (n->space == Space::svg) return oneOf(n->name, {"foreignobject", "desc", "title"});
  if (n->space == Space::math) return oneOf(n->name, {"mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
  static const std::unordered_set<std::string_view> kSpecial = {
      "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body",
      "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt",
      "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3",
      "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li",
      "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript",
      "object", "ol", "p", "param", "plaintext", "pre", "script", "search", "section", "select", "source",
      "style", "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title",
      "tr", "track", "ul", "wbr", "xmp"};
  return kSpecial.count(n->name) > 0;
}

// These are the elements remembered in formatting_ and reopened after a block closes around them;
// their end tags go through adoptionAgency() first.
bool isFormatting(std::string_view name) {
  return oneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

bool isMathTextIntegrationPoint(const HtmlNode* n) {
  return n->space == Space::math && oneOf(n->name, {"mi", "mo", "mn", "ms", "mtext"});
}

// Foreign elements whose content is HTML again. For annotation-xml that depends on its encoding
// attribute, compared without regard to case; without the attribute it stays math.
bool isHtmlIntegrationPoint(const HtmlNode* n) {
  if (n->space == Space::svg) return oneOf(n->name, {"foreignobject", "desc", "title"});
  if (n->space == Space::math && n->name == "annotation-xml") {
    const std::string* enc = n->attribute("encoding");
    if (!enc) return false;
    std::string e;
    for (char c : *enc) e += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return e == "text/html" || e == "application/xhtml+xml";
  }
  return false;
}

// Each mode names the handler that process() picks. inSelectInTable differs from inSelect in that
// table tags close the select first.
enum class Mode { beforeBody, inBody, inTable, inTableBody, inRow, inCell, inCaption, inColumnGroup, inSelect, inSelectInTable };

// How far inScope() looks up the stack. listItem and button add boundaries to normal, table has
// only html, table and template, and select turns the test round: everything but option and
// optgroup stops it.
enum class Scope { normal, listItem, button, table, select };

}  // namespace

// Builds the tree from the tokens. Each open element carries the insertion mode it puts the
// parser in (a cell, a row, a table, a select...), so after any pop the mode is simply the current
// element's: no mode is tracked apart from the stack that could drift from it.
class HtmlTreeBuilder {
 public:
  HtmlTreeBuilder(HtmlDocument& doc, std::string_view input) : doc_(doc), tokenizer_(input) {}

  void run() {
    // html is opened before any token is read and stays at index 0, since pop() refuses to remove
    // it. current() and mode() therefore need no check for an empty stack.
    html_ = newElement("html", Space::html, {});
    append(doc_.document_, html_);
    push(html_);
    for (;;) {
      tokenizer_.setForeign(open_.size() > 1 && open_.back()->space != Space::html);
      HtmlToken token = tokenizer_.next();
      if (token.type == Type::eof) break;
      if (skipNewline_) {
        // Cleared whatever comes next, so only a newline directly after the pre or listing tag is
        // dropped: "\n\nx" keeps its second newline.
        skipNewline_ = false;
        if (token.type == Type::text && !token.data.empty() && token.data[0] == '\n') {
          token.data.erase(0, 1);
          if (token.data.empty()) continue;
        }
      }
      process(token);
    }
    // Empty input, or input with head content alone, still ends up with a head and a body.
    if (!body_) openBody({});
  }

 private:
  // ---- nodes ----
  HtmlNode* newNode(HtmlNode::Type type) {
    // The builder, the tree and the lists all hold plain pointers, so nodes_ has to keep its
    // elements at fixed addresses while it grows. Nodes that drop out of the tree stay owned by
    // the document.
    HtmlNode& n = doc_.nodes_.emplace_back();
    n.type = type;
    return &n;
  }

  // Counts towards the budget but does not check it. Callers that insert content ask budgetLeft()
  // first, while html, head and body are made whatever the count.
  HtmlNode* newElement(std::string_view name, Space space, std::vector<std::pair<std::string, std::string>> attributes) {
    HtmlNode* n = newNode(HtmlNode::Type::element);
    n->name.assign(name);
    n->space = space;
    n->attributes = std::move(attributes);
    ++elements_;
    return n;
  }

  bool budgetLeft() const { return elements_ < HtmlDocument::kMaxElements; }

  // The child must be listed under its parent. base() - 1 turns the reverse iterator into a
  // forward one at the same element, which erase needs.
  static void detach(HtmlNode* child) {
    if (!child->parent) return;
    // From the end: moved and fostered nodes are among the last children.
    auto& siblings = child->parent->children;
    siblings.erase(std::find(siblings.rbegin(), siblings.rend(), child).base() - 1);
    child->parent = nullptr;
  }

  static void append(HtmlNode* parent, HtmlNode* child) {
    detach(child);
    child->parent = parent;
    parent->children.push_back(child);
  }

  // before must already be a child of parent. It is looked up after the detach, since taking the
  // child out of the same list would shift positions.
  static void insertBefore(HtmlNode* parent, HtmlNode* child, HtmlNode* before) {
    detach(child);
    child->parent = parent;
    auto& siblings = parent->children;
    siblings.insert(std::find(siblings.rbegin(), siblings.rend(), before).base() - 1, child);
  }

  // Where a new node goes: the current node, or, for content that a table cannot hold, just
  // before the table.
  struct Place {
    HtmlNode* parent;
    HtmlNode* before;  // null: at the end
  };

  // Redirects only when foster parenting is on and the target is a table part; a cell or a
  // formatting element takes its content normally. The search runs upwards, so the innermost table
  // or template decides, and a table without a parent passes the content to the element below it
  // on the stack.
  Place placeFor(HtmlNode* target) {
    if (fosterParenting_ && isHtmlOneOf(target, {"table", "tbody", "tfoot", "thead", "tr"})) {
      for (size_t i = open_.size(); i-- > 0;) {
        if (isHtml(open_[i], "template")) return {open_[i], nullptr};
        if (isHtml(open_[i], "table")) {
          if (open_[i]->parent) return {open_[i]->parent, open_[i]};
          return {open_[i - 1], nullptr};
        }
      }
    }
    return {target, nullptr};
  }

  void insertAt(const Place& place, HtmlNode* node) {
    if (place.before)
      insertBefore(place.parent, node, place.before);
    else
      append(place.parent, node);
  }

  void insertText(std::string_view text) {
    if (text.empty()) return;
    const Place place = placeFor(current());
    auto& siblings = place.parent->children;
    const auto at = place.before ? std::find(siblings.rbegin(), siblings.rend(), place.before).base() - 1 : siblings.end();
    // Extends a text node that already sits just before the spot, so "a" followed by "b" gives one
    // node "ab". Text is not counted in the budget and is still kept when no more elements are
    // made.
    if (at != siblings.begin() && (*(at - 1))->type == HtmlNode::Type::text) {
      (*(at - 1))->data.append(text);
      return;
    }
    HtmlNode* node = newNode(HtmlNode::Type::text);
    node->data.assign(text);
    insertAt(place, node);
  }

  void insertComment(const std::string& text, HtmlNode* parent = nullptr) {
    if (!budgetLeft()) return;
    HtmlNode* node = newNode(HtmlNode::Type::comment);
    node->data = text;
    ++elements_;
    if (parent)
      append(parent, node);
    else
      insertAt(placeFor(current()), node);
  }

  // Inserts an element for the tag where it belongs and opens it; null when none was made.
  HtmlNode* insertElement(HtmlToken& token, Space space = Space::html) {
    // Nothing is opened once the budget is spent; the content that follows then lands in the
    // element that was current.
    if (!budgetLeft()) return nullptr;
    HtmlNode* node = newElement(token.name, space, std::move(token.attributes));
    insertAt(placeFor(current()), node);
    push(node);
    return node;
  }

  // Pops only what it pushed. At the depth limit push() leaves the stack alone, and an unchecked
  // pop would close the parent instead.
  void insertVoid(HtmlToken& token, Space space = Space::html) {
    if (HtmlNode* node = insertElement(token, space); pushed(node)) pop();
  }

  // ---- the stack of open elements ----
  HtmlNode* current() const { return open_.back(); }

  // Only elements with rules of their own set a mode; b, div or an svg element pass on the one
  // beneath. A b directly inside a table is therefore still handled by inTable(), and a select
  // picks its mode by what it stands in.
  static Mode modeOf(const HtmlNode* n, Mode below) {
    if (n->space != Space::html) return below;
    const std::string& name = n->name;
    if (name == "html" || name == "head") return Mode::beforeBody;
    if (name == "body" || name == "template") return Mode::inBody;
    if (name == "table") return Mode::inTable;
    if (name == "tbody" || name == "thead" || name == "tfoot") return Mode::inTableBody;
    if (name == "tr") return Mode::inRow;
    if (name == "td" || name == "th") return Mode::inCell;
    if (name == "caption") return Mode::inCaption;
    if (name == "colgroup") return Mode::inColumnGroup;
    if (name == "select")
      return (below == Mode::inTable || below == Mode::inTableBody || below == Mode::inRow || below == Mode::inCaption ||
              below == Mode::inCell)
                 ? Mode::inSelectInTable
                 : Mode::inSelect;
    return below;
  }

  void push(HtmlNode* node) {
    if (int(open_.size()) >= HtmlDocument::kMaxOpenElements) {
      // Too deep: the element stays in the tree, its content goes to the deepest open one.
      return;
    }
    insertOpen(open_.size(), node, modeOf(node, modes_.empty() ? Mode::beforeBody : modes_.back()));
  }

  void pop() {
    if (open_.size() <= 1) return;  // html stays
    eraseOpen(open_.size() - 1);
  }

  // Every change of the stack goes through these two, which keep the count of open elements
  // by name: a search for an element that is not open then costs nothing however deep the stack.
  void insertOpen(size_t at, HtmlNode* node, Mode mode) {
    open_.insert(open_.begin() + std::ptrdiff_t(at), node);
    modes_.insert(modes_.begin() + std::ptrdiff_t(at), mode);
    // Only HTML elements are counted, here and in eraseOpen(); an svg element named a must not
    // answer for an HTML one.
    if (node->space == Space::html) ++openCount_[node->name];
  }

  void eraseOpen(size_t at) {
    const HtmlNode* node = open_[at];
    if (node->space == Space::html) --openCount_[node->name];
    open_.erase(open_.begin() + std::ptrdiff_t(at));
    modes_.erase(modes_.begin() + std::ptrdiff_t(at));
  }

  bool anyOpen(std::initializer_list<std::string_view> names) const {
    for (std::string_view name : names) {
      const auto it = openCount_.find(std::string(name));
      if (it != openCount_.end() && it->second > 0) return true;
    }
    return false;
  }

  // Tells whether insertElement() really opened the node: it may have made none, or the stack may
  // have been full. Whatever undoes or accompanies an opening, such as a pop or a marker, hangs on
  // this.
  bool pushed(const HtmlNode* node) const { return node && !open_.empty() && open_.back() == node; }

  Mode mode() const { return modes_.back(); }

  // These pop nothing when no such element is open: the body is never closed by accident.
  void popTo(size_t index) {
    while (index > 0 && open_.size() > index) pop();
  }

  void popUntil(std::string_view name) { popUntilOneOf({name}); }

  // The early exit leaves the stack as it is when nothing matches. Index 0 is left out of the
  // search, so html is never the target.
  void popUntilOneOf(std::initializer_list<std::string_view> names) {
    if (!anyOpen(names)) return;
    for (size_t i = open_.size(); i-- > 1;) {
      if (isHtmlOneOf(open_[i], names)) {
        popTo(i);
        return;
      }
    }
  }

  void popUntilNode(const HtmlNode* node) {
    const ptrdiff_t at = stackIndex(node);
    if (at > 0) popTo(size_t(at));
  }

  static bool isScopeBoundary(const HtmlNode* n, Scope scope) {
    if (scope == Scope::select) return !isHtmlOneOf(n, {"optgroup", "option"});
    if (scope == Scope::table) return isHtmlOneOf(n, {"html", "table", "template"});
    if (n->space == Space::html) {
      if (oneOf(n->name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"})) return true;
      if (scope == Scope::listItem && oneOf(n->name, {"ol", "ul"})) return true;
      if (scope == Scope::button && n->name == "button") return true;
      return false;
    }
    return isMathTextIntegrationPoint(n) || isHtmlIntegrationPoint(n) ||
           (n->space == Space::math && n->name == "annotation-xml") ||
           (n->space == Space::svg && oneOf(n->name, {"foreignobject", "desc", "title"}));
  }

  // The names are tested before the boundary at each step, so an element that is itself a boundary
  // can still be found: a search for table in table scope succeeds on the table.
  bool inScope(std::initializer_list<std::string_view> names, Scope scope = Scope::normal) const {
    if (!anyOpen(names)) return false;
    for (size_t i = open_.size(); i-- > 0;) {
      const HtmlNode* n = open_[i];
      if (isHtmlOneOf(n, names)) return true;
      if (isScopeBoundary(n, scope)) return false;
    }
    return false;
  }

  // Compares the node itself, as another element of the same name may be open further in.
  bool nodeInScope(const HtmlNode* node) const {
    for (size_t i = open_.size(); i-- > 0;) {
      if (open_[i] == node) return true;
      if (isScopeBoundary(open_[i], Scope::normal)) return false;
    }
    return false;
  }

  // except keeps the element the caller is about to close on the stack. Were it popped here, the
  // caller's search by name could go on to find and close an outer one of the same name.
  void generateImpliedEndTags(std::string_view except = {}) {
    while (open_.size() > 1 && isHtmlOneOf(current(), {"dd", "dt", "li", "optgroup", "option", "p", "rb", "rp", "rt", "rtc"}) &&
           current()->name != except)
      pop();
  }

  // Looks in button scope, so a block inside a button does not close a p that surrounds the
  // button.
  void closeP() {
    if (!inScope({"p"}, Scope::button)) return;
    generateImpliedEndTags("p");
    popUntil("p");
  }

  // Leaves the named element as the current one, without closing it. Callers also name template
  // and html, so that the loop halts there when the table part is absent.
  void clearBackTo(std::initializer_list<std::string_view> names) {
    while (open_.size() > 1 && !isHtmlOneOf(current(), names)) pop();
  }

  // ---- active formatting elements (null is a marker) ----
  void pushMarker() { formatting_.push_back(nullptr); }

  // Removes the marker too; without one the whole list goes.
  void clearFormattingToMarker() {
    while (!formatting_.empty()) {
      const HtmlNode* last = formatting_.back();
      formatting_.pop_back();
      if (!last) return;
    }
  }

  void pushFormatting(HtmlNode* node) {
    // At most three alike after the last marker; the earliest goes.
    size_t alike = 0;
    size_t earliest = formatting_.size();
    size_t sinceMarker = 0;
    for (size_t i = formatting_.size(); i-- > 0;) {
      const HtmlNode* f = formatting_[i];
      if (!f) break;
      ++sinceMarker;
      if (f->name == node->name && f->space == node->space && f->attributes == node->attributes) {
        ++alike;
        earliest = i;
      }
    }
    if (alike >= 3) {
      formatting_.erase(formatting_.begin() + std::ptrdiff_t(earliest));
      // Keeps the count right for the test below: 32 entries less the duplicate are 31, so nothing
      // more is dropped.
      --sinceMarker;
    }
    // Bounds what one run of text can have reopened for it.
    if (sinceMarker >= kMaxFormatting) formatting_.erase(formatting_.end() - std::ptrdiff_t(sinceMarker));
    formatting_.push_back(node);
  }

  ptrdiff_t formattingIndex(const HtmlNode* node) const {
    const auto it = std::find(formatting_.rbegin(), formatting_.rend(), node);
    // Turns the reverse position into a forward index: the last of 4 entries gives 4 - 0 - 1 = 3.
    return it == formatting_.rend() ? -1 : ptrdiff_t(formatting_.rend() - it - 1);
  }

  ptrdiff_t stackIndex(const HtmlNode* node) const {
    const auto it = std::find(open_.rbegin(), open_.rend(), node);
    return it == open_.rend() ? -1 : ptrdiff_t(open_.rend() - it - 1);
  }

  bool isOpen(const HtmlNode* node) const { return stackIndex(node) >= 0; }

  HtmlNode* clone(const HtmlNode* node) { return newElement(node->name, node->space, node->attributes); }

  // Reopens formatting that a closed block took off the stack. In "<p><b>1</p>2" the b is still
  // listed but no longer open, so a copy of it is made before "2" goes in. When the last entry is
  // open there is nothing to do.
  void reconstructFormatting() {
    if (formatting_.empty() || !budgetLeft() || int(open_.size()) >= HtmlDocument::kMaxOpenElements) return;
    HtmlNode* last = formatting_.back();
    if (!last || isOpen(last)) return;
    // Steps back to the first entry after the last marker or open element; the copies are then
    // made outermost first, which restores the nesting.
    size_t i = formatting_.size() - 1;
    while (i > 0) {
      HtmlNode* entry = formatting_[i - 1];
      if (!entry || isOpen(entry)) break;
      --i;
    }
    for (; i < formatting_.size(); ++i) {
      if (!budgetLeft() || int(open_.size()) >= HtmlDocument::kMaxOpenElements) return;
      HtmlNode* copy = clone(formatting_[i]);
      insertAt(placeFor(current()), copy);
      push(copy);
      // The copy takes over the entry, so that a later end tag closes the element that is really
      // open.
      formatting_[i] = copy;
    }
  }

  // Misnested formatting ("<b>1<p>2</b>3</p>") comes apart the way browsers take it apart.
  // Returns false when the end tag is to be handled as any other end tag.
  bool adoptionAgency(const std::string& subject) {
    // An open element can have lost its list entry, for instance to the limits in
    // pushFormatting(); a plain pop closes it.
    if (isHtml(current(), subject) && formattingIndex(current()) < 0) {
      pop();
      return true;
    }
    // Trace for "<b>1<p>2</b>3</p>": the first round finds b with p as the furthest block, moves p
    // out beside b, wraps "2" in a copy of b inside p and puts that copy on the stack above p. The
    // second round finds the copy with no block inside it, pops it and ends. "3" then goes into p,
    // giving "<b>1</b><p><b>2</b>3</p>".
    for (int outer = 0; outer < 8; ++outer) {
      ptrdiff_t fi = -1;
      for (size_t i = formatting_.size(); i-- > 0;) {
        if (!formatting_[i]) break;
        if (isHtml(formatting_[i], subject)) {
          fi = ptrdiff_t(i);
          break;
        }
      }
      // No element of this name is listed after the last marker: inBodyEnd() then falls back to
      // anyOtherEnd().
      if (fi < 0) return false;
      HtmlNode* formattingElement = formatting_[size_t(fi)];
      const ptrdiff_t si = stackIndex(formattingElement);
      // Listed but no longer open: only the entry is stale, so the tree stays as it is.
      if (si < 0) {
        formatting_.erase(formatting_.begin() + fi);
        return true;
      }
      // Open but behind a scope boundary such as a table: the end tag is ignored.
      if (!nodeInScope(formattingElement)) return true;
      HtmlNode* furthestBlock = nullptr;
      // Searches from the formatting element inwards, so the outermost special element inside it
      // is taken.
      for (size_t i = size_t(si) + 1; i < open_.size(); ++i) {
        if (isSpecial(open_[i])) {
          furthestBlock = open_[i];
          break;
        }
      }
      // Without a block inside, popping is enough. A spent budget takes the same way, since the
      // repair below needs copies.
      if (!furthestBlock || !budgetLeft()) {
        popUntilNode(formattingElement);
        const ptrdiff_t at = formattingIndex(formattingElement);
        if (at >= 0) formatting_.erase(formatting_.begin() + at);
        return true;
      }
      // si is at least 1, as html sits at index 0 and is never a formatting entry.
      HtmlNode* commonAncestor = open_[size_t(si) - 1];
      // Where the copy will go in formatting_; each erase in front of it moves it back by one.
      ptrdiff_t bookmark = fi;
      HtmlNode* node = furthestBlock;
      HtmlNode* lastNode = furthestBlock;
      ptrdiff_t nodeIndex = stackIndex(furthestBlock);
      // Climbs from the block to the formatting element. Listed elements in between are replaced
      // by copies that wrap the piece so far; unlisted ones, and listed ones after the third step,
      // are only taken off the stack. That caps the copies made in a round.
      for (int inner = 1;; ++inner) {
        --nodeIndex;
        node = open_[size_t(nodeIndex)];
        if (node == formattingElement) break;
        ptrdiff_t nodeFormatting = formattingIndex(node);
        if (inner > 3 && nodeFormatting >= 0) {
          formatting_.erase(formatting_.begin() + nodeFormatting);
          if (nodeFormatting < bookmark) --bookmark;
          nodeFormatting = -1;
        }
        if (nodeFormatting < 0) {
          // Erasing here shifts the inner elements down, and the decrement at the top of the loop
          // then reaches the next outer one.
          eraseOpen(size_t(nodeIndex));
          continue;
        }
        HtmlNode* copy = clone(node);
        formatting_[size_t(nodeFormatting)] = copy;
        // Written straight into the stack: name and namespace are the same, so openCount_ and
        // modes_ still hold.
        open_[size_t(nodeIndex)] = copy;
        node = copy;
        if (lastNode == furthestBlock) bookmark = nodeFormatting + 1;
        append(node, lastNode);
        lastNode = node;
      }
      // The outermost piece goes under the common ancestor, or before the table when that is
      // a part of one.
      const bool saved = fosterParenting_;
      fosterParenting_ = true;
      const Place place = isHtmlOneOf(commonAncestor, {"table", "tbody", "tfoot", "thead", "tr"}) ? placeFor(commonAncestor)
                                                                                                 : Place{commonAncestor, nullptr};
      fosterParenting_ = saved;
      insertAt(place, lastNode);
      HtmlNode* copy = clone(formattingElement);
      // A copy of the list, because append() removes each child from furthestBlock->children
      // during the loop.
      const std::vector<HtmlNode*> moved = furthestBlock->children;
      for (HtmlNode* child : moved) append(copy, child);
      append(furthestBlock, copy);
      const ptrdiff_t old = formattingIndex(formattingElement);
      formatting_.erase(formatting_.begin() + old);
      if (old < bookmark) --bookmark;
      formatting_.insert(formatting_.begin() + std::clamp<ptrdiff_t>(bookmark, 0, ptrdiff_t(formatting_.size())), copy);
      const ptrdiff_t fromStack = stackIndex(formattingElement);
      eraseOpen(size_t(fromStack));
      const ptrdiff_t blockAt = stackIndex(furthestBlock);
      // On the stack the new copy sits directly inside the block and takes the block's mode, as
      // formatting elements have none of their own.
      insertOpen(size_t(blockAt) + 1, copy, modes_[size_t(blockAt)]);
    }
    return true;
  }

  // ---- raw text and the head ----
  // Elements whose content is text up to their own end tag: the text is read at once.
  void rawText(HtmlToken& token, HtmlTokenizer::Content content, HtmlNode* parent = nullptr) {
    const std::string name = token.name;
    HtmlNode* node = nullptr;
    if (budgetLeft()) {
      node = newElement(token.name, Space::html, std::move(token.attributes));
      if (parent)
        append(parent, node);
      else
        insertAt(placeFor(current()), node);
    }
    // Runs even when no node was made: the content still has to be read as text and dropped, or it
    // would be parsed as markup.
    tokenizer_.setContent(content, name);
    HtmlToken text = tokenizer_.next();
    if (text.type == Type::text) {
      std::string& data = text.data;
      if (name == "textarea" && !data.empty() && data[0] == '\n') data.erase(0, 1);
      if (node && !data.empty()) {
        HtmlNode* t = newNode(HtmlNode::Type::text);
        t->data = std::move(data);
        append(node, t);
      }
      tokenizer_.next();  // its end tag, or nothing at the end of the input
    }
    // Otherwise the end tag came at once and was read here.
  }

  // Elements that belong in the head, wherever they appear.
  bool headElement(HtmlToken& token, HtmlNode* parent) {
    // Returns true when the token is used up, also when the budget left no room for it. A null
    // parent means the normal insertion place.
    const std::string& name = token.name;
    if (oneOf(name, {"base", "basefont", "bgsound", "link", "meta"})) {
      if (budgetLeft()) {
        HtmlNode* node = newElement(name, Space::html, std::move(token.attributes));
        if (parent)
          append(parent, node);
        else
          insertAt(placeFor(current()), node);
      }
      return true;
    }
    if (name == "title") {
      rawText(token, HtmlTokenizer::Content::rcdata, parent);
      return true;
    }
    if (oneOf(name, {"style", "script", "noframes"})) {
      rawText(token, HtmlTokenizer::Content::rawtext, parent);
      return true;
    }
    if (name == "template") {
      if (!budgetLeft()) return true;
      HtmlNode* node = newElement(name, Space::html, std::move(token.attributes));
      if (parent)
        append(parent, node);
      else
        insertAt(placeFor(current()), node);
      push(node);
      // The marker keeps formatting opened outside from being reopened in the template;
      // endTemplate() removes it.
      if (pushed(node)) pushMarker();
      return true;
    }
    return false;
  }

  void ensureHead() {
    if (head_) return;
    head_ = newElement("head", Space::html, {});
    append(html_, head_);
  }

  // Closes whatever is open above html, such as the head, before the body goes on the stack. The
  // attributes count only for the call that creates the body.
  void openBody(std::vector<std::pair<std::string, std::string>> attributes) {
    ensureHead();
    while (open_.size() > 1) pop();
    if (!body_) {
      body_ = newElement("body", Space::html, std::move(attributes));
      append(html_, body_);
    }
    push(body_);
  }

  // ---- dispatch ----
  void process(HtmlToken& token) {
    // Each round may hand the token to a new mode. "</table>" inside a cell takes four: the cell,
    // the row, the table body and last the table itself are closed. The bound ends the loop for a
    // token that keeps being passed on.
    for (int guard = 0; guard < 16; ++guard) {
      if (token.type == Type::doctype) {
        if (!seenContent_) quirks_ = token.quirks;
        return;
      }
      seenContent_ = true;
      if (isForeign(token)) {
        if (foreign(token)) continue;
        return;
      }
      bool again = false;
      switch (mode()) {
        case Mode::beforeBody: again = beforeBody(token); break;
        case Mode::inBody: again = inBody(token); break;
        case Mode::inTable: again = inTable(token); break;
        case Mode::inTableBody: again = inTableBody(token); break;
        case Mode::inRow: again = inRow(token); break;
        case Mode::inCell: again = inCell(token); break;
        case Mode::inCaption: again = inCaption(token); break;
        case Mode::inColumnGroup: again = inColumnGroup(token); break;
        case Mode::inSelect: again = inSelect(token); break;
        case Mode::inSelectInTable: again = inSelectInTable(token); break;
      }
      if (!again) return;
    }
  }

  // Decided by the current node and the token together: inside an integration point start tags and
  // text generally follow the HTML rules, while end tags and comments are still handled by
  // foreign().
  bool isForeign(const HtmlToken& token) const {
    const HtmlNode* n = current();
    if (n->space == Space::html) return false;
    if (isMathTextIntegrationPoint(n) &&
        ((token.type == Type::startTag && !oneOf(token.name, {"mglyph", "malignmark"})) || token.type == Type::text))
      return false;
    if (n->space == Space::math && n->name == "annotation-xml" && token.type == Type::startTag && token.name == "svg")
      return false;
    if (isHtmlIntegrationPoint(n) && (token.type == Type::startTag || token.type == Type::text)) return false;
    return true;
  }

  // Text and comments, where they go in as they stand.
  bool insertedAsIs(const HtmlToken& token) {
    if (token.type == Type::text)
      insertText(token.data);
    else if (token.type == Type::comment)
      insertComment(token.data);
    else
      return false;
    return true;
  }

  // Content inside svg and math. Returns true to reprocess the token in the HTML mode.
  bool foreign(HtmlToken& token) {
    if (insertedAsIs(token)) return false;
    switch (token.type) {
      case Type::startTag: {
        // HTML tags that end svg or math content: popOutOfForeign() closes it and the token is
        // handled again as HTML. A font tag does so only with a color, face or size attribute.
        const bool breakout =
            oneOf(token.name, {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em",
                               "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing",
                               "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong",
                               "strike", "sub", "sup", "table", "tt", "u", "ul", "var"}) ||
            (token.name == "font" && std::any_of(token.attributes.begin(), token.attributes.end(), [](const auto& a) {
               return oneOf(a.first, {"color", "face", "size"});
             }));
        if (breakout) {
          popOutOfForeign();
          return true;
        }
        const bool selfClosing = token.selfClosing;
        HtmlNode* node = insertElement(token, current()->space);
        if (selfClosing && pushed(node)) pop();
        return false;
      }
      case Type::endTag: {
        // Neither belongs to svg or math; by the body's rules "</br>" becomes a br and a stray
        // "</p>" an empty p.
        if (token.name == "br" || token.name == "p") {
          popOutOfForeign();
          return true;
        }
        for (size_t i = open_.size() - 1; i > 0; --i) {
          HtmlNode* n = open_[i];
          // Reached an HTML element without a match. The mode on top is the one inherited from it,
          // so its handler decides about the end tag.
          if (n->space == Space::html) return reprocessInMode(token);
          if (n->name == token.name) {
            popUntilNode(n);
            return false;
          }
        }
        return false;
      }
      default:
        return false;
    }
  }

  // Stops at an integration point as well as at an HTML element, since both take HTML content.
  void popOutOfForeign() {
    while (open_.size() > 1 && current()->space != Space::html && !isMathTextIntegrationPoint(current()) &&
           !isHtmlIntegrationPoint(current()))
      pop();
  }

  // An end tag inside foreign content that belongs to an HTML element further up.
  bool reprocessInMode(HtmlToken& token) {
    switch (mode()) {
      case Mode::beforeBody: return beforeBody(token);
      case Mode::inBody: return inBody(token);
      case Mode::inTable: return inTable(token);
      case Mode::inTableBody: return inTableBody(token);
      case Mode::inRow: return inRow(token);
      case Mode::inCell: return inCell(token);
      case Mode::inCaption: return inCaption(token);
      case Mode::inColumnGroup: return inColumnGroup(token);
      case Mode::inSelect: return inSelect(token);
      case Mode::inSelectInTable: return inSelectInTable(token);
    }
    return false;
  }

  // Before the body: the head's elements go to the head; anything else opens the body.
  bool beforeBody(HtmlToken& token) {
    switch (token.type) {
      case Type::comment:
        insertComment(token.data, current());
        return false;
      case Type::text: {
        // Blank text before the body is dropped; "  Hi" opens the body and comes back as "Hi".
        const size_t content = token.data.find_first_not_of(" \t\n\f\r");
        if (content == std::string::npos) return false;
        token.data.erase(0, content);
        openBody({});
        return true;
      }
      case Type::startTag:
        if (token.name == "html") return false;
        if (token.name == "head") {
          if (!head_) {
            head_ = newElement("head", Space::html, std::move(token.attributes));
            append(html_, head_);
            push(head_);
          }
          return false;
        }
        if (token.name == "noscript") {
          ensureHead();
          rawText(token, HtmlTokenizer::Content::rawtext, head_);
          return false;
        }
        ensureHead();
        // After "</head>" the stack holds html alone, so late head elements still go to head_
        // rather than directly under html.
        if (headElement(token, open_.size() > 1 ? current() : head_)) return false;
        if (token.name == "body") {
          openBody(std::move(token.attributes));
          return false;
        }
        if (token.name == "frameset" || token.name == "frame") return false;
        openBody({});
        return true;
      case Type::endTag:
        if (token.name == "head") {
          if (isHtml(current(), "head")) pop();
          return false;
        }
        if (token.name == "template") return endTemplate();
        if (oneOf(token.name, {"body", "html", "br"})) {
          openBody({});
          // "</br>" is asked for again because the body turns it into a br; "</body>" and
          // "</html>" have done their work by opening the body.
          return token.name == "br";
        }
        return false;
      default:
        return false;
    }
  }

  bool endTemplate() {
    // An end tag without an open template must not touch the formatting list, whose markers then
    // belong to other elements.
    if (!anyOpen({"template"})) return false;
    generateImpliedEndTags();
    popUntil("template");
    clearFormattingToMarker();
    return false;
  }

  bool inBody(HtmlToken& token) {
    switch (token.type) {
      case Type::text:
        reconstructFormatting();
        insertText(token.data);
        return false;
      case Type::comment:
        insertComment(token.data);
        return false;
      case Type::startTag:
        return inBodyStart(token);
      case Type::endTag:
        return inBodyEnd(token);
      default:
        return false;
    }
  }

  bool inBodyStart(HtmlToken& token) {
    const std::string name = token.name;
    // Misplaced structural tags are dropped, but not what stands between them: "<div><td>x" leaves
    // "x" in the div. A second body tag adds no attributes.
    if (oneOf(name, {"html", "body", "head", "frameset", "frame", "caption", "col", "colgroup", "tbody", "td", "tfoot",
                     "th", "thead", "tr"}))
      return false;
    if (headElement(token, nullptr)) return false;
    if (oneOf(name, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                     "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
                     "search", "section", "summary", "ul"})) {
      closeP();
      insertElement(token);
      return false;
    }
    if (oneOf(name, {"h1", "h2", "h3", "h4", "h5", "h6"})) {
      closeP();
      // A heading does not nest directly in another: "<h1>a<h2>b" gives two siblings.
      if (isHtmlOneOf(current(), {"h1", "h2", "h3", "h4", "h5", "h6"})) pop();
      insertElement(token);
      return false;
    }
    if (name == "pre" || name == "listing") {
      closeP();
      insertElement(token);
      skipNewline_ = true;
      return false;
    }
    if (name == "form") {
      // One form at a time: until its end tag, later form tags are ignored.
      const bool inTemplate = anyOpen({"template"});
      if (form_ && !inTemplate) return false;
      closeP();
      HtmlNode* node = insertElement(token);
      if (!inTemplate) form_ = node;
      return false;
    }
    if (name == "li" || name == "dd" || name == "dt") {
      // Closes an earlier item left open, so "<li>1<li>2" gives siblings. A special element other
      // than address, div and p stops the climb: in "<li><ul><li>" the ul keeps the outer item
      // open.
      for (size_t i = open_.size(); i-- > 1;) {
        const HtmlNode* n = open_[i];
        const bool same = name == "li" ? isHtml(n, "li") : isHtmlOneOf(n, {"dd", "dt"});
        if (same) {
          generateImpliedEndTags(n->name);
          popUntilNode(n);
          break;
        }
        if (isSpecial(n) && !isHtmlOneOf(n, {"address", "div", "p"})) break;
      }
      closeP();
      insertElement(token);
      return false;
    }
    if (name == "plaintext") {
      closeP();
      insertElement(token);
      tokenizer_.setContent(HtmlTokenizer::Content::plaintext, name);
      return false;
    }
    if (name == "button") {
      if (inScope({"button"})) {
        generateImpliedEndTags();
        popUntil("button");
      }
      reconstructFormatting();
      insertElement(token);
      return false;
    }
    if (name == "a") {
      // Links do not nest. adoptionAgency() closes the earlier a, but can leave its entry and its
      // place on the stack behind, for example when a table makes it out of scope; both are then
      // removed by node.
      for (size_t i = formatting_.size(); i-- > 0;) {
        HtmlNode* f = formatting_[i];
        if (!f) break;
        if (isHtml(f, "a")) {
          adoptionAgency("a");
          const ptrdiff_t at = formattingIndex(f);
          if (at >= 0) formatting_.erase(formatting_.begin() + at);
          const ptrdiff_t open = stackIndex(f);
          if (open >= 0) {
            eraseOpen(size_t(open));
          }
          break;
        }
      }
      reconstructFormatting();
      // An element that the depth limit kept off the stack must not be listed, or the next text
      // would try to open a copy of it.
      if (HtmlNode* node = insertElement(token); pushed(node)) pushFormatting(node);
      return false;
    }
    if (isFormatting(name)) {
      reconstructFormatting();
      if (name == "nobr" && inScope({"nobr"})) {
        adoptionAgency("nobr");
        reconstructFormatting();
      }
      if (HtmlNode* node = insertElement(token); pushed(node)) pushFormatting(node);
      return false;
    }
    if (oneOf(name, {"applet", "marquee", "object"})) {
      reconstructFormatting();
      if (pushed(insertElement(token))) pushMarker();
      return false;
    }
    if (name == "table") {
      // In quirks mode a table may stand inside an open p; otherwise the p ends first.
      if (!quirks_) closeP();
      insertElement(token);
      return false;
    }
    if (oneOf(name, {"area", "br", "embed", "img", "keygen", "wbr", "input", "image"})) {
      reconstructFormatting();
      if (name == "image") token.name = "img";
      insertVoid(token);
      return false;
    }
    if (oneOf(name, {"param", "source", "track"})) {
      insertVoid(token);
      return false;
    }
    if (name == "hr") {
      closeP();
      insertVoid(token);
      return false;
    }
    if (name == "textarea") {
      rawText(token, HtmlTokenizer::Content::rcdata);
      return false;
    }
    if (name == "xmp") {
      closeP();
      reconstructFormatting();
      rawText(token, HtmlTokenizer::Content::rawtext);
      return false;
    }
    if (oneOf(name, {"iframe", "noembed", "noscript"})) {
      rawText(token, HtmlTokenizer::Content::rawtext);
      return false;
    }
    if (name == "select") {
      reconstructFormatting();
      insertElement(token);
      return false;
    }
    if (name == "optgroup" || name == "option") {
      if (isHtml(current(), "option")) pop();
      reconstructFormatting();
      insertElement(token);
      return false;
    }
    if (name == "rb" || name == "rtc") {
      if (inScope({"ruby"})) generateImpliedEndTags();
      insertElement(token);
      return false;
    }
    if (name == "rp" || name == "rt") {
      // An rp or rt ends the one before it but stays inside an open rtc; rb and rtc close that
      // too.
      if (inScope({"ruby"})) generateImpliedEndTags("rtc");
      insertElement(token);
      return false;
    }
    if (name == "math" || name == "svg") {
      reconstructFormatting();
      const bool selfClosing = token.selfClosing;
      HtmlNode* node = insertElement(token, name == "math" ? Space::math : Space::svg);
      if (selfClosing && pushed(node)) pop();
      return false;
    }
    reconstructFormatting();
    insertElement(token);
    return false;
  }

  bool inBodyEnd(HtmlToken& token) {
    const std::string& name = token.name;
    if (name == "body" || name == "html") return false;  // later content still goes to the body
    if (name == "template") return endTemplate();
    if (oneOf(name, {"address", "article", "aside", "blockquote", "button", "center", "details", "dialog", "dir", "div",
                     "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "listing", "main", "menu",
                     "nav", "ol", "pre", "search", "section", "summary", "ul"})) {
      // Without this a stray end tag could close an element beyond a scope boundary such as a
      // cell, because popUntil() does not stop at boundaries.
      if (!inScope({name})) return false;
      generateImpliedEndTags();
      popUntil(name);
      return false;
    }
    if (name == "form") {
      if (anyOpen({"template"})) {
        if (!inScope({"form"})) return false;
        generateImpliedEndTags();
        popUntil("form");
        return false;
      }
      // The form closes alone; what is open inside it stays open.
      HtmlNode* node = form_;
      form_ = nullptr;
      if (!node || !nodeInScope(node)) return false;
      generateImpliedEndTags();
      // Takes the form out of the middle of the stack; its open descendants keep their order, and
      // the tree is not changed.
      eraseOpen(size_t(stackIndex(node)));
      return false;
    }
    if (name == "p") {
      if (!inScope({"p"}, Scope::button)) {
        // A stray "</p>" gives an empty p: it is opened here and closed just below.
        HtmlToken p;
        p.type = Type::startTag;
        p.name = "p";
        insertElement(p);
      }
      generateImpliedEndTags("p");
      popUntil("p");
      return false;
    }
    if (name == "li") {
      if (!inScope({"li"}, Scope::listItem)) return false;
      generateImpliedEndTags("li");
      popUntil("li");
      return false;
    }
    if (name == "dd" || name == "dt") {
      if (!inScope({name})) return false;
      generateImpliedEndTags(name);
      popUntil(name);
      return false;
    }
    if (oneOf(name, {"h1", "h2", "h3", "h4", "h5", "h6"})) {
      // Any heading end tag closes any open heading in scope, so "<h1>x</h2>" ends the h1.
      if (!inScope({"h1", "h2", "h3", "h4", "h5", "h6"})) return false;
      generateImpliedEndTags();
      popUntilOneOf({"h1", "h2", "h3", "h4", "h5", "h6"});
      return false;
    }
    if (isFormatting(name)) {
      if (adoptionAgency(name)) return false;
      anyOtherEnd(name);
      return false;
    }
    if (oneOf(name, {"applet", "marquee", "object"})) {
      if (!inScope({name})) return false;
      generateImpliedEndTags();
      popUntil(name);
      clearFormattingToMarker();
      return false;
    }
    if (name == "br") {
      token.type = Type::startTag;
      token.attributes.clear();
      reconstructFormatting();
      insertVoid(token);
      return false;
    }
    anyOtherEnd(name);
    return false;
  }

  // An end tag closes the nearest open element of its name and all inside it, unless an
  // element that ends such searches comes first.
  void anyOtherEnd(const std::string& name) {
    for (size_t i = open_.size(); i-- > 1;) {
      HtmlNode* n = open_[i];
      if (isHtml(n, name)) {
        generateImpliedEndTags(name);
        popUntilNode(n);
        return;
      }
      if (isSpecial(n)) return;
    }
  }

  bool inTable(HtmlToken& token) {
    const std::string& name = token.name;
    if (token.type == Type::text) {
      // Text that a table cannot hold moves in front of it: "<table>x<tr>" puts "x" before the
      // table. White space between the tags stays inside.
      if (isHtmlOneOf(current(), {"table", "tbody", "tfoot", "thead", "tr"}) && !isWhitespace(token.data)) {
        fosterParenting_ = true;
        inBody(token);
        fosterParenting_ = false;
        return false;
      }
      if (isHtmlOneOf(current(), {"table", "tbody", "tfoot", "thead", "tr"})) {
        insertText(token.data);
        return false;
      }
      return inBody(token);
    }
    if (token.type == Type::comment) {
      insertComment(token.data);
      return false;
    }
    if (token.type == Type::startTag) {
      if (name == "caption") {
        // Closes anything left open inside the table, so the new part becomes a direct child of
        // the table.
        clearBackTo({"table", "template", "html"});
        pushMarker();
        insertElement(token);
        return false;
      }
      if (name == "colgroup") {
        clearBackTo({"table", "template", "html"});
        insertElement(token);
        return false;
      }
      if (name == "col") {
        clearBackTo({"table", "template", "html"});
        HtmlToken group;
        group.type = Type::startTag;
        group.name = "colgroup";
        // Asks for the col again only once the group is open; otherwise the mode would be the same
        // and the token would return here.
        return pushed(insertElement(group));
      }
      if (oneOf(name, {"tbody", "tfoot", "thead"})) {
        clearBackTo({"table", "template", "html"});
        insertElement(token);
        return false;
      }
      if (oneOf(name, {"td", "th", "tr"})) {
        clearBackTo({"table", "template", "html"});
        // Missing levels are filled in one per round: for "<table><td>" this adds a tbody,
        // inTableBody() adds a tr, and inRow() inserts the td.
        HtmlToken body;
        body.type = Type::startTag;
        body.name = "tbody";
        return pushed(insertElement(body));
      }
      if (name == "table") {
        if (!inScope({"table"}, Scope::table)) return false;
        // A table tag directly inside a table ends the outer one, and the tag then starts a new
        // table after it.
        popUntil("table");
        return true;
      }
      if (oneOf(name, {"style", "script", "template"})) {
        headElement(token, nullptr);
        return false;
      }
      if (name == "input") {
        std::string type;
        for (const auto& a : token.attributes)
          if (a.first == "type")
            for (char c : a.second) type += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        // A hidden input shows nothing and may stay in the table; the others fall through and are
        // placed before it.
        if (type == "hidden") {
          insertVoid(token);
          return false;
        }
      }
      if (name == "form") {
        if (form_ || anyOpen({"template"})) return false;
        HtmlNode* node = insertElement(token);
        // The form stays empty, but form_ remembers it, which blocks further form tags until the
        // end tag.
        if (pushed(node)) pop();
        form_ = node;
        return false;
      }
    }
    if (token.type == Type::endTag) {
      if (name == "table") {
        if (inScope({"table"}, Scope::table)) popUntil("table");
        return false;
      }
      if (oneOf(name, {"body", "caption", "col", "colgroup", "html", "tbody", "td", "tfoot", "th", "thead", "tr"}))
        return false;
      if (name == "template") return endTemplate();
    }
    // What is left goes by the body's rules, with placeFor() sending nodes that would land
    // directly in a table part to the front of the table. The flag is cleared right after, as
    // later content may belong in the table again.
    fosterParenting_ = true;
    const bool again = inBody(token);
    fosterParenting_ = false;
    return again;
  }

  bool inTableBody(HtmlToken& token) {
    const std::string& name = token.name;
    if (token.type == Type::startTag) {
      if (name == "tr") {
        clearBackTo({"tbody", "tfoot", "thead", "template", "html"});
        insertElement(token);
        return false;
      }
      if (name == "th" || name == "td") {
        clearBackTo({"tbody", "tfoot", "thead", "template", "html"});
        HtmlToken row;
        row.type = Type::startTag;
        row.name = "tr";
        return pushed(insertElement(row));
      }
      if (oneOf(name, {"caption", "col", "colgroup", "tbody", "tfoot", "thead"})) return closeTableBody();
    }
    if (token.type == Type::endTag) {
      if (oneOf(name, {"tbody", "tfoot", "thead"})) {
        if (!inScope({name}, Scope::table)) return false;
        clearBackTo({"tbody", "tfoot", "thead", "template", "html"});
        pop();
        return false;
      }
      if (name == "table") return closeTableBody();
      if (oneOf(name, {"body", "caption", "col", "colgroup", "html", "td", "th", "tr"})) return false;
    }
    return inTable(token);
  }

  bool closeTableBody() { return closeTablePart({"tbody", "thead", "tfoot"}, {"tbody", "tfoot", "thead", "template", "html"}); }

  // Closes the open row or table body, when there is one, and asks for the token again.
  bool closeTablePart(std::initializer_list<std::string_view> parts, std::initializer_list<std::string_view> context) {
    if (!inScope(parts, Scope::table)) return false;
    clearBackTo(context);
    // clearBackTo() has made the part itself current, so this pop closes exactly it.
    pop();
    return true;
  }

  bool inRow(HtmlToken& token) {
    const std::string& name = token.name;
    if (token.type == Type::startTag) {
      if (name == "th" || name == "td") {
        clearBackTo({"tr", "template", "html"});
        // The marker keeps formatting from outside the cell out of it; closing the cell clears the
        // list back to that marker.
        if (pushed(insertElement(token))) pushMarker();
        return false;
      }
      if (oneOf(name, {"caption", "col", "colgroup", "tbody", "tfoot", "thead", "tr"})) return closeRow();
    }
    if (token.type == Type::endTag) {
      if (name == "tr") {
        // This uses up the end tag, so the result is not passed on; "</table>" below needs another
        // round.
        closeRow();
        return false;
      }
      if (name == "table") return closeRow();
      if (oneOf(name, {"tbody", "tfoot", "thead"})) {
        if (!inScope({name}, Scope::table)) return false;
        return closeRow();
      }
      if (oneOf(name, {"body", "caption", "col", "colgroup", "html", "td", "th"})) return false;
    }
    return inTable(token);
  }

  bool closeRow() { return closeTablePart({"tr"}, {"tr", "template", "html"}); }

  bool inCell(HtmlToken& token) {
    const std::string& name = token.name;
    if (token.type == Type::endTag) {
      if (name == "td" || name == "th") {
        // The name has to match: "</th>" does not close a td.
        if (!inScope({name}, Scope::table)) return false;
        generateImpliedEndTags();
        popUntil(name);
        clearFormattingToMarker();
        return false;
      }
      if (oneOf(name, {"body", "caption", "col", "colgroup", "html"})) return false;
      if (oneOf(name, {"table", "tbody", "tfoot", "thead", "tr"})) {
        if (!inScope({name}, Scope::table)) return false;
        closeCell();
        return true;
      }
    }
    if (token.type == Type::startTag &&
        oneOf(name, {"caption", "col", "colgroup", "tbody", "td", "tfoot", "th", "thead", "tr"})) {
      if (!inScope({"td", "th"}, Scope::table)) return false;
      closeCell();
      return true;
    }
    return inBody(token);
  }

  // Unlike the cell's own end tag, a tag that merely implies the end may meet either kind of cell,
  // so both names are searched.
  void closeCell() {
    generateImpliedEndTags();
    popUntilOneOf({"td", "th"});
    clearFormattingToMarker();
  }

  bool inCaption(HtmlToken& token) {
    const std::string& name = token.name;
    const bool closes = (token.type == Type::startTag &&
                         oneOf(name, {"caption", "col", "colgroup", "tbody", "td", "tfoot", "th", "thead", "tr"})) ||
                        (token.type == Type::endTag && name == "table");
    if ((token.type == Type::endTag && name == "caption") || closes) {
      if (!inScope({"caption"}, Scope::table)) return false;
      generateImpliedEndTags();
      popUntil("caption");
      clearFormattingToMarker();
      // Only "</caption>" is used up; the other tags that close the caption are handled again by
      // the table.
      return closes;
    }
    if (token.type == Type::endTag &&
        oneOf(name, {"body", "col", "colgroup", "html", "tbody", "td", "tfoot", "th", "thead", "tr"}))
      return false;
    return inBody(token);
  }

  bool inColumnGroup(HtmlToken& token) {
    if (token.type == Type::text) {
      // Leading white space stays in the group; the rest leaves it.
      const size_t content = std::min(token.data.find_first_not_of(" \t\n\f\r"), token.data.size());
      // For "  x" the two spaces go in and "x" is left in the token, to be tried again after the
      // group is closed.
      insertText(std::string_view(token.data).substr(0, content));
      token.data.erase(0, content);
      if (token.data.empty()) return false;
    }
    if (token.type == Type::comment) {
      insertComment(token.data);
      return false;
    }
    if (token.type == Type::startTag && token.name == "col") {
      insertVoid(token);
      return false;
    }
    if (token.type == Type::startTag && token.name == "template") {
      headElement(token, nullptr);
      return false;
    }
    if (token.type == Type::endTag && token.name == "template") return endTemplate();
    if (token.type == Type::endTag && token.name == "col") return false;
    if (!isHtml(current(), "colgroup")) return false;
    // A token without a rule above ends the group and goes back to the table, except for the
    // group's own end tag.
    pop();
    return !(token.type == Type::endTag && token.name == "colgroup");
  }

  bool inSelect(HtmlToken& token) {
    const std::string& name = token.name;
    // Text is kept as it stands, while a start tag not named below is dropped: "<select><b>x"
    // leaves just "x".
    if (insertedAsIs(token)) return false;
    switch (token.type) {
      case Type::startTag:
        if (name == "option") {
          if (isHtml(current(), "option")) pop();
          insertElement(token);
        } else if (name == "optgroup") {
          if (isHtml(current(), "option")) pop();
          if (isHtml(current(), "optgroup")) pop();
          insertElement(token);
        } else if (name == "hr") {
          if (isHtml(current(), "option")) pop();
          if (isHtml(current(), "optgroup")) pop();
          insertVoid(token);
        } else if (name == "select") {
          if (inScope({"select"}, Scope::select)) popUntil("select");
        } else if (oneOf(name, {"input", "keygen", "textarea"})) {
          if (!inScope({"select"}, Scope::select)) return false;
          // These controls end the select and are then handled by the mode around it.
          popUntil("select");
          return true;
        } else if (name == "script" || name == "template") {
          headElement(token, nullptr);
        }
        return false;
      case Type::endTag:
        if (name == "optgroup") {
          // An option still open inside the group is closed first. The size test comes before the
          // look at the element under the top.
          if (isHtml(current(), "option") && open_.size() > 2 && isHtml(open_[open_.size() - 2], "optgroup")) pop();
          if (isHtml(current(), "optgroup")) pop();
        } else if (name == "option") {
          if (isHtml(current(), "option")) pop();
        } else if (name == "select") {
          if (inScope({"select"}, Scope::select)) popUntil("select");
        } else if (name == "template") {
          return endTemplate();
        }
        return false;
      default:
        return false;
    }
  }

  bool inSelectInTable(HtmlToken& token) {
    if (oneOf(token.name, {"caption", "table", "tbody", "tfoot", "thead", "tr", "td", "th"})) {
      if (token.type == Type::startTag) {
        // A start tag of a table part ends the select at once; an end tag does so only if its
        // element is open in table scope, otherwise it is ignored.
        popUntil("select");
        return true;
      }
      if (token.type == Type::endTag) {
        if (!inScope({token.name}, Scope::table)) return false;
        popUntil("select");
        return true;
      }
    }
    return inSelect(token);
  }

  // Misnested formatting is reopened for each new run of text; this many at most.
  static constexpr size_t kMaxFormatting = 32;

  HtmlDocument& doc_;
  HtmlTokenizer tokenizer_;
  // Innermost last, with html at index 0; push() adds nothing beyond kMaxOpenElements.
  std::vector<HtmlNode*> open_;
  std::vector<Mode> modes_;  // the insertion mode each open element puts the parser in
  std::unordered_map<std::string, int> openCount_;  // open HTML elements by name
  // In opening order; null entries are the markers set by cells, captions, templates and elements
  // such as object.
  std::vector<HtmlNode*> formatting_;
  HtmlNode* html_ = nullptr;
  HtmlNode* head_ = nullptr;
  HtmlNode* body_ = nullptr;
  HtmlNode* form_ = nullptr;  // the form that later form tags do not reopen
  // Elements and comments made so far, copies included; text nodes are not counted.
  int elements_ = 0;
  bool quirks_ = true;  // no doctype: quirks mode, as in browsers
  bool seenContent_ = false;
  // Read by placeFor(); off except while inTable() or adoptionAgency() places content that a table
  // cannot hold.
  bool fosterParenting_ = false;
  bool skipNewline_ = false;
};

HtmlDocument::HtmlDocument() {
  document_ = &nodes_.emplace_back();
  document_->type = HtmlNode::Type::document;
}

// document_ and the links between nodes are plain pointers, so a move has to hand over the nodes
// without relocating them.
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

namespace {

// Valid UTF-8 with "\r\n" and lone "\r" as "\n", which is what the tokenizer reads.
QByteArray normalized(QByteArrayView bytes) {
  QByteArray out = bytes.isValidUtf8() ? bytes.toByteArray() : QString::fromUtf8(bytes).toUtf8();
  if (out.contains('\r')) {
    // The pair goes first, or "\r\n" would become two newlines: "a\r\nb\rc" gives "a\nb\nc".
    out.replace("\r\n", "\n");
    out.replace('\r', '\n');
  }
  return out;
}

}  // namespace

HtmlDocument HtmlDocument::parseBytes(QByteArrayView utf8) {
  HtmlDocument doc;
  // Named, so that the bytes live until run() returns: the builder receives only a view of them.
  const QByteArray input = normalized(utf8);
  HtmlTreeBuilder(doc, std::string_view(input.constData(), size_t(input.size()))).run();
  return doc;
}

// Text gets the size cap and the depth bound here; parseBytes() called directly applies neither
// and rests on the builder's own limits.
HtmlDocument::HtmlDocument(const QString& html) : HtmlDocument(parseBytes(parserInput(html))) {}

QByteArray HtmlDocument::parserInput(const QString& html) {
  QByteArray utf8 = html.toUtf8();
  if (utf8.size() > kMaxInputBytes) {
    // When the byte at the cut continues a character, the cut moves back to the lead byte and that
    // character is left out whole.
    qsizetype cut = kMaxInputBytes;
    while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    utf8.truncate(cut);
  }
  return HtmlDepthGuard::bound(utf8);
}

const HtmlNode* HtmlDocument::root() const {
  for (const HtmlNode* child : document_->children)
    if (child->type == HtmlNode::Type::element) return child;
  return nullptr;
}

const HtmlNode* HtmlDocument::body() const {
  const HtmlNode* html = root();
  if (!html) return nullptr;
  for (const HtmlNode* child : html->children)
    if (child->isElement("body")) return child;
  return nullptr;
}

}  // namespace vosk
