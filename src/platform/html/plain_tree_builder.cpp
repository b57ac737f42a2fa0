// SPDX-License-Identifier: MIT
// The plain-markup parser's tree builder: the insertion modes a plain page
// goes through, the stack of open elements, and the nodes in gumbo's form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/plain_parser_impl.h"

namespace docseek::html::plain {
namespace {

// What an HTML start tag does in the body, as gumbo 0.10.1 groups the tags.
enum class StartKind : std::uint8_t {
  // Every tag that none of the lists in kStartKinds names keeps this kind, custom and unknown tags
  // included, so StartTagInBody simply pushes it.
  kOrdinary,     // inserted, nothing else
  kUnsupported,  // a repair, foreign content, a mode we leave to gumbo
  kHeadVoid,     // base, basefont, bgsound, menuitem, link, meta
  kHeadRaw,      // noframes, style: raw text
  kScript,
  kTitle,    // RCDATA
  kClosesP,  // address, article, ... ul: closes an open p first
  kHeading,
  kPre,  // pre, listing: closes p, drops a newline right after
  kForm,
  kLi,
  // A dd start tag closes an open dt, and a dt start tag closes an open dd (see CloseListItem).
  kDdDt,
  kButton,
  kA,
  kFormatting,  // b, big, code, em, font, i, s, small, strike, strong, tt, u
  kTable,
  kVoid,  // area, br, embed, img, keygen, wbr, input, param, source, track
  kHr,
  kTextarea,
  kXmp,
  kRawText,       // iframe, noembed
  kNoscript,      // ordinary in the body, its own mode in the head
  kTableSection,  // tbody, thead, tfoot
  kRow,
  kCell,
  kSelect,
  // StartTagInBody pops an open option before pushing either of these. In select mode,
  // StartTagInSelect handles them instead.
  kOption,  // option, optgroup
};

// There is one slot for each GumboTag value up to and including GUMBO_TAG_LAST, so a token's tag
// can index kStartKinds directly without a range check.
constexpr std::size_t kTagCount = GUMBO_TAG_LAST + 1;

// The table is filled at compile time by a lambda that is called at once. Each tag is assigned in
// only one group below. A tag listed twice would keep the kind from its later group.
constexpr std::array<StartKind, kTagCount> kStartKinds = [] {
  std::array<StartKind, kTagCount> k{};
  using S = StartKind;
  // Every tag starts as kOrdinary. The groups below override only the tags they list.
  for (auto& v : k) v = S::kOrdinary;
  // These tags need repairs, foreign content or insertion modes that this builder does not model.
  // StartTagInBody reaches its default case for them and hands the page to gumbo.
  for (GumboTag t :
       {GUMBO_TAG_HTML,     GUMBO_TAG_BODY,      GUMBO_TAG_FRAMESET, GUMBO_TAG_TEMPLATE,
        GUMBO_TAG_HEAD,     GUMBO_TAG_PLAINTEXT, GUMBO_TAG_NOBR,     GUMBO_TAG_APPLET,
        GUMBO_TAG_MARQUEE,  GUMBO_TAG_OBJECT,    GUMBO_TAG_IMAGE,    GUMBO_TAG_ISINDEX,
        GUMBO_TAG_RB,       GUMBO_TAG_RP,        GUMBO_TAG_RT,       GUMBO_TAG_RTC,
        GUMBO_TAG_MATH,     GUMBO_TAG_SVG,       GUMBO_TAG_CAPTION,  GUMBO_TAG_COL,
        GUMBO_TAG_COLGROUP, GUMBO_TAG_FRAME})
    k[t] = S::kUnsupported;
  // These are inserted through HeadContent without being pushed. That happens in the head, in the
  // body, and when they come back into the head after it has closed.
  for (GumboTag t : {GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_MENUITEM,
                     GUMBO_TAG_LINK, GUMBO_TAG_META})
    k[t] = S::kHeadVoid;
  // Both are pushed and read as raw text, with their normalized tag name as the end tag to look
  // for.
  k[GUMBO_TAG_NOFRAMES] = k[GUMBO_TAG_STYLE] = S::kHeadRaw;
  k[GUMBO_TAG_SCRIPT] = S::kScript;
  k[GUMBO_TAG_TITLE] = S::kTitle;
  // In the body, StartTagInBody first closes a p in button scope. For example, "<p>a<div>b" makes
  // the p and the div siblings rather than nesting the div.
  for (GumboTag t :
       {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
        GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
        GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
        GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,     GUMBO_TAG_MENU,
        GUMBO_TAG_MAIN,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,         GUMBO_TAG_P,
        GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,  GUMBO_TAG_UL})
    k[t] = S::kClosesP;
  // Headings also close an open p. A heading that opens while the current node is already a
  // heading goes to gumbo.
  for (GumboTag t :
       {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6})
    k[t] = S::kHeading;
  // Both set skip_newline_, so AddText drops one newline that comes directly after the start tag.
  k[GUMBO_TAG_PRE] = k[GUMBO_TAG_LISTING] = S::kPre;
  k[GUMBO_TAG_FORM] = S::kForm;
  k[GUMBO_TAG_LI] = S::kLi;
  k[GUMBO_TAG_DD] = k[GUMBO_TAG_DT] = S::kDdDt;
  k[GUMBO_TAG_BUTTON] = S::kButton;
  k[GUMBO_TAG_A] = S::kA;
  // These are pushed with the formatting flag set. CountFormatting limits how many of one tag may
  // be open before the page goes to gumbo.
  for (GumboTag t : {GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
                     GUMBO_TAG_I, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG,
                     GUMBO_TAG_TT, GUMBO_TAG_U})
    k[t] = S::kFormatting;
  k[GUMBO_TAG_TABLE] = S::kTable;
  // These are inserted without a stack entry, so the content that follows goes to the same parent.
  for (GumboTag t :
       {GUMBO_TAG_AREA, GUMBO_TAG_BR, GUMBO_TAG_EMBED, GUMBO_TAG_IMG, GUMBO_TAG_KEYGEN,
        GUMBO_TAG_WBR, GUMBO_TAG_INPUT, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK})
    k[t] = S::kVoid;
  k[GUMBO_TAG_HR] = S::kHr;
  k[GUMBO_TAG_TEXTAREA] = S::kTextarea;
  k[GUMBO_TAG_XMP] = S::kXmp;
  k[GUMBO_TAG_IFRAME] = k[GUMBO_TAG_NOEMBED] = S::kRawText;
  k[GUMBO_TAG_NOSCRIPT] = S::kNoscript;
  // The three section tags share one kind because the table modes treat them alike: each closes or
  // opens a section.
  k[GUMBO_TAG_TBODY] = k[GUMBO_TAG_THEAD] = k[GUMBO_TAG_TFOOT] = S::kTableSection;
  k[GUMBO_TAG_TR] = S::kRow;
  k[GUMBO_TAG_TD] = k[GUMBO_TAG_TH] = S::kCell;
  k[GUMBO_TAG_SELECT] = S::kSelect;
  k[GUMBO_TAG_OPTION] = k[GUMBO_TAG_OPTGROUP] = S::kOption;
  return k;
}();

// End tags that close their element through "generate implied end tags".
constexpr TagSet kBlockEnds = {
    GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,    GUMBO_TAG_BLOCKQUOTE,
    GUMBO_TAG_BUTTON,  GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,
    GUMBO_TAG_DIV,     GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION,
    GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,
    GUMBO_TAG_LISTING, GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,     GUMBO_TAG_NAV,
    GUMBO_TAG_OL,      GUMBO_TAG_PRE,     GUMBO_TAG_SECTION,  GUMBO_TAG_SUMMARY,
    GUMBO_TAG_UL};
// GenerateImpliedEndTags pops the current node for as long as its tag is in this set.
constexpr TagSet kImpliedEnds = {GUMBO_TAG_DD,       GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTION,
                                 GUMBO_TAG_OPTGROUP, GUMBO_TAG_P,  GUMBO_TAG_RP, GUMBO_TAG_RB,
                                 GUMBO_TAG_RT,       GUMBO_TAG_RTC};
// These are the default scope's boundaries. InScope stops its downward walk at the first one of
// them it meets.
constexpr TagSet kScopeBounds = {GUMBO_TAG_APPLET,  GUMBO_TAG_CAPTION, GUMBO_TAG_HTML,
                                 GUMBO_TAG_TABLE,   GUMBO_TAG_TD,      GUMBO_TAG_TH,
                                 GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,  GUMBO_TAG_TEMPLATE};
// List item scope is the default bounds plus ol and ul. This keeps an </li> inside a nested list
// from reaching an li in the outer list.
constexpr TagSet kListScopeBounds(kScopeBounds, {GUMBO_TAG_OL, GUMBO_TAG_UL});
// Button scope adds button. A p is looked up in this scope, so a p outside an open button is not
// closed from inside the button.
constexpr TagSet kButtonScopeBounds(kScopeBounds, {GUMBO_TAG_BUTTON});
// Table scope stops only at html, table and template. The table modes use it for cells, rows,
// sections and the table itself.
constexpr TagSet kTableScopeBounds = {GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE};
// CloseListItem's walk ends at any of these elements, except address, div and p.
constexpr TagSet kSpecial = {
    GUMBO_TAG_ADDRESS,    GUMBO_TAG_APPLET,     GUMBO_TAG_AREA,     GUMBO_TAG_ARTICLE,
    GUMBO_TAG_ASIDE,      GUMBO_TAG_BASE,       GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,       GUMBO_TAG_BR,       GUMBO_TAG_BUTTON,
    GUMBO_TAG_CAPTION,    GUMBO_TAG_CENTER,     GUMBO_TAG_COL,      GUMBO_TAG_COLGROUP,
    GUMBO_TAG_MENUITEM,   GUMBO_TAG_DD,         GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,
    GUMBO_TAG_DIV,        GUMBO_TAG_DL,         GUMBO_TAG_DT,       GUMBO_TAG_EMBED,
    GUMBO_TAG_FIELDSET,   GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,   GUMBO_TAG_FOOTER,
    GUMBO_TAG_FORM,       GUMBO_TAG_FRAME,      GUMBO_TAG_FRAMESET, GUMBO_TAG_H1,
    GUMBO_TAG_H2,         GUMBO_TAG_H3,         GUMBO_TAG_H4,       GUMBO_TAG_H5,
    GUMBO_TAG_H6,         GUMBO_TAG_HEAD,       GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,
    GUMBO_TAG_HR,         GUMBO_TAG_HTML,       GUMBO_TAG_IFRAME,   GUMBO_TAG_IMG,
    GUMBO_TAG_INPUT,      GUMBO_TAG_ISINDEX,    GUMBO_TAG_LI,       GUMBO_TAG_LINK,
    GUMBO_TAG_LISTING,    GUMBO_TAG_MARQUEE,    GUMBO_TAG_MENU,     GUMBO_TAG_META,
    GUMBO_TAG_NAV,        GUMBO_TAG_NOEMBED,    GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT,
    GUMBO_TAG_OBJECT,     GUMBO_TAG_OL,         GUMBO_TAG_P,        GUMBO_TAG_PARAM,
    GUMBO_TAG_PLAINTEXT,  GUMBO_TAG_PRE,        GUMBO_TAG_SCRIPT,   GUMBO_TAG_SECTION,
    GUMBO_TAG_SELECT,     GUMBO_TAG_STYLE,      GUMBO_TAG_SUMMARY,  GUMBO_TAG_TABLE,
    GUMBO_TAG_TBODY,      GUMBO_TAG_TD,         GUMBO_TAG_TEMPLATE, GUMBO_TAG_TEXTAREA,
    GUMBO_TAG_TFOOT,      GUMBO_TAG_TH,         GUMBO_TAG_THEAD,    GUMBO_TAG_TITLE,
    GUMBO_TAG_TR,         GUMBO_TAG_UL,         GUMBO_TAG_WBR,      GUMBO_TAG_XMP};

}  // namespace

// Creates the document node, feeds the input to Step until pos_ reaches its end, then lets Finish
// imply whatever is missing and build the child vectors. The result is a GumboOutput that points
// into nodes from Alloc.
GumboOutput* PlainParser::Run() {
  // The document is created first, so it is the first entry in containers_, and Finish gives it a
  // children vector like any element.
  doc_ = NewNode(GUMBO_NODE_DOCUMENT);
  GumboDocument& d = doc_->g.v.document;
  // No doctype is recorded here, and all three strings point to the same empty literal.
  d.has_doctype = false;
  d.name = d.public_identifier = d.system_identifier = "";
  // The page starts in no-quirks mode. AnythingElse switches to quirks when it leaves the initial
  // mode, and that choice decides whether a table start tag closes an open p.
  d.doc_type_quirks_mode = GUMBO_DOCTYPE_NO_QUIRKS;
  while (pos_ < s_.size()) Step();
  // Finish has to run after the loop, because the child vectors can only be built once no more
  // nodes will be appended.
  Finish();
  // The output record comes from the same Alloc as the nodes.
  auto* out = static_cast<GumboOutput*>(Alloc(sizeof(GumboOutput)));
  out->document = &doc_->g;
  out->root = html_ ? &html_->g : nullptr;
  // No parse errors are collected, so the errors vector is always the empty one.
  out->errors = kGumboEmptyVector;
  return out;
}

// Makes a NUL-terminated copy in memory from Alloc, as gumbo's text fields expect.
const char* PlainParser::CopyString(std::string_view v) {
  auto* p = static_cast<char*>(Alloc(v.size() + 1));
  if (!v.empty()) std::memcpy(p, v.data(), v.size());  // an empty view may have no data
  // The terminator is written even when the view is empty, so an empty view yields a valid empty C
  // string.
  p[v.size()] = '\0';
  return p;
}

// Builds the node in place, in memory from Alloc, and value-initializes it so that first, last,
// next and count start at zero.
Node* PlainParser::NewNode(GumboNodeType type) {
  auto* n = new (Alloc(sizeof(Node))) Node();
  n->g.type = type;
  n->g.parent = nullptr;
  n->g.index_within_parent = 0;
  n->g.parse_flags = GUMBO_INSERTION_NORMAL;
  // Only elements and the document can have children. They are recorded in creation order, and
  // Finish turns each one's linked children into a GumboVector.
  if (type == GUMBO_NODE_ELEMENT || type == GUMBO_NODE_DOCUMENT) containers_.push_back(n);
  return n;
}

// Children are kept as a singly linked list through first, last and next. Each child's index is
// its position in that list.
void PlainParser::Append(Node* parent, Node* child) {
  child->g.parent = &parent->g;
  // The index is the count before the increment, so the first child gets 0 and the third gets 2.
  // Finish relies on this when it fills slot i.
  child->g.index_within_parent = parent->count++;
  // The first child of a parent has no last sibling to link from, so it becomes first directly.
  if (parent->last) {
    parent->last->next = child;
  } else {
    parent->first = child;
  }
  parent->last = child;
}

// Converts a start tag and its collected attributes into a gumbo element node with an empty
// children vector. The children are filled in later by Finish.
Node* PlainParser::MakeElement(const StartTag& t, std::vector<Attr>& attrs) {
  Node* n = NewNode(GUMBO_NODE_ELEMENT);
  GumboElement& e = n->g.v.element;
  e.children = kGumboEmptyVector;
  e.tag = t.tag;
  e.tag_namespace = GUMBO_NAMESPACE_HTML;
  // original_tag refers to the same bytes as t.source rather than to a copy.
  e.original_tag = {t.source.data(), t.source.size()};
  e.original_end_tag = kGumboEmptyString;
  // No source positions are tracked. Every position field gets the empty position.
  e.start_pos = e.end_pos = kGumboEmptySourcePosition;
  if (attrs.empty()) {
    e.attributes = kGumboEmptyVector;
  } else {
    // A gumbo vector holds void pointers, so each attribute is allocated on its own and stored by
    // address.
    auto** data = static_cast<void**>(Alloc(sizeof(void*) * attrs.size()));
    for (std::size_t i = 0; i < attrs.size(); ++i) {
      auto* a = static_cast<GumboAttribute*>(Alloc(sizeof(GumboAttribute)));
      a->attr_namespace = GUMBO_ATTR_NAMESPACE_NONE;
      a->name = attrs[i].name;
      a->value = attrs[i].value;
      a->original_name = kGumboEmptyString;
      a->original_value = kGumboEmptyString;
      a->name_start = a->name_end = a->value_start = a->value_end = kGumboEmptySourcePosition;
      data[i] = a;
    }
    // Length and capacity are both the attribute count, since the array is never grown.
    e.attributes = {data, static_cast<unsigned>(attrs.size()), static_cast<unsigned>(attrs.size())};
  }
  return n;
}

// Makes an element that has no tag in the source, such as the html, head, body, tbody or tr that
// the modes imply.
Node* PlainParser::ImpliedElement(GumboTag tag) {
  std::vector<Attr> none;
  // The StartTag has an empty source and name, and no attributes are passed.
  Node* n = MakeElement(StartTag{tag, {}, {}, false}, none);
  // This also replaces the original_tag that MakeElement set from the empty source view with
  // gumbo's empty string.
  n->g.v.element.original_tag = kGumboEmptyString;
  // Both flags are set, which marks the element as made by the parser and implied rather than
  // typed.
  n->g.parse_flags =
      static_cast<GumboParseFlags>(GUMBO_INSERTION_BY_PARSER | GUMBO_INSERTION_IMPLIED);
  return n;
}

// Inserts `n` at the current node (text pending there goes first) and
// pushes it.
Node* PlainParser::Push(Node* n, GumboTag tag, std::string_view name, bool formatting) {
  // Pending text is flushed first, so it lands in the parent before n rather than inside it.
  FlushText();
  Append(Current(), n);
  // The name is only kept when a caller passes one. EndTagInBody compares it with the raw end tag
  // name when the tag is GUMBO_TAG_UNKNOWN.
  stack_.push_back(Open{n, tag, name, formatting});
  return n;
}

// Appends n to the current node without giving it a stack entry, so nothing can be inserted into
// it.
void PlainParser::InsertVoid(Node* n) {
  FlushText();
  Append(Current(), n);
}

void PlainParser::Pop() {
  // The flush comes before the pop, so text inside the element stays there. For example, in
  // "<b>x</b>" the x becomes a child of the b.
  FlushText();
  stack_.pop_back();
}

// Pops the elements above and including the topmost `tag`, as the
// algorithm's implicit closes do. A formatting element among them would
// stay on the list of active formatting elements and be reopened later:
// that is gumbo's to do.
void PlainParser::PopThrough(GumboTag tag) {
  // Pops entries from the top until it has popped one whose tag is `tag`.
  for (;;) {
    const Open& top = stack_.back();
    // GUMBO_TAG_UNKNOWN never counts as found, since different unknown names share that value. A
    // walk for it can only end by giving up.
    const bool found = top.tag == tag && tag != GUMBO_TAG_UNKNOWN;
    // The check comes before the pop. A formatting element is never popped here, and html and body
    // are never popped at all. For example, "<div><b>x</div>" finds b on top and goes to gumbo.
    if (top.formatting || top.tag == GUMBO_TAG_HTML || top.tag == GUMBO_TAG_BODY) GiveUp();
    Pop();
    if (found) return;
  }
}

// Pops until the current node is one of `stop`: the "clear the stack back
// to a table context" family.
void PlainParser::PopUntilAny(std::initializer_list<GumboTag> stop) {
  // Stops with the current node in `stop`, and pops nothing if it is already there.
  for (;;) {
    const GumboTag t = CurrentTag();
    for (GumboTag s : stop)
      if (t == s) return;
    // As in PopThrough, a formatting element or html on top goes to gumbo instead of being popped.
    if (stack_.back().formatting || t == GUMBO_TAG_HTML) GiveUp();
    Pop();
  }
}

// Walks from the current node downward and returns true if `tag` is met before any boundary. The
// match is checked first, so a boundary tag can find itself. For example, with stack html body p
// table td, InScope(P, kButtonScopeBounds) meets td first and returns false.
bool PlainParser::InScope(GumboTag tag, const TagSet& bounds) const {
  for (std::size_t i = stack_.size(); i-- > 0;) {
    const GumboTag t = stack_[i].tag;
    if (t == tag) return true;
    if (bounds(t)) return false;
  }
  return false;
}

// Like InScope, except that any of h1 to h6 counts as a match. This lets </h2> close an open h1.
bool PlainParser::HeadingInScope() const {
  for (std::size_t i = stack_.size(); i-- > 0;) {
    const GumboTag t = stack_[i].tag;
    if (IsHeading(t)) return true;
    if (kScopeBounds(t)) return false;
  }
  return false;
}

// Callers pass GUMBO_TAG_LAST to pop every implied-end element. For example, with an li under a p
// on top, GenerateImpliedEndTags(LI) pops the p and stops at the li.
void PlainParser::GenerateImpliedEndTags(GumboTag except) {
  while (kImpliedEnds(CurrentTag()) && CurrentTag() != except) Pop();
}

// "If the stack of open elements has a p element in button scope, close a
// p element."
void PlainParser::ClosePInButtonScope() {
  // With no p in button scope this does nothing, so the start tag is simply pushed.
  if (!InScope(GUMBO_TAG_P, kButtonScopeBounds)) return;
  GenerateImpliedEndTags(GUMBO_TAG_P);
  PopThrough(GUMBO_TAG_P);
}

// Closes an open li (or dd/dt) before a new one, as the start tag's steps
// walk the stack.
void PlainParser::CloseListItem(bool li) {
  // Walks down from the current node, looking for the nearest li, or the nearest dd or dt.
  for (std::size_t i = stack_.size(); i-- > 0;) {
    const GumboTag t = stack_[i].tag;
    // For dd and dt, either one matches, so "<dt>a<dd>b" closes the dt.
    const bool item = li ? t == GUMBO_TAG_LI : (t == GUMBO_TAG_DD || t == GUMBO_TAG_DT);
    if (item) {
      // Elements above the item that end implicitly go first. PopThrough then removes anything
      // else above the item along with the item.
      GenerateImpliedEndTags(t);
      PopThrough(t);
      return;
    }
    // A special element ends the search, except address, div and p. For example, "<li><ul><li>"
    // stops at the ul and nests the new li, while "<li><div><li>" closes both the div and the
    // first li.
    if (kSpecial(t) && t != GUMBO_TAG_ADDRESS && t != GUMBO_TAG_DIV && t != GUMBO_TAG_P) return;
  }
}

// Formatting elements open after the last marker (td and th are the only
// markers a plain page has).
int PlainParser::CountFormatting(GumboTag tag) const {
  // Counts stack entries carrying the formatting flag and this tag, above the nearest td or th.
  int n = 0;
  for (std::size_t i = stack_.size(); i-- > 0;) {
    const GumboTag t = stack_[i].tag;
    // The count stops at a cell, so a b outside a table cell does not count against a b inside it.
    if (t == GUMBO_TAG_TD || t == GUMBO_TAG_TH) break;
    if (stack_[i].formatting && t == tag) ++n;
  }
  return n;
}

// Sets mode_ from the first entry, walking downward, that decides a mode this builder handles.
// Anything else goes to gumbo.
void PlainParser::ResetInsertionMode() {
  for (std::size_t i = stack_.size(); i-- > 0;) {
    switch (stack_[i].tag) {
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        // A cell at the very bottom of the stack leaves no row or table beneath it, so gumbo takes
        // the page.
        if (i == 0) GiveUp();
        mode_ = Mode::kInCell;
        return;
      case GUMBO_TAG_TR:
        mode_ = Mode::kInRow;
        return;
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
        mode_ = Mode::kInTableBody;
        return;
      case GUMBO_TAG_TABLE:
        mode_ = Mode::kInTable;
        return;
      case GUMBO_TAG_BODY:
        mode_ = Mode::kInBody;
        return;
      // These decide modes that this builder does not model.
      case GUMBO_TAG_SELECT:
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TEMPLATE:
      case GUMBO_TAG_HEAD:
      case GUMBO_TAG_FRAMESET:
      case GUMBO_TAG_HTML:
        GiveUp();
      default:
        break;
    }
  }
  // A stack with none of the listed tags has nothing to base a mode on.
  GiveUp();
}

// Adds text to text_, which is turned into one node by FlushText at the next element boundary.
void PlainParser::AddText(std::string_view t) {
  if (t.empty()) return;
  // The flag is used up by the first non-empty text, whether or not it starts with a newline.
  // "<pre>\nab" keeps "ab", while "<pre>a\nb" keeps the newline.
  if (skip_newline_) {
    skip_newline_ = false;
    if (t.front() == '\n') t.remove_prefix(1);
    if (t.empty()) return;
  }
  // Once a character that is not ASCII whitespace appears, the flag stays false until FlushText
  // resets it.
  if (text_only_space_) {
    for (char c : t) {
      if (!IsAsciiWhitespace(c)) {
        text_only_space_ = false;
        break;
      }
    }
  }
  text_ += t;
}

void PlainParser::FlushText() {
  // Any element boundary cancels a pending newline skip. So in "<pre><b>\nx" the newline is kept
  // inside the b.
  skip_newline_ = false;
  if (text_.empty()) return;
  // A run made only of whitespace becomes a whitespace node, and any other run becomes a text
  // node.
  Node* n = NewNode(text_only_space_ ? GUMBO_NODE_WHITESPACE : GUMBO_NODE_TEXT);
  n->g.v.text.text = CopyString(text_);
  n->g.v.text.original_text = kGumboEmptyString;
  n->g.v.text.start_pos = kGumboEmptySourcePosition;
  Append(Current(), n);
  text_.clear();
  // The flag is reset to true, the value that fits an empty run.
  text_only_space_ = true;
}

// Inserts a comment node. Its parent depends on the mode, matching where the HTML algorithm places
// comments.
void PlainParser::Comment(std::string_view body) {
  Node* parent;
  switch (mode_) {
    case Mode::kInitial:
    case Mode::kBeforeHtml:
    // After </html>, comments go to the document, after the html element.
    case Mode::kAfterAfterBody:
      parent = doc_;
      break;
    // After </body>, comments go into the html element, after the body.
    case Mode::kAfterBody:
      parent = html_;
      break;
    case Mode::kInHeadNoscript:
      GiveUp();
    default:
      parent = Current();
      break;
  }
  // Pending text is flushed before the comment is appended, so text typed before the comment comes
  // before it in the tree.
  FlushText();
  Node* n = NewNode(GUMBO_NODE_COMMENT);
  n->g.v.text.text = CopyString(body);
  n->g.v.text.original_text = kGumboEmptyString;
  n->g.v.text.start_pos = kGumboEmptySourcePosition;
  Append(parent, n);
}

// Returns the number of leading ASCII whitespace characters. It is 0 for an empty view, and
// t.size() when t is all whitespace.
std::size_t PlainParser::LeadingSpace(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && IsAsciiWhitespace(t[i])) ++i;
  return i;
}

