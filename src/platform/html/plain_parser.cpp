// SPDX-License-Identifier: MIT
#include "platform/html/plain_parser.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/html/char_refs.h"
#include "platform/html/input_stream.h"
#include "platform/html/tag_sets.h"

namespace docseek::html {
namespace {

// Thrown where the page leaves plain markup; ParsePlainMarkup turns it into
// nullptr and the caller falls back to gumbo.
struct NotPlain {};

[[noreturn]] void GiveUp() { throw NotPlain{}; }

// A gumbo node with the links the build keeps until the end, when each
// parent's children become gumbo's vector.
struct Node {
  GumboNode g{};
  Node* first = nullptr;
  Node* last = nullptr;
  Node* next = nullptr;
  unsigned count = 0;
};

enum class Mode {
  kInitial,
  kBeforeHtml,
  kBeforeHead,
  kInHead,
  kInHeadNoscript,
  kAfterHead,
  kInBody,
  kInTable,
  kInTableBody,
  kInRow,
  kInCell,
  kAfterBody,
  kAfterAfterBody,
};

// What an HTML start tag does in the body, as gumbo 0.10.1 groups the tags.
enum class StartKind : std::uint8_t {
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
};

constexpr std::size_t kTagCount = GUMBO_TAG_LAST + 1;

constexpr std::array<StartKind, kTagCount> kStartKinds = [] {
  std::array<StartKind, kTagCount> k{};
  using S = StartKind;
  for (auto& v : k) v = S::kOrdinary;
  for (GumboTag t : {GUMBO_TAG_HTML,    GUMBO_TAG_BODY,      GUMBO_TAG_FRAMESET, GUMBO_TAG_TEMPLATE,
                     GUMBO_TAG_HEAD,    GUMBO_TAG_PLAINTEXT, GUMBO_TAG_NOBR,     GUMBO_TAG_APPLET,
                     GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,    GUMBO_TAG_IMAGE,    GUMBO_TAG_ISINDEX,
                     GUMBO_TAG_SELECT,  GUMBO_TAG_OPTION,    GUMBO_TAG_OPTGROUP, GUMBO_TAG_RB,
                     GUMBO_TAG_RP,      GUMBO_TAG_RT,        GUMBO_TAG_RTC,      GUMBO_TAG_MATH,
                     GUMBO_TAG_SVG,     GUMBO_TAG_CAPTION,   GUMBO_TAG_COL,      GUMBO_TAG_COLGROUP,
                     GUMBO_TAG_FRAME})
    k[t] = S::kUnsupported;
  for (GumboTag t : {GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_MENUITEM,
                     GUMBO_TAG_LINK, GUMBO_TAG_META})
    k[t] = S::kHeadVoid;
  k[GUMBO_TAG_NOFRAMES] = k[GUMBO_TAG_STYLE] = S::kHeadRaw;
  k[GUMBO_TAG_SCRIPT] = S::kScript;
  k[GUMBO_TAG_TITLE] = S::kTitle;
  for (GumboTag t :
       {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
        GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
        GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
        GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,     GUMBO_TAG_MENU,
        GUMBO_TAG_MAIN,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,         GUMBO_TAG_P,
        GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,  GUMBO_TAG_UL})
    k[t] = S::kClosesP;
  for (GumboTag t :
       {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6})
    k[t] = S::kHeading;
  k[GUMBO_TAG_PRE] = k[GUMBO_TAG_LISTING] = S::kPre;
  k[GUMBO_TAG_FORM] = S::kForm;
  k[GUMBO_TAG_LI] = S::kLi;
  k[GUMBO_TAG_DD] = k[GUMBO_TAG_DT] = S::kDdDt;
  k[GUMBO_TAG_BUTTON] = S::kButton;
  k[GUMBO_TAG_A] = S::kA;
  for (GumboTag t : {GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
                     GUMBO_TAG_I, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG,
                     GUMBO_TAG_TT, GUMBO_TAG_U})
    k[t] = S::kFormatting;
  k[GUMBO_TAG_TABLE] = S::kTable;
  for (GumboTag t :
       {GUMBO_TAG_AREA, GUMBO_TAG_BR, GUMBO_TAG_EMBED, GUMBO_TAG_IMG, GUMBO_TAG_KEYGEN,
        GUMBO_TAG_WBR, GUMBO_TAG_INPUT, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK})
    k[t] = S::kVoid;
  k[GUMBO_TAG_HR] = S::kHr;
  k[GUMBO_TAG_TEXTAREA] = S::kTextarea;
  k[GUMBO_TAG_XMP] = S::kXmp;
  k[GUMBO_TAG_IFRAME] = k[GUMBO_TAG_NOEMBED] = S::kRawText;
  k[GUMBO_TAG_NOSCRIPT] = S::kNoscript;
  k[GUMBO_TAG_TBODY] = k[GUMBO_TAG_THEAD] = k[GUMBO_TAG_TFOOT] = S::kTableSection;
  k[GUMBO_TAG_TR] = S::kRow;
  k[GUMBO_TAG_TD] = k[GUMBO_TAG_TH] = S::kCell;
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
constexpr TagSet kImpliedEnds = {GUMBO_TAG_DD,       GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTION,
                                 GUMBO_TAG_OPTGROUP, GUMBO_TAG_P,  GUMBO_TAG_RP, GUMBO_TAG_RB,
                                 GUMBO_TAG_RT,       GUMBO_TAG_RTC};
constexpr TagSet kScopeBounds = {GUMBO_TAG_APPLET,  GUMBO_TAG_CAPTION, GUMBO_TAG_HTML,
                                 GUMBO_TAG_TABLE,   GUMBO_TAG_TD,      GUMBO_TAG_TH,
                                 GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,  GUMBO_TAG_TEMPLATE};
constexpr TagSet kListScopeBounds = {GUMBO_TAG_APPLET,  GUMBO_TAG_CAPTION, GUMBO_TAG_HTML,
                                     GUMBO_TAG_TABLE,   GUMBO_TAG_TD,      GUMBO_TAG_TH,
                                     GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,  GUMBO_TAG_TEMPLATE,
                                     GUMBO_TAG_OL,      GUMBO_TAG_UL};
constexpr TagSet kButtonScopeBounds = {
    GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML,   GUMBO_TAG_TABLE,    GUMBO_TAG_TD,
    GUMBO_TAG_TH,     GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_BUTTON};
constexpr TagSet kTableScopeBounds = {GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE};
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

// Public identifiers of the document types most pages declare.
constexpr std::string_view kPlainPublicIds[] = {
    "-//W3C//DTD XHTML 1.0 Transitional//EN",
    "-//W3C//DTD XHTML 1.0 Strict//EN",
    "-//W3C//DTD XHTML 1.0 Frameset//EN",
    "-//W3C//DTD XHTML 1.1//EN",
    "-//W3C//DTD HTML 4.01//EN",
    "-//W3C//DTD HTML 4.01 Transitional//EN",
    "-//W3C//DTD HTML 4.01 Frameset//EN",
    "-//W3C//DTD HTML 4.0 Transitional//EN",
};

constexpr bool IsSpace(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
}
constexpr bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

class PlainParser {
 public:
  PlainParser(std::string_view src, const GumboOptions& options) : s_(src), options_(options) {}

  GumboOutput* Run() {
    doc_ = NewNode(GUMBO_NODE_DOCUMENT);
    GumboDocument& d = doc_->g.v.document;
    d.has_doctype = false;
    d.name = d.public_identifier = d.system_identifier = "";
    d.doc_type_quirks_mode = GUMBO_DOCTYPE_NO_QUIRKS;
    while (pos_ < s_.size()) Step();
    Finish();
    auto* out = static_cast<GumboOutput*>(Alloc(sizeof(GumboOutput)));
    out->document = &doc_->g;
    out->root = html_ ? &html_->g : nullptr;
    out->errors = kGumboEmptyVector;
    return out;
  }

 private:
  struct Open {
    Node* node;
    GumboTag tag;
    std::string_view name;  // lowercased, for tags gumbo does not know
    bool formatting;        // on the list of active formatting elements
  };

  // Views into the page, or into the arena where the page's text changed
  // (lower-cased names, decoded references).
  struct Attr {
    std::string_view name;
    std::string_view value;
  };

  struct StartTag {
    GumboTag tag;
    std::string_view name;    // lowercased copy in the arena when unknown
    std::string_view source;  // "<...>"
    bool self_closing;
  };

  // --- memory -------------------------------------------------------------

  void* Alloc(std::size_t n) { return options_.allocator(options_.userdata, n); }

  const char* CopyString(std::string_view v) {
    auto* p = static_cast<char*>(Alloc(v.size() + 1));
    if (!v.empty()) std::memcpy(p, v.data(), v.size());  // an empty view may have no data
    p[v.size()] = '\0';
    return p;
  }

  Node* NewNode(GumboNodeType type) {
    auto* n = new (Alloc(sizeof(Node))) Node();
    n->g.type = type;
    n->g.parent = nullptr;
    n->g.index_within_parent = 0;
    n->g.parse_flags = GUMBO_INSERTION_NORMAL;
    if (type == GUMBO_NODE_ELEMENT || type == GUMBO_NODE_DOCUMENT) containers_.push_back(n);
    return n;
  }

  static void Append(Node* parent, Node* child) {
    child->g.parent = &parent->g;
    child->g.index_within_parent = parent->count++;
    if (parent->last) {
      parent->last->next = child;
    } else {
      parent->first = child;
    }
    parent->last = child;
  }

  // --- the stack of open elements -----------------------------------------

  Node* Current() const { return stack_.back().node; }
  GumboTag CurrentTag() const { return stack_.back().tag; }

  Node* MakeElement(const StartTag& t, std::vector<Attr>& attrs) {
    Node* n = NewNode(GUMBO_NODE_ELEMENT);
    GumboElement& e = n->g.v.element;
    e.children = kGumboEmptyVector;
    e.tag = t.tag;
    e.tag_namespace = GUMBO_NAMESPACE_HTML;
    e.original_tag = {t.source.data(), t.source.size()};
    e.original_end_tag = kGumboEmptyString;
    e.start_pos = e.end_pos = kGumboEmptySourcePosition;
    if (attrs.empty()) {
      e.attributes = kGumboEmptyVector;
    } else {
      auto** data = static_cast<void**>(Alloc(sizeof(void*) * attrs.size()));
      for (std::size_t i = 0; i < attrs.size(); ++i) {
        auto* a = static_cast<GumboAttribute*>(Alloc(sizeof(GumboAttribute)));
        a->attr_namespace = GUMBO_ATTR_NAMESPACE_NONE;
        a->name = CopyString(attrs[i].name);
        a->value = CopyString(attrs[i].value);
        a->original_name = kGumboEmptyString;
        a->original_value = kGumboEmptyString;
        a->name_start = a->name_end = a->value_start = a->value_end = kGumboEmptySourcePosition;
        data[i] = a;
      }
      e.attributes = {data, static_cast<unsigned>(attrs.size()),
                      static_cast<unsigned>(attrs.size())};
    }
    return n;
  }

  Node* ImpliedElement(GumboTag tag) {
    std::vector<Attr> none;
    Node* n = MakeElement(StartTag{tag, {}, {}, false}, none);
    n->g.v.element.original_tag = kGumboEmptyString;
    n->g.parse_flags =
        static_cast<GumboParseFlags>(GUMBO_INSERTION_BY_PARSER | GUMBO_INSERTION_IMPLIED);
    return n;
  }

  // Inserts `n` at the current node (text pending there goes first) and
  // pushes it.
  Node* Push(Node* n, GumboTag tag, std::string_view name, bool formatting = false) {
    FlushText();
    Append(Current(), n);
    stack_.push_back(Open{n, tag, name, formatting});
    return n;
  }

  void InsertVoid(Node* n) {
    FlushText();
    Append(Current(), n);
  }

  void Pop() {
    FlushText();
    stack_.pop_back();
  }

  // Pops the elements above and including the topmost `tag`, as the
  // algorithm's implicit closes do. A formatting element among them would
  // stay on the list of active formatting elements and be reopened later:
  // that is gumbo's to do.
  void PopThrough(GumboTag tag) {
    for (;;) {
      const Open& top = stack_.back();
      const bool found = top.tag == tag && tag != GUMBO_TAG_UNKNOWN;
      if (top.formatting || top.tag == GUMBO_TAG_HTML || top.tag == GUMBO_TAG_BODY) GiveUp();
      Pop();
      if (found) return;
    }
  }

  // Pops while the current node is in `keep`'s complement: the "clear the
  // stack back to a table context" family.
  void PopUntilAny(std::initializer_list<GumboTag> stop) {
    for (;;) {
      const GumboTag t = CurrentTag();
      for (GumboTag s : stop)
        if (t == s) return;
      if (stack_.back().formatting || t == GUMBO_TAG_HTML) GiveUp();
      Pop();
    }
  }

  bool InScope(GumboTag tag, const TagSet& bounds) const {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      const GumboTag t = stack_[i].tag;
      if (t == tag) return true;
      if (bounds(t)) return false;
    }
    return false;
  }

  bool HeadingInScope() const {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      const GumboTag t = stack_[i].tag;
      if (IsHeading(t)) return true;
      if (kScopeBounds(t)) return false;
    }
    return false;
  }

