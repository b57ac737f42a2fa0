// SPDX-License-Identifier: MIT
// The plain-markup parser's tokenizer: text, tags and their attributes,
// comments, the doctype, and the raw text of script, style and the like.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/char_refs.h"
#include "platform/html/plain_parser_impl.h"

namespace docseek::html::plain {
namespace {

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

}  // namespace

// The character reference at s_[pos_] ('&'), appended to `out`.
void PlainParser::CharRef(std::string& out) {
  if (ReadPlainCharRef(s_, &pos_, out) == PlainCharRef::kUnknown) GiveUp();
}

// Text up to the next '<' that may start markup.
void PlainParser::Text() {
  std::string decoded;
  const std::size_t start = pos_;
  bool refs = false;
  while (pos_ < s_.size()) {
    const char c = s_[pos_];
    if (c == '<') {
      const char n = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
      if (IsAsciiAlpha(n) || n == '/' || n == '!' || n == '?') break;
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
void PlainParser::Attributes(std::vector<Attr>& attrs, bool* self_closing) {
  *self_closing = false;
  for (;;) {
    while (pos_ < s_.size() && IsAsciiWhitespace(s_[pos_])) ++pos_;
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
      if (IsAsciiWhitespace(c) || c == '/' || c == '>' || c == '=') break;
      if (c == '"' || c == '\'' || c == '<') GiveUp();
      upper = upper || (c >= 'A' && c <= 'Z');
      ++pos_;
    }
    std::string_view name = s_.substr(name_from, pos_ - name_from);
    if (upper) {
      scratch_ = text::AsciiLowered(name);
      name = scratch_;
    }
    bool duplicate = false;
    for (const Attr& a : attrs) duplicate = duplicate || a.name == name;
    if (!duplicate) name = CopyString(name);
    while (pos_ < s_.size() && IsAsciiWhitespace(s_[pos_])) ++pos_;
    std::string_view value;
    const bool has_value = pos_ < s_.size() && s_[pos_] == '=';
    if (has_value) {
      ++pos_;
      while (pos_ < s_.size() && IsAsciiWhitespace(s_[pos_])) ++pos_;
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
        if (quoted ? c == quote : (IsAsciiWhitespace(c) || c == '>')) break;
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
      value = decoded ? std::string_view(scratch_) : s_.substr(value_from, pos_ - value_from);
      if (quoted) ++pos_;
    }
    // gumbo clears its name buffer after a duplicate only when it records
    // the error, so with max_errors reached (docseek's 0) the name of a
    // duplicate without a value is glued to the next attribute's name
    // (<a b b c> gets "b" and "bc"). A value or the tag's end clears it.
    if (duplicate && !has_value && pos_ < s_.size() && s_[pos_] != '>' && s_[pos_] != '/') GiveUp();
    if (!duplicate) attrs.push_back(Attr{name.data(), CopyString(value)});
  }
}

// The end of raw text or RCDATA of element `name`: the index of "</name"
// followed by white space, '/' or '>'.
std::size_t PlainParser::RawTextEnd(std::string_view name) const {
  std::size_t p = pos_;
  for (;;) {
    p = s_.find("</", p);
    if (p == std::string_view::npos) GiveUp();  // runs to the end of the page
    const std::size_t after = p + 2 + name.size();
    if (after < s_.size() && EqualsIgnoringAsciiCase(s_.substr(p + 2, name.size()), name) &&
        (IsAsciiWhitespace(s_[after]) || s_[after] == '/' || s_[after] == '>')) {
      return p;
    }
    p += 2;
  }
}

// Raw text, script data or RCDATA of the element just pushed, then its end
// tag, which must be plain "</name>".
void PlainParser::RawText(std::string_view name, bool rcdata, bool script) {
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
        if (EqualsIgnoringAsciiCase(body.substr(lt + 1, 6), "script")) GiveUp();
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
void PlainParser::Step() {
  const char n = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
  // A '<' that starts no markup ("a < b", "<3", a last "<") is text.
  if (s_[pos_] != '<' || !(IsAsciiAlpha(n) || n == '/' || n == '!' || n == '?')) return Text();
  // Whatever comes next, a newline right after <pre> or <textarea> is
  // dropped only if it is the very next character.
  skip_newline_ = false;
  if (IsAsciiAlpha(n)) return StartTagToken();
  if (n == '/') return EndTagToken();
  if (n == '!') {
    if (s_.substr(pos_, 4) == "<!--") return CommentToken();
    if (EqualsIgnoringAsciiCase(s_.substr(pos_ + 2, 7), "doctype")) return DoctypeToken();
  }
  GiveUp();  // bogus comments, "</>" and the like
}

void PlainParser::CommentToken() {
  const std::size_t from = pos_ + 4;
  const std::size_t close = s_.find("-->", from);
  if (close == std::string_view::npos) GiveUp();
  const std::string_view body = s_.substr(from, close - from);
  if (s_.substr(from, 1) == ">" || s_.substr(from, 2) == "->") GiveUp();
  if (body.find("--!") != std::string_view::npos) GiveUp();
  pos_ = close + 3;
  Comment(body);
}

void PlainParser::DoctypeToken() {
  // "<!DOCTYPE html>", optionally with the public identifier of a common
  // HTML 4 or XHTML document type and any system identifier but the one
  // gumbo treats as quirky. gumbo compares the identifiers with its quirks
  // lists as whole strings, so all of these leave the document without
  // quirks. Other names, identifiers and malformed doctypes are gumbo's.
  std::size_t p = pos_ + 9;
  const auto skip_space = [&] {
    const std::size_t from = p;
    while (p < s_.size() && IsAsciiWhitespace(s_[p])) ++p;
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
  if (!skip_space() || !EqualsIgnoringAsciiCase(s_.substr(p, 4), "html")) GiveUp();
  p += 4;
  const bool space = skip_space();
  std::string_view public_id, system_id;
  if (p >= s_.size()) GiveUp();
  if (s_[p] != '>') {
    if (!space) GiveUp();
    const std::string_view keyword = s_.substr(p, 6);
    p += 6;
    if (EqualsIgnoringAsciiCase(keyword, "public")) {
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
    } else if (EqualsIgnoringAsciiCase(keyword, "system")) {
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

std::string_view PlainParser::TagName(std::size_t from, std::size_t* to) {
  std::size_t p = from;
  while (p < s_.size() && !IsAsciiWhitespace(s_[p]) && s_[p] != '/' && s_[p] != '>') ++p;
  if (p >= s_.size()) GiveUp();
  *to = p;
  return s_.substr(from, p - from);
}

void PlainParser::StartTagToken() {
  const std::size_t begin = pos_;
  std::size_t after;
  const std::string_view raw = TagName(pos_ + 1, &after);
  StartTag t{};
  t.tag = gumbo_tagn_enum(raw.data(), static_cast<unsigned>(raw.size()));
  if (t.tag == GUMBO_TAG_UNKNOWN) t.name = CopyString(text::AsciiLowered(raw));
  pos_ = after;
  attrs_.clear();
  Attributes(attrs_, &t.self_closing);
  t.source = s_.substr(begin, pos_ - begin);
  StartTagIn(t, attrs_);
}

void PlainParser::EndTagToken() {
  std::size_t after;
  if (pos_ + 2 >= s_.size() || !IsAsciiAlpha(s_[pos_ + 2])) GiveUp();
  const std::string_view raw = TagName(pos_ + 2, &after);
  std::size_t p = after;
  while (p < s_.size() && IsAsciiWhitespace(s_[p])) ++p;
  if (p >= s_.size() || s_[p] != '>') GiveUp();  // attributes or '/' on an end tag
  pos_ = p + 1;
  const GumboTag tag = gumbo_tagn_enum(raw.data(), static_cast<unsigned>(raw.size()));
  EndTagIn(tag, raw);
}

}  // namespace docseek::html::plain