// The loop exists because a mode change may require handling the rest of the text again in the new
// mode.
void PlainParser::Characters(std::string_view t) {
  while (!t.empty()) {
    switch (mode_) {
      case Mode::kInitial:
      case Mode::kBeforeHtml:
      case Mode::kBeforeHead: {
        // For example, "  hi" in the initial mode drops the spaces. It then steps through
        // AnythingElse: quirks mode, an implied html, head, the head's close, and an implied body.
        // After that, "hi" is added in the body.
        const std::size_t space = LeadingSpace(t);
        t.remove_prefix(space);  // ignored
        if (t.empty()) return;
        AnythingElse();
        break;
      }
      case Mode::kInHead:
      case Mode::kInHeadNoscript:
      case Mode::kAfterHead: {
        // In the head and after it, leading whitespace is kept as text in the current node. The
        // first other character moves the mode forward one step.
        const std::size_t space = LeadingSpace(t);
        AddText(t.substr(0, space));
        t.remove_prefix(space);
        if (t.empty()) return;
        AnythingElse();
        break;
      }
      case Mode::kInTable:
      case Mode::kInTableBody:
      case Mode::kInRow:
        // Text in a table outside its cells is moved before the table.
        if (LeadingSpace(t) != t.size()) GiveUp();
        // Only whitespace gets here, and it stays in the table's current node.
        AddText(t);
        return;
      case Mode::kAfterBody:
      case Mode::kAfterAfterBody: {
        const std::size_t space = LeadingSpace(t);
        AddText(t.substr(0, space));  // into the body, which is still open
        t.remove_prefix(space);
        if (t.empty()) return;
        // Text that is not whitespace after </body> goes back to body mode, since the body was
        // never popped.
        mode_ = Mode::kInBody;
        break;
      }
      // In these modes, all text goes to the current node without changes.
      case Mode::kInBody:
      case Mode::kInCell:
      case Mode::kInSelect:
        AddText(t);
        return;
    }
  }
}