  void GenerateImpliedEndTags(GumboTag except) {
    while (kImpliedEnds(CurrentTag()) && CurrentTag() != except) Pop();
  }

  // "If the stack of open elements has a p element in button scope, close a
  // p element."
  void ClosePInButtonScope() {
    if (!InScope(GUMBO_TAG_P, kButtonScopeBounds)) return;
    GenerateImpliedEndTags(GUMBO_TAG_P);
    PopThrough(GUMBO_TAG_P);
  }

  // Closes an open li (or dd/dt) before a new one, as the start tag's steps
  // walk the stack.
  void CloseListItem(bool li) {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      const GumboTag t = stack_[i].tag;
      const bool item = li ? t == GUMBO_TAG_LI : (t == GUMBO_TAG_DD || t == GUMBO_TAG_DT);
      if (item) {
        GenerateImpliedEndTags(t);
        PopThrough(t);
        return;
      }
      if (kSpecial(t) && t != GUMBO_TAG_ADDRESS && t != GUMBO_TAG_DIV && t != GUMBO_TAG_P) return;
    }
  }

  // Formatting elements open after the last marker (td and th are the only
  // markers a plain page has).
  int CountFormatting(GumboTag tag) const {
    int n = 0;
    for (std::size_t i = stack_.size(); i-- > 0;) {
      const GumboTag t = stack_[i].tag;
      if (t == GUMBO_TAG_TD || t == GUMBO_TAG_TH) break;
      if (stack_[i].formatting && t == tag) ++n;
    }
    return n;
  }

  void ResetInsertionMode() {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      switch (stack_[i].tag) {
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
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
    GiveUp();
  }

  // --- text -----------------------------------------------------------------

  void AddText(std::string_view t) {
    if (t.empty()) return;
    if (skip_newline_) {
      skip_newline_ = false;
      if (t.front() == '\n') t.remove_prefix(1);
      if (t.empty()) return;
    }
    if (text_only_space_) {
      for (char c : t) {
        if (!IsSpace(c)) {
          text_only_space_ = false;
          break;
        }
      }
    }
    text_ += t;
  }

  void FlushText() {
    skip_newline_ = false;
    if (text_.empty()) return;
    Node* n = NewNode(text_only_space_ ? GUMBO_NODE_WHITESPACE : GUMBO_NODE_TEXT);
    n->g.v.text.text = CopyString(text_);
    n->g.v.text.original_text = kGumboEmptyString;
    n->g.v.text.start_pos = kGumboEmptySourcePosition;
    Append(Current(), n);
    text_.clear();
    text_only_space_ = true;
  }

  // --- the tokenizer ----------------------------------------------------------

  // The character reference at s_[pos_] ('&'), appended to `out`.
  void CharRef(std::string& out) {
    if (ReadPlainCharRef(s_, &pos_, out) == PlainCharRef::kUnknown) GiveUp();
  }

  // Text up to the next '<' that may start markup.
  void Text() {
    std::string decoded;
    const std::size_t start = pos_;
    bool refs = false;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '<') {
        const char n = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
        if (IsAlpha(n) || n == '/' || n == '!' || n == '?') break;
        if (refs) decoded += '<';
        ++pos_;
      } else if (c == '&') {
        if (!refs) {
          decoded.assign(s_.substr(start, pos_ - start));
          refs = true;
        }
        CharRef(decoded);
      } else {
        const std::size_t stop = s_.find_first_of("<&", pos_);
        const std::size_t to = stop == std::string_view::npos ? s_.size() : stop;
        if (refs) decoded.append(s_.substr(pos_, to - pos_));
        pos_ = to;
      }
    }
    if (refs) {
      Characters(decoded);
    } else {
      Characters(s_.substr(start, pos_ - start));
    }
  }

  // Reads a tag's attributes up to and including '>'.
  void Attributes(std::vector<Attr>& attrs, bool* self_closing) {
    *self_closing = false;
    for (;;) {
      while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
      if (pos_ >= s_.size()) GiveUp();
      char c = s_[pos_];
      if (c == '>') {
        ++pos_;
        return;
      }
      if (c == '/') {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '>') {
          *self_closing = true;
          pos_ += 2;
          return;
        }
        GiveUp();
      }
      if (c == '=' || c == '"' || c == '\'' || c == '<') GiveUp();
      const std::size_t name_from = pos_;
      bool upper = false;
      while (pos_ < s_.size()) {
        c = s_[pos_];
        if (IsSpace(c) || c == '/' || c == '>' || c == '=') break;
        if (c == '"' || c == '\'' || c == '<') GiveUp();
        upper = upper || (c >= 'A' && c <= 'Z');
        ++pos_;
      }
      std::string_view name = s_.substr(name_from, pos_ - name_from);
      if (upper) {
        scratch_.clear();
        for (char ch : name) scratch_ += Lower(ch);
        name = CopyString(scratch_);
      }
      while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
      std::string_view value;
      const bool has_value = pos_ < s_.size() && s_[pos_] == '=';
      if (has_value) {
        ++pos_;
        while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
        if (pos_ >= s_.size()) GiveUp();
        c = s_[pos_];
        if (c == '>') GiveUp();  // a missing value
        const bool quoted = c == '"' || c == '\'';
        const char quote = c;
        if (quoted) ++pos_;
        const std::size_t value_from = pos_;
        bool decoded = false;
        scratch_.clear();
        for (;;) {
          if (pos_ >= s_.size()) GiveUp();
          c = s_[pos_];
          if (quoted ? c == quote : (IsSpace(c) || c == '>')) break;
          if (!quoted && (c == '"' || c == '\'' || c == '<' || c == '`')) GiveUp();
          if (c == '&') {
            if (!decoded) scratch_.assign(s_.substr(value_from, pos_ - value_from));
            decoded = true;
            CharRef(scratch_);
            continue;
          }
          if (decoded) scratch_ += c;
          ++pos_;
        }
        value = decoded ? std::string_view(CopyString(scratch_))
                        : s_.substr(value_from, pos_ - value_from);
        if (quoted) ++pos_;
      }
      bool duplicate = false;
      for (const Attr& a : attrs) duplicate = duplicate || a.name == name;
      // gumbo clears its name buffer after a duplicate only when it records
      // the error, so with max_errors reached (docseek's 0) the name of a
      // duplicate without a value is glued to the next attribute's name
      // (<a b b c> gets "b" and "bc"). A value or the tag's end clears it.
      if (duplicate && !has_value && pos_ < s_.size() && s_[pos_] != '>' && s_[pos_] != '/')
        GiveUp();
      if (!duplicate) attrs.push_back(Attr{name, value});
    }
  }

  // The end of raw text or RCDATA of element `name`: the index of "</name"
  // followed by white space, '/' or '>'.
  std::size_t RawTextEnd(std::string_view name) const {
    std::size_t p = pos_;
    for (;;) {
      p = s_.find("</", p);
      if (p == std::string_view::npos) GiveUp();  // runs to the end of the page
      const std::size_t after = p + 2 + name.size();
      if (after < s_.size() && EqualsNoCase(s_.substr(p + 2, name.size()), name) &&
          (IsSpace(s_[after]) || s_[after] == '/' || s_[after] == '>')) {
        return p;
      }
      p += 2;
    }
  }

  // Raw text, script data or RCDATA of the element just pushed, then its end
  // tag, which must be plain "</name>".
  void RawText(std::string_view name, bool rcdata, bool script) {
    const std::size_t end = RawTextEnd(name);
    const std::string_view body = s_.substr(pos_, end - pos_);
    // "<!--" in a script opens the escaped states; "</script>" still ends the
    // script there, unless a "<script" after it opened the double-escaped
    // state, where it does not.
    if (script) {
      const std::size_t escape = body.find("<!--");
      if (escape != std::string_view::npos) {
        for (std::size_t lt = body.find('<', escape + 4); lt != std::string_view::npos;
             lt = body.find('<', lt + 1)) {
          if (EqualsNoCase(body.substr(lt + 1, 6), "script")) GiveUp();
        }
      }
    }
    if (rcdata && body.find('&') != std::string_view::npos) {
      std::string decoded;
      while (pos_ < end) {
        if (s_[pos_] == '&') {
          CharRef(decoded);
          if (pos_ > end) GiveUp();
        } else {
          decoded += s_[pos_++];
        }
      }
      AddText(decoded);
    } else {
      AddText(body);
    }
    pos_ = end + 2 + name.size();
    if (s_[pos_] != '>') GiveUp();
    ++pos_;
    Pop();
  }

  // One token at pos_.
  void Step() {
    const char n = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
    // A '<' that starts no markup ("a < b", "<3", a last "<") is text.
    if (s_[pos_] != '<' || !(IsAlpha(n) || n == '/' || n == '!' || n == '?')) return Text();
    // Whatever comes next, a newline right after <pre> or <textarea> is
    // dropped only if it is the very next character.
    skip_newline_ = false;
    if (IsAlpha(n)) return StartTagToken();
    if (n == '/') return EndTagToken();
    if (n == '!') {
      if (s_.substr(pos_, 4) == "<!--") return CommentToken();
      if (EqualsNoCase(s_.substr(pos_ + 2, 7), "doctype")) return DoctypeToken();
    }
    GiveUp();  // bogus comments, "</>" and the like
  }

  void CommentToken() {
    const std::size_t from = pos_ + 4;
    const std::size_t close = s_.find("-->", from);
    if (close == std::string_view::npos) GiveUp();
    const std::string_view body = s_.substr(from, close - from);
    if (s_.substr(from, 1) == ">" || s_.substr(from, 2) == "->") GiveUp();
    if (body.find("--!") != std::string_view::npos) GiveUp();
    pos_ = close + 3;
    Comment(body);
  }

  void DoctypeToken() {
    // "<!DOCTYPE html>", optionally with the public identifier of a common
    // HTML 4 or XHTML document type and any system identifier but the one
    // gumbo treats as quirky. gumbo compares the identifiers with its quirks
    // lists as whole strings, so all of these leave the document without
    // quirks. Other names, identifiers and malformed doctypes are gumbo's.
    std::size_t p = pos_ + 9;
    const auto skip_space = [&] {
      const std::size_t from = p;
      while (p < s_.size() && IsSpace(s_[p])) ++p;
      return p > from;
    };
    const auto quoted = [&] {
      if (!skip_space() || p >= s_.size() || (s_[p] != '"' && s_[p] != '\'')) GiveUp();
      const std::size_t close = s_.find(s_[p], p + 1);
      if (close == std::string_view::npos) GiveUp();
      const std::string_view id = s_.substr(p + 1, close - p - 1);
      if (id.find('>') != std::string_view::npos) GiveUp();  // ends the doctype
      p = close + 1;
      return id;
    };
    if (!skip_space() || !EqualsNoCase(s_.substr(p, 4), "html")) GiveUp();
    p += 4;
    const bool space = skip_space();
    std::string_view public_id, system_id;
    if (p >= s_.size()) GiveUp();
    if (s_[p] != '>') {
      if (!space) GiveUp();
      const std::string_view keyword = s_.substr(p, 6);
      p += 6;
      if (EqualsNoCase(keyword, "public")) {
        public_id = quoted();
        bool known = false;
        for (std::string_view id : kPlainPublicIds) known = known || id == public_id;
        if (!known) GiveUp();
        const std::size_t before = p;
        skip_space();
        if (p < s_.size() && s_[p] != '>') {
          p = before;
          system_id = quoted();
        }
      } else if (EqualsNoCase(keyword, "system")) {
        system_id = quoted();
      } else {
        GiveUp();
      }
      if (system_id == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") GiveUp();
      skip_space();
      if (p >= s_.size() || s_[p] != '>') GiveUp();
    }
    pos_ = p + 1;
    if (mode_ != Mode::kInitial) GiveUp();  // ignored elsewhere
    GumboDocument& d = doc_->g.v.document;
    d.has_doctype = true;
    d.name = "html";
    d.public_identifier = CopyString(public_id);
    d.system_identifier = CopyString(system_id);
    d.doc_type_quirks_mode = GUMBO_DOCTYPE_NO_QUIRKS;
    mode_ = Mode::kBeforeHtml;
  }

  std::string_view TagName(std::size_t from, std::size_t* to) {
    std::size_t p = from;
    while (p < s_.size() && !IsSpace(s_[p]) && s_[p] != '/' && s_[p] != '>') ++p;
    if (p >= s_.size()) GiveUp();
    *to = p;
    return s_.substr(from, p - from);
  }

  void StartTagToken() {
    const std::size_t begin = pos_;
    std::size_t after;
    const std::string_view raw = TagName(pos_ + 1, &after);
    StartTag t{};
    t.tag = gumbo_tagn_enum(raw.data(), static_cast<unsigned>(raw.size()));
    if (t.tag == GUMBO_TAG_UNKNOWN) {
      std::string lower;
      for (char c : raw) lower += Lower(c);
      t.name = CopyString(lower);
    }
    pos_ = after;
    attrs_.clear();
    Attributes(attrs_, &t.self_closing);
    t.source = s_.substr(begin, pos_ - begin);
    StartTagIn(t, attrs_);
  }

  void EndTagToken() {
    std::size_t after;
    if (pos_ + 2 >= s_.size() || !IsAlpha(s_[pos_ + 2])) GiveUp();
    const std::string_view raw = TagName(pos_ + 2, &after);
    std::size_t p = after;
    while (p < s_.size() && IsSpace(s_[p])) ++p;
    if (p >= s_.size() || s_[p] != '>') GiveUp();  // attributes or '/' on an end tag
    pos_ = p + 1;
    const GumboTag tag = gumbo_tagn_enum(raw.data(), static_cast<unsigned>(raw.size()));
    EndTagIn(tag, raw);
  }

  // --- the tree builder ---------------------------------------------------

  void Comment(std::string_view body) {
    Node* parent;
    switch (mode_) {
      case Mode::kInitial:
      case Mode::kBeforeHtml:
      case Mode::kAfterAfterBody:
        parent = doc_;
        break;
      case Mode::kAfterBody:
        parent = html_;
        break;
      case Mode::kInHeadNoscript:
        GiveUp();
      default:
        parent = Current();
        break;
    }
    FlushText();
    Node* n = NewNode(GUMBO_NODE_COMMENT);
    n->g.v.text.text = CopyString(body);
    n->g.v.text.original_text = kGumboEmptyString;
    n->g.v.text.start_pos = kGumboEmptySourcePosition;
    Append(parent, n);
  }

  static std::size_t LeadingSpace(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && IsSpace(t[i])) ++i;
    return i;
  }

  void Characters(std::string_view t) {
    while (!t.empty()) {
      switch (mode_) {
        case Mode::kInitial:
        case Mode::kBeforeHtml:
        case Mode::kBeforeHead: {
          const std::size_t space = LeadingSpace(t);
          t.remove_prefix(space);  // ignored
          if (t.empty()) return;
          AnythingElse();
          break;
        }
        case Mode::kInHead:
        case Mode::kInHeadNoscript:
        case Mode::kAfterHead: {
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
          AddText(t);
          return;
        case Mode::kAfterBody:
        case Mode::kAfterAfterBody: {
          const std::size_t space = LeadingSpace(t);
          AddText(t.substr(0, space));  // into the body, which is still open
          t.remove_prefix(space);
          if (t.empty()) return;
          mode_ = Mode::kInBody;
          break;
        }
        case Mode::kInBody:
        case Mode::kInCell:
          AddText(t);
          return;
      }
    }
  }

  // The "anything else" of the modes before the body, for a token that
  // needs the next element up to exist.
  void AnythingElse() {
    switch (mode_) {
      case Mode::kInitial:
        doc_->g.v.document.doc_type_quirks_mode = GUMBO_DOCTYPE_QUIRKS;
        mode_ = Mode::kBeforeHtml;
        return;
      case Mode::kBeforeHtml:
        html_ = ImpliedElement(GUMBO_TAG_HTML);
        Append(doc_, html_);
        stack_.push_back(Open{html_, GUMBO_TAG_HTML, {}, false});
        mode_ = Mode::kBeforeHead;
        return;
      case Mode::kBeforeHead:
        head_ = Push(ImpliedElement(GUMBO_TAG_HEAD), GUMBO_TAG_HEAD, {});
        mode_ = Mode::kInHead;
        return;
      case Mode::kInHead:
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
  bool HeadContent(const StartTag& t, std::vector<Attr>& attrs) {
    switch (kStartKinds[t.tag]) {
      case StartKind::kHeadVoid:
        InsertVoid(MakeElement(t, attrs));
        return true;
      case StartKind::kHeadRaw:
        Push(MakeElement(t, attrs), t.tag, {});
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

  void StartTagIn(const StartTag& t, std::vector<Attr>& attrs) {
    for (;;) {
      switch (mode_) {
        case Mode::kInitial:
          AnythingElse();
          continue;
        case Mode::kBeforeHtml:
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
          if (t.tag == GUMBO_TAG_HTML) GiveUp();
          AnythingElse();
          continue;
        case Mode::kInHead:
          if (HeadContent(t, attrs)) return;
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
            case GUMBO_TAG_TITLE: {
              // Back into the head, which is no longer open.
              FlushText();
              stack_.push_back(Open{head_, GUMBO_TAG_HEAD, {}, false});
              HeadContent(t, attrs);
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
          if (kind == StartKind::kCell || kind == StartKind::kRow ||
              kind == StartKind::kTableSection) {
            // A new cell, row or section closes the open cell.
            const bool td = InScope(GUMBO_TAG_TD, kTableScopeBounds);
            if (!td && !InScope(GUMBO_TAG_TH, kTableScopeBounds)) GiveUp();
            CloseCell(td ? GUMBO_TAG_TD : GUMBO_TAG_TH);
            continue;
          }
          return StartTagInBody(t, attrs);
        }
        case Mode::kInBody:
          return StartTagInBody(t, attrs);
        case Mode::kInRow:
          if (kStartKinds[t.tag] == StartKind::kCell) {
            PopUntilAny({GUMBO_TAG_TR, GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE});
            Push(MakeElement(t, attrs), t.tag, {});
            mode_ = Mode::kInCell;
            return;
          }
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
            PopUntilAny({GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_HTML,
                         GUMBO_TAG_TEMPLATE});
            Push(MakeElement(t, attrs), t.tag, {});
            mode_ = Mode::kInRow;
            return;
          }
          if (kStartKinds[t.tag] == StartKind::kCell) {
            PopUntilAny({GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_HTML,
                         GUMBO_TAG_TEMPLATE});
            Push(ImpliedElement(GUMBO_TAG_TR), GUMBO_TAG_TR, {});
            mode_ = Mode::kInRow;
            continue;
          }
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
          if (t.tag == GUMBO_TAG_HTML) GiveUp();
          mode_ = Mode::kInBody;
          continue;
      }
    }
  }

  void StartTagInTable(const StartTag& t, std::vector<Attr>& attrs) {
    const StartKind kind = kStartKinds[t.tag];
    if (kind == StartKind::kTableSection || kind == StartKind::kRow || kind == StartKind::kCell) {
      PopUntilAny({GUMBO_TAG_TABLE, GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE});
      mode_ = Mode::kInTableBody;
      if (kind == StartKind::kTableSection) {
        Push(MakeElement(t, attrs), t.tag, {});
        return;
      }
      Push(ImpliedElement(GUMBO_TAG_TBODY), GUMBO_TAG_TBODY, {});
      return StartTagIn(t, attrs);
    }
    if (t.tag == GUMBO_TAG_STYLE || t.tag == GUMBO_TAG_SCRIPT) {
      HeadContent(t, attrs);
      return;
    }
    GiveUp();  // moved before the table, or ignored, or a caption/colgroup
  }

  void StartTagInBody(const StartTag& t, std::vector<Attr>& attrs) {
    if (HeadContent(t, attrs)) return;
    switch (kStartKinds[t.tag]) {
      case StartKind::kOrdinary:
      case StartKind::kNoscript:
        Push(MakeElement(t, attrs), t.tag, t.name);
        return;
      case StartKind::kClosesP:
        ClosePInButtonScope();
        Push(MakeElement(t, attrs), t.tag, {});
        return;
      case StartKind::kHeading:
        ClosePInButtonScope();
        if (IsHeading(CurrentTag())) GiveUp();
        Push(MakeElement(t, attrs), t.tag, {});
        return;
      case StartKind::kPre:
        ClosePInButtonScope();
        Push(MakeElement(t, attrs), t.tag, {});
        skip_newline_ = true;
        return;
      case StartKind::kForm:
        if (form_) GiveUp();
        ClosePInButtonScope();
        form_ = Push(MakeElement(t, attrs), t.tag, {});
        return;
      case StartKind::kLi:
      case StartKind::kDdDt:
        CloseListItem(t.tag == GUMBO_TAG_LI);
        ClosePInButtonScope();
        Push(MakeElement(t, attrs), t.tag, {});
        return;
      case StartKind::kButton:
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
      default:
        GiveUp();
    }
  }

  void EndTagIn(GumboTag tag, std::string_view raw) {
    for (;;) {
      switch (mode_) {
        case Mode::kInitial:
        case Mode::kBeforeHtml:
        case Mode::kBeforeHead:
        case Mode::kAfterHead:
          if (tag != GUMBO_TAG_HEAD && tag != GUMBO_TAG_BODY && tag != GUMBO_TAG_HTML) GiveUp();
          if (mode_ == Mode::kAfterHead || tag == GUMBO_TAG_HEAD) GiveUp();
          AnythingElse();
          continue;
        case Mode::kInHead:
          if (tag == GUMBO_TAG_HEAD) {
            Pop();
            mode_ = Mode::kAfterHead;
            return;
          }
          GiveUp();
        case Mode::kInHeadNoscript:
          if (tag != GUMBO_TAG_NOSCRIPT) GiveUp();
          Pop();
          mode_ = Mode::kInHead;
          return;
        case Mode::kInBody:
          return EndTagInBody(tag, raw);
        case Mode::kInCell:
          if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_CAPTION || tag == GUMBO_TAG_COL ||
              tag == GUMBO_TAG_COLGROUP || tag == GUMBO_TAG_HTML)
            GiveUp();  // ignored in a cell
          if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
            if (!InScope(tag, kTableScopeBounds)) GiveUp();
            CloseCell(tag);
            return;
          }
          if (tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT ||
              tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TR) {
            if (!InScope(tag, kTableScopeBounds)) GiveUp();
            CloseCell(InScope(GUMBO_TAG_TD, kTableScopeBounds) ? GUMBO_TAG_TD : GUMBO_TAG_TH);
            continue;
          }
          return EndTagInBody(tag, raw);
        case Mode::kInRow:
          if (tag == GUMBO_TAG_TR || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TBODY ||
              tag == GUMBO_TAG_TFOOT || tag == GUMBO_TAG_THEAD) {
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
            if (tag != GUMBO_TAG_TABLE) return;
            continue;
          }
          return EndTagInTable(tag);
        case Mode::kInTable:
          return EndTagInTable(tag);
        case Mode::kAfterBody:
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

  void CloseCell(GumboTag cell) {
    GenerateImpliedEndTags(GUMBO_TAG_LAST);
    PopThrough(cell);
    mode_ = Mode::kInRow;
  }

  void EndTagInTable(GumboTag tag) {
    if (tag != GUMBO_TAG_TABLE) GiveUp();  // ignored, or moved before the table
    if (!InScope(GUMBO_TAG_TABLE, kTableScopeBounds)) GiveUp();
    PopThrough(GUMBO_TAG_TABLE);
    ResetInsertionMode();
  }

  void EndTagInBody(GumboTag tag, std::string_view raw) {
    if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML) {
      if (!InScope(GUMBO_TAG_BODY, kScopeBounds)) GiveUp();
      mode_ = Mode::kAfterBody;
      if (tag == GUMBO_TAG_HTML) mode_ = Mode::kAfterAfterBody;
      return;
    }
    if (kBlockEnds(tag) || tag == GUMBO_TAG_P || tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DD ||
        tag == GUMBO_TAG_DT) {
      const TagSet& bounds = tag == GUMBO_TAG_P    ? kButtonScopeBounds
                             : tag == GUMBO_TAG_LI ? kListScopeBounds
                                                   : kScopeBounds;
      // A </p> with no p open inserts an empty one; other such end tags are
      // ignored: both are gumbo's.
      if (!InScope(tag, bounds)) GiveUp();
      GenerateImpliedEndTags(tag);
      PopThrough(tag);
      return;
    }
    if (tag == GUMBO_TAG_FORM) {
      Node* form = form_;
      form_ = nullptr;
      if (!form) GiveUp();
      GenerateImpliedEndTags(GUMBO_TAG_LAST);
      // The form leaves the stack alone, whatever is open above it.
      if (Current() != form) GiveUp();
      // gumbo takes the form off the stack without flushing its pending
      // text, so text right before </form> joins the text after it, outside
      // the form (<form>x</form>y: an empty form, then "xy").
      stack_.pop_back();
      return;
    }
    if (IsHeading(tag)) {
      if (!HeadingInScope()) GiveUp();
      GenerateImpliedEndTags(GUMBO_TAG_LAST);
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
    if (tag == GUMBO_TAG_UNKNOWN && !EqualsNoCase(stack_.back().name, raw)) GiveUp();
    Pop();
  }

  void Finish() {
    // End of file: what the modes before the body still need, then nothing.
    while (mode_ == Mode::kInitial || mode_ == Mode::kBeforeHtml || mode_ == Mode::kBeforeHead ||
           mode_ == Mode::kInHead || mode_ == Mode::kAfterHead)
      AnythingElse();
    if (mode_ == Mode::kInHeadNoscript) GiveUp();
    FlushText();
    // Each parent's children become gumbo's vector.
    for (Node* n : containers_) {
      GumboVector& v =
          n->g.type == GUMBO_NODE_DOCUMENT ? n->g.v.document.children : n->g.v.element.children;
      if (n->count == 0) {
        v = kGumboEmptyVector;
        continue;
      }
      auto** data = static_cast<void**>(Alloc(sizeof(void*) * n->count));
      unsigned i = 0;
      for (Node* c = n->first; c; c = c->next) data[i++] = &c->g;
      v = {data, n->count, n->count};
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  const GumboOptions& options_;
  Mode mode_ = Mode::kInitial;
  Node* doc_ = nullptr;
  Node* html_ = nullptr;
  Node* head_ = nullptr;
  Node* form_ = nullptr;
  std::vector<Open> stack_;
  std::vector<Node*> containers_;
  std::vector<Attr> attrs_;
  std::string scratch_;  // a name or value being rewritten
  std::string text_;
  bool text_only_space_ = true;
  bool skip_newline_ = false;
};

}  // namespace

GumboOutput* ParsePlainMarkup(std::string_view html, const GumboOptions& options) {
  // A fragment's tree and a parse cut short at the first error are not the
  // whole document built here: those are gumbo's.
  if (options.fragment_context != GUMBO_TAG_LAST || options.stop_on_first_error) return nullptr;
  if (!PassesInputStreamUnchanged(html)) return nullptr;
  // The input stream turns CR LF and lone CRs into LF before anything else.
  if (html.find('\r') != std::string_view::npos) {
    auto* copy = static_cast<char*>(options.allocator(options.userdata, html.size()));
    std::size_t n = 0;
    for (std::size_t i = 0; i < html.size(); ++i) {
      if (html[i] == '\r') {
        copy[n++] = '\n';
        if (i + 1 < html.size() && html[i + 1] == '\n') ++i;
      } else {
        copy[n++] = html[i];
      }
    }
    html = std::string_view(copy, n);
  }
  try {
    return PlainParser(html, options).Run();
  } catch (const NotPlain&) {
    return nullptr;
  }
}

}  // namespace docseek::html