// The "anything else" of the modes before the body, for a token that
// needs the next element up to exist.
void PlainParser::AnythingElse() {
  // Each call advances the mode by exactly one step, creating the element the next mode needs.
  // Callers loop until they reach the mode they want.
  switch (mode_) {
    case Mode::kInitial:
      // Leaving the initial mode this way sets quirks mode.
      doc_->g.v.document.doc_type_quirks_mode = GUMBO_DOCTYPE_QUIRKS;
      mode_ = Mode::kBeforeHtml;
      return;
    case Mode::kBeforeHtml:
      html_ = ImpliedElement(GUMBO_TAG_HTML);
      Append(doc_, html_);
      // html is pushed directly rather than through Push, because there is no current node to
      // append it to yet.
      stack_.push_back(Open{html_, GUMBO_TAG_HTML, {}, false});
      mode_ = Mode::kBeforeHead;
      return;
    case Mode::kBeforeHead:
      // head_ is kept, so that head content after the head has closed can be put back into it.
      head_ = Push(ImpliedElement(GUMBO_TAG_HEAD), GUMBO_TAG_HEAD, {});
      mode_ = Mode::kInHead;
      return;
    case Mode::kInHead:
      // Closing the head pops it, and any text pending inside it is flushed first.
      Pop();
      mode_ = Mode::kAfterHead;
      return;
    case Mode::kInHeadNoscript:
      GiveUp();
    case Mode::kAfterHead:
      Push(ImpliedElement(GUMBO_TAG_BODY), GUMBO_TAG_BODY, {});
      mode_ = Mode::kInBody;
      return;
    default:
      GiveUp();
  }
}

// Start tags that the head's rules insert: in the head, and from the body
// or a table.
bool PlainParser::HeadContent(const StartTag& t, std::vector<Attr>& attrs) {
  // Returns false for every other kind, so the caller goes on with its own rules.
  switch (kStartKinds[t.tag]) {
    case StartKind::kHeadVoid:
      InsertVoid(MakeElement(t, attrs));
      return true;
    case StartKind::kHeadRaw:
      Push(MakeElement(t, attrs), t.tag, {});
      // RawText reads the element's content up to its end tag. title passes its flags the other
      // way round from style and script, matching title being RCDATA.
      RawText(gumbo_normalized_tagname(t.tag), false, false);
      return true;
    case StartKind::kScript:
      Push(MakeElement(t, attrs), t.tag, {});
      RawText("script", false, true);
      return true;
    case StartKind::kTitle:
      Push(MakeElement(t, attrs), t.tag, {});
      RawText("title", true, false);
      return true;
    default:
      return false;
  }
}

void PlainParser::StartTagIn(const StartTag& t, std::vector<Attr>& attrs) {
  // A case that uses continue handles the same token again in the mode it has just set.
  for (;;) {
    switch (mode_) {
      case Mode::kInitial:
        AnythingElse();
        continue;
      case Mode::kBeforeHtml:
        // An explicit html start tag keeps its attributes. Any other token implies an html element
        // without attributes.
        if (t.tag == GUMBO_TAG_HTML) {
          html_ = MakeElement(t, attrs);
          Append(doc_, html_);
          stack_.push_back(Open{html_, GUMBO_TAG_HTML, {}, false});
          mode_ = Mode::kBeforeHead;
          return;
        }
        AnythingElse();
        continue;
      case Mode::kBeforeHead:
        if (t.tag == GUMBO_TAG_HEAD) {
          head_ = Push(MakeElement(t, attrs), GUMBO_TAG_HEAD, {});
          mode_ = Mode::kInHead;
          return;
        }
        // A second html start tag would merge attributes into the root, so gumbo handles it.
        if (t.tag == GUMBO_TAG_HTML) GiveUp();
        AnythingElse();
        continue;
      case Mode::kInHead:
        if (HeadContent(t, attrs)) return;
        // noscript in the head has its own mode, which handles text but gives up on everything
        // else.
        if (t.tag == GUMBO_TAG_NOSCRIPT) {
          Push(MakeElement(t, attrs), t.tag, {});
          mode_ = Mode::kInHeadNoscript;
          return;
        }
        if (t.tag == GUMBO_TAG_HTML || t.tag == GUMBO_TAG_HEAD || t.tag == GUMBO_TAG_TEMPLATE)
          GiveUp();
        AnythingElse();
        continue;
      case Mode::kInHeadNoscript:
        GiveUp();
      case Mode::kAfterHead:
        if (t.tag == GUMBO_TAG_BODY) {
          Push(MakeElement(t, attrs), GUMBO_TAG_BODY, {});
          mode_ = Mode::kInBody;
          return;
        }
        switch (t.tag) {
          case GUMBO_TAG_BASE:
          case GUMBO_TAG_BASEFONT:
          case GUMBO_TAG_BGSOUND:
          case GUMBO_TAG_LINK:
          case GUMBO_TAG_META:
          case GUMBO_TAG_NOFRAMES:
          case GUMBO_TAG_SCRIPT:
          case GUMBO_TAG_STYLE:
          // These go into the head even though it has already been closed.
          case GUMBO_TAG_TITLE: {
            // Back into the head, which is no longer open.
            FlushText();
            stack_.push_back(Open{head_, GUMBO_TAG_HEAD, {}, false});
            HeadContent(t, attrs);
            // If the element is still open after HeadContent, the head cannot be taken off the
            // stack cleanly, so gumbo takes the page.
            if (Current() != head_) GiveUp();
            stack_.pop_back();
            return;
          }
          case GUMBO_TAG_HTML:
          case GUMBO_TAG_HEAD:
          case GUMBO_TAG_FRAMESET:
          case GUMBO_TAG_TEMPLATE:
            GiveUp();
          default:
            break;
        }
        AnythingElse();
        continue;
      case Mode::kInCell: {
        const StartKind kind = kStartKinds[t.tag];
        // For example, in "<td>a<td>b" the second td closes the first cell, and row mode then
        // pushes the new one.
        if (kind == StartKind::kCell || kind == StartKind::kRow ||
            kind == StartKind::kTableSection) {
          // A new cell, row or section closes the open cell.
          const bool td = InScope(GUMBO_TAG_TD, kTableScopeBounds);
          // A table part with no open cell in table scope cannot be closed here.
          if (!td && !InScope(GUMBO_TAG_TH, kTableScopeBounds)) GiveUp();
          CloseCell(td ? GUMBO_TAG_TD : GUMBO_TAG_TH);
          continue;
        }
        return StartTagInBody(t, attrs);
      }
      case Mode::kInBody:
        return StartTagInBody(t, attrs);
      case Mode::kInSelect:
        return StartTagInSelect(t, attrs);
      case Mode::kInRow:
        if (kStartKinds[t.tag] == StartKind::kCell) {
          // Clears the stack back to the row, so any cell content still open is popped first or
          // the page goes to gumbo.
          PopUntilAny({GUMBO_TAG_TR, GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE});
          Push(MakeElement(t, attrs), t.tag, {});
          mode_ = Mode::kInCell;
          return;
        }
        // A new row or section closes the current row, then the token is handled again in table
        // body mode.
        if (t.tag == GUMBO_TAG_TR || kStartKinds[t.tag] == StartKind::kTableSection) {
          if (!InScope(GUMBO_TAG_TR, kTableScopeBounds)) GiveUp();
          PopUntilAny({GUMBO_TAG_TR, GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE});
          Pop();
          mode_ = Mode::kInTableBody;
          continue;
        }
        return StartTagInTable(t, attrs);
      case Mode::kInTableBody:
        if (t.tag == GUMBO_TAG_TR) {
          // Clears the stack back to the section before pushing the row.
          PopUntilAny({GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_HTML,
                       GUMBO_TAG_TEMPLATE});
          Push(MakeElement(t, attrs), t.tag, {});
          mode_ = Mode::kInRow;
          return;
        }
        // A cell with no row gets an implied tr, and the cell is then handled again in row mode.
        if (kStartKinds[t.tag] == StartKind::kCell) {
          PopUntilAny({GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_HTML,
                       GUMBO_TAG_TEMPLATE});
          Push(ImpliedElement(GUMBO_TAG_TR), GUMBO_TAG_TR, {});
          mode_ = Mode::kInRow;
          continue;
        }
        // A new section closes the current one, then the token is handled again in table mode.
        if (kStartKinds[t.tag] == StartKind::kTableSection) {
          if (!InScope(GUMBO_TAG_TBODY, kTableScopeBounds) &&
              !InScope(GUMBO_TAG_THEAD, kTableScopeBounds) &&
              !InScope(GUMBO_TAG_TFOOT, kTableScopeBounds))
            GiveUp();
          PopUntilAny({GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_HTML,
                       GUMBO_TAG_TEMPLATE});
          Pop();
          mode_ = Mode::kInTable;
          continue;
        }
        return StartTagInTable(t, attrs);
      case Mode::kInTable:
        return StartTagInTable(t, attrs);
      case Mode::kAfterBody:
      case Mode::kAfterAfterBody:
        // Any other start tag after the body goes back to body mode and is handled there.
        if (t.tag == GUMBO_TAG_HTML) GiveUp();
        mode_ = Mode::kInBody;
        continue;
    }
  }
}

void PlainParser::StartTagInTable(const StartTag& t, std::vector<Attr>& attrs) {
  const StartKind kind = kStartKinds[t.tag];
  // A section, row or cell directly in a table. The stack is cleared back to the table, and table
  // body mode is set in advance.
  if (kind == StartKind::kTableSection || kind == StartKind::kRow || kind == StartKind::kCell) {
    PopUntilAny({GUMBO_TAG_TABLE, GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE});
    mode_ = Mode::kInTableBody;
    if (kind == StartKind::kTableSection) {
      Push(MakeElement(t, attrs), t.tag, {});
      return;
    }
    // Rows and cells get an implied tbody and are handled again. So "<table><td>" builds table, an
    // implied tbody, an implied tr, and then the td.
    Push(ImpliedElement(GUMBO_TAG_TBODY), GUMBO_TAG_TBODY, {});
    return StartTagIn(t, attrs);
  }
  // style and script are the only other start tags that a table accepts in place.
  if (t.tag == GUMBO_TAG_STYLE || t.tag == GUMBO_TAG_SCRIPT) {
    HeadContent(t, attrs);
    return;
  }
  GiveUp();  // moved before the table, or ignored, or a caption/colgroup
}

void PlainParser::StartTagInBody(const StartTag& t, std::vector<Attr>& attrs) {
  // Head content is inserted in place, even in the body.
  if (HeadContent(t, attrs)) return;
  switch (kStartKinds[t.tag]) {
    case StartKind::kOrdinary:
    case StartKind::kNoscript:
      // The name is recorded, so that an end tag for an unknown tag can be matched against it.
      Push(MakeElement(t, attrs), t.tag, t.name);
      return;
    case StartKind::kClosesP:
      ClosePInButtonScope();
      Push(MakeElement(t, attrs), t.tag, {});
      return;
    case StartKind::kHeading:
      ClosePInButtonScope();
      // A heading directly inside a heading is repaired by gumbo.
      if (IsHeading(CurrentTag())) GiveUp();
      Push(MakeElement(t, attrs), t.tag, {});
      return;
    case StartKind::kPre:
      ClosePInButtonScope();
      Push(MakeElement(t, attrs), t.tag, {});
      skip_newline_ = true;
      return;
    case StartKind::kForm:
      // While a form is open, a second form start tag is ignored by gumbo's rules, so gumbo
      // handles it.
      if (form_) GiveUp();
      ClosePInButtonScope();
      form_ = Push(MakeElement(t, attrs), t.tag, {});
      return;
    case StartKind::kLi:
    case StartKind::kDdDt:
      // Open items are closed first, then an open p.
      CloseListItem(t.tag == GUMBO_TAG_LI);
      ClosePInButtonScope();
      Push(MakeElement(t, attrs), t.tag, {});
      return;
    case StartKind::kButton:
      // A button inside an open button closes the outer one, which gumbo handles.
      if (InScope(GUMBO_TAG_BUTTON, kScopeBounds)) GiveUp();
      Push(MakeElement(t, attrs), t.tag, {});
      return;
    case StartKind::kA:
    case StartKind::kFormatting:
      // An open <a> is closed by the adoption agency; a fourth identical
      // formatting element pushes the first off the list.
      if (CountFormatting(t.tag) >= (t.tag == GUMBO_TAG_A ? 1 : 3)) GiveUp();
      Push(MakeElement(t, attrs), t.tag, {}, true);
      return;
    case StartKind::kTable:
      // In quirks mode, a table nests inside an open p instead of closing it.
      if (doc_->g.v.document.doc_type_quirks_mode != GUMBO_DOCTYPE_QUIRKS) ClosePInButtonScope();
      Push(MakeElement(t, attrs), t.tag, {});
      mode_ = Mode::kInTable;
      return;
    case StartKind::kVoid:
      InsertVoid(MakeElement(t, attrs));
      return;
    case StartKind::kHr:
      ClosePInButtonScope();
      InsertVoid(MakeElement(t, attrs));
      return;
    case StartKind::kTextarea:
      Push(MakeElement(t, attrs), t.tag, {});
      // A textarea drops one newline right after its start tag, as pre does.
      skip_newline_ = true;
      RawText("textarea", true, false);
      return;
    case StartKind::kXmp:
      ClosePInButtonScope();
      Push(MakeElement(t, attrs), t.tag, {});
      RawText("xmp", false, false);
      return;
    case StartKind::kRawText:
      Push(MakeElement(t, attrs), t.tag, {});
      RawText(gumbo_normalized_tagname(t.tag), false, false);
      return;
    case StartKind::kSelect:
      // A select in a table has a mode of its own, which is gumbo's.
      if (mode_ != Mode::kInBody) GiveUp();
      Push(MakeElement(t, attrs), t.tag, {});
      mode_ = Mode::kInSelect;
      return;
    case StartKind::kOption:
      // An open option is closed by the next option or optgroup.
      if (CurrentTag() == GUMBO_TAG_OPTION) Pop();
      Push(MakeElement(t, attrs), t.tag, {});
      return;
    default:
      GiveUp();
  }
}

void PlainParser::StartTagInSelect(const StartTag& t, std::vector<Attr>& attrs) {
  switch (t.tag) {
    case GUMBO_TAG_OPTION:
      // A new option closes the current option.
      if (CurrentTag() == GUMBO_TAG_OPTION) Pop();
      Push(MakeElement(t, attrs), t.tag, {});
      return;
    case GUMBO_TAG_OPTGROUP:
      // A new optgroup closes an open option, then an open optgroup.
      if (CurrentTag() == GUMBO_TAG_OPTION) Pop();
      if (CurrentTag() == GUMBO_TAG_OPTGROUP) Pop();
      Push(MakeElement(t, attrs), t.tag, {});
      return;
    case GUMBO_TAG_SCRIPT:
      HeadContent(t, attrs);
      return;
    default:
      // Ignored, or a select, input, keygen or textarea that closes it.
      GiveUp();
  }
}

void PlainParser::EndTagInSelect(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_OPTGROUP:
      // If an option sits directly on an optgroup, </optgroup> closes the option first.
      if (CurrentTag() == GUMBO_TAG_OPTION && stack_.size() >= 2 &&
          stack_[stack_.size() - 2].tag == GUMBO_TAG_OPTGROUP)
        Pop();
      if (CurrentTag() != GUMBO_TAG_OPTGROUP) GiveUp();  // ignored
      Pop();
      return;
    case GUMBO_TAG_OPTION:
      if (CurrentTag() != GUMBO_TAG_OPTION) GiveUp();  // ignored
      Pop();
      return;
    case GUMBO_TAG_SELECT:
      // In select scope everything but option and optgroup is a boundary.
      for (std::size_t i = stack_.size(); i-- > 0;) {
        const GumboTag open = stack_[i].tag;
        if (open == GUMBO_TAG_SELECT) break;
        if (open != GUMBO_TAG_OPTION && open != GUMBO_TAG_OPTGROUP) GiveUp();
      }
      // Only option or optgroup lie above the select here, so PopThrough reaches it.
      PopThrough(GUMBO_TAG_SELECT);
      // The mode comes from what remains, for example body mode or cell mode.
      ResetInsertionMode();
      return;
    default:
      GiveUp();  // ignored
  }
}

void PlainParser::EndTagIn(GumboTag tag, std::string_view raw) {
  for (;;) {
    switch (mode_) {
      case Mode::kInitial:
      case Mode::kBeforeHtml:
      case Mode::kBeforeHead:
      case Mode::kAfterHead:
        // Before the body, only </head>, </body> and </html> are handled, and each one only moves
        // the modes forward. The others go to gumbo.
        if (tag != GUMBO_TAG_HEAD && tag != GUMBO_TAG_BODY && tag != GUMBO_TAG_HTML) GiveUp();
        // After the head, and for </head> before it, the end tag would be ignored, so gumbo
        // handles it.
        if (mode_ == Mode::kAfterHead || tag == GUMBO_TAG_HEAD) GiveUp();
        AnythingElse();
        continue;
      case Mode::kInHead:
        if (tag == GUMBO_TAG_HEAD) {
          // </head> closes the head and moves to after-head mode.
          Pop();
          mode_ = Mode::kAfterHead;
          return;
        }
        GiveUp();
      case Mode::kInHeadNoscript:
        // </noscript> returns from the head's noscript mode to the head.
        if (tag != GUMBO_TAG_NOSCRIPT) GiveUp();
        Pop();
        mode_ = Mode::kInHead;
        return;
      case Mode::kInBody:
        return EndTagInBody(tag, raw);
      case Mode::kInSelect:
        return EndTagInSelect(tag);
      case Mode::kInCell:
        if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_CAPTION || tag == GUMBO_TAG_COL ||
            tag == GUMBO_TAG_COLGROUP || tag == GUMBO_TAG_HTML)
          GiveUp();  // ignored in a cell
        // The cell being closed must be in table scope. CloseCell then moves to row mode.
        if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
          if (!InScope(tag, kTableScopeBounds)) GiveUp();
          CloseCell(tag);
          return;
        }
        // Closing a table part from inside a cell closes the cell first, then the end tag is
        // handled again in row mode.
        if (tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT ||
            tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TR) {
          if (!InScope(tag, kTableScopeBounds)) GiveUp();
          CloseCell(InScope(GUMBO_TAG_TD, kTableScopeBounds) ? GUMBO_TAG_TD : GUMBO_TAG_TH);
          continue;
        }
        return EndTagInBody(tag, raw);
      case Mode::kInRow:
        // A row, section or table end tag closes the row. Only </tr> stops there. The others are
        // handled again in table body mode.
        if (tag == GUMBO_TAG_TR || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TBODY ||
            tag == GUMBO_TAG_TFOOT || tag == GUMBO_TAG_THEAD) {
          // Both the named element and a tr must be in table scope.
          if (!InScope(tag, kTableScopeBounds) || !InScope(GUMBO_TAG_TR, kTableScopeBounds))
            GiveUp();
          PopUntilAny({GUMBO_TAG_TR, GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE});
          Pop();
          mode_ = Mode::kInTableBody;
          if (tag == GUMBO_TAG_TR) return;
          continue;
        }
        return EndTagInTable(tag);
      case Mode::kInTableBody:
        if (tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT || tag == GUMBO_TAG_THEAD ||
            tag == GUMBO_TAG_TABLE) {
          // </table> needs some section in scope, while a section end tag needs its own section in
          // scope.
          if (tag == GUMBO_TAG_TABLE) {
            if (!InScope(GUMBO_TAG_TBODY, kTableScopeBounds) &&
                !InScope(GUMBO_TAG_THEAD, kTableScopeBounds) &&
                !InScope(GUMBO_TAG_TFOOT, kTableScopeBounds))
              GiveUp();
          } else if (!InScope(tag, kTableScopeBounds)) {
            GiveUp();
          }
          PopUntilAny({GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_HTML,
                       GUMBO_TAG_TEMPLATE});
          Pop();
          mode_ = Mode::kInTable;
          // Only </table> goes on to table mode, where EndTagInTable closes the table.
          if (tag != GUMBO_TAG_TABLE) return;
          continue;
        }
        return EndTagInTable(tag);
      case Mode::kInTable:
        return EndTagInTable(tag);
      case Mode::kAfterBody:
        // </html> after the body moves to after-after-body mode. Any other end tag goes back to
        // body mode.
        if (tag == GUMBO_TAG_HTML) {
          mode_ = Mode::kAfterAfterBody;
          return;
        }
        mode_ = Mode::kInBody;
        continue;
      case Mode::kAfterAfterBody:
        mode_ = Mode::kInBody;
        continue;
    }
  }
}

void PlainParser::CloseCell(GumboTag cell) {
  // Elements that end implicitly, such as an open p, are popped first. A formatting element left
  // open in the cell makes PopThrough give up.
  GenerateImpliedEndTags(GUMBO_TAG_LAST);
  PopThrough(cell);
  mode_ = Mode::kInRow;
}

void PlainParser::EndTagInTable(GumboTag tag) {
  // In a table, only </table> is handled here.
  if (tag != GUMBO_TAG_TABLE) GiveUp();  // ignored, or moved before the table
  if (!InScope(GUMBO_TAG_TABLE, kTableScopeBounds)) GiveUp();
  // The table is popped along with everything above it, then the mode comes from what remains.
  PopThrough(GUMBO_TAG_TABLE);
  ResetInsertionMode();
}

void PlainParser::EndTagInBody(GumboTag tag, std::string_view raw) {
  // </body> and </html> only change the mode. The body stays on the stack, so later text still
  // lands in it.
  if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML) {
    if (!InScope(GUMBO_TAG_BODY, kScopeBounds)) GiveUp();
    mode_ = Mode::kAfterBody;
    if (tag == GUMBO_TAG_HTML) mode_ = Mode::kAfterAfterBody;
    return;
  }
  if (kBlockEnds(tag) || tag == GUMBO_TAG_P || tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DD ||
      tag == GUMBO_TAG_DT) {
    // p is looked up in button scope, li in list item scope, and the others in the default scope.
    const TagSet& bounds = tag == GUMBO_TAG_P    ? kButtonScopeBounds
                           : tag == GUMBO_TAG_LI ? kListScopeBounds
                                                 : kScopeBounds;
    // A </p> with no p open inserts an empty one; other such end tags are
    // ignored: both are gumbo's.
    if (!InScope(tag, bounds)) GiveUp();
    // Elements that end implicitly are popped, except the element being closed, before PopThrough
    // pops through it.
    GenerateImpliedEndTags(tag);
    PopThrough(tag);
    return;
  }
  if (tag == GUMBO_TAG_FORM) {
    // form_ is cleared before the checks, so a page that continues past here has no open form.
    Node* form = form_;
    form_ = nullptr;
    if (!form) GiveUp();
    // Any implied-end elements open above the form are popped first.
    GenerateImpliedEndTags(GUMBO_TAG_LAST);
    // The form leaves the stack alone, whatever is open above it.
    if (Current() != form) GiveUp();
    // gumbo takes the form off the stack without flushing its pending
    // text, so text right before </form> joins the text after it, outside
    // the form (<form>x</form>y: an empty form, then "xy").
    stack_.pop_back();
    return;
  }
  // Any heading end tag closes the current heading. For example, "<h1>a</h2>" closes the h1.
  if (IsHeading(tag)) {
    if (!HeadingInScope()) GiveUp();
    GenerateImpliedEndTags(GUMBO_TAG_LAST);
    // After the implied pops, the current node must itself be a heading.
    if (!IsHeading(CurrentTag())) GiveUp();
    Pop();
    return;
  }
  if (IsFormatting(tag)) {
    // The adoption agency's simple case: the element is the current node.
    if (CurrentTag() != tag || !stack_.back().formatting) GiveUp();
    Pop();
    return;
  }
  // Any other end tag closes the current node of its name; anything deeper
  // is gumbo's (it may be ignored, or close what is open above it).
  if (CurrentTag() != tag || stack_.back().formatting) GiveUp();
  // Unknown tags share one GumboTag, so the recorded name is compared without regard to ASCII
  // case. "<Foo></foo>" pops, and "<foo></bar>" goes to gumbo.
  if (tag == GUMBO_TAG_UNKNOWN && !EqualsIgnoringAsciiCase(stack_.back().name, raw)) GiveUp();
  Pop();
}

void PlainParser::Finish() {
  // End of file: what the modes before the body still need, then nothing.
  while (mode_ == Mode::kInitial || mode_ == Mode::kBeforeHtml || mode_ == Mode::kBeforeHead ||
         mode_ == Mode::kInHead || mode_ == Mode::kAfterHead)
    AnythingElse();
  // A noscript still open in the head is left to gumbo.
  if (mode_ == Mode::kInHeadNoscript) GiveUp();
  // Text left at the end of the input is flushed into the current node.
  FlushText();
  // Each parent's children become gumbo's vector.
  for (Node* n : containers_) {
    GumboVector& v =
        n->g.type == GUMBO_NODE_DOCUMENT ? n->g.v.document.children : n->g.v.element.children;
    // A node without children gets the shared empty vector instead of an allocation.
    if (n->count == 0) {
      v = kGumboEmptyVector;
      continue;
    }
    // Slots are filled in append order, so each child sits at its index_within_parent.
    auto** data = static_cast<void**>(Alloc(sizeof(void*) * n->count));
    unsigned i = 0;
    for (Node* c = n->first; c; c = c->next) data[i++] = &c->g;
    v = {data, n->count, n->count};
  }
}

}  // namespace docseek::html::plain
