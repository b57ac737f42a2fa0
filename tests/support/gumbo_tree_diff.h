// SPDX-License-Identifier: MIT
#pragma once

// Compares two gumbo trees field by field, for everything the document reads
// of a tree: node types, parents and indexes, element tags, namespaces and
// the source names of unknown tags, attributes (namespace, name, value, in
// order), text and comment text, the doctype and the quirks mode. Used to
// hold the plain-markup parser to what gumbo builds.

#include <gumbo.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace docseek::test {

inline std::string GumboNodeName(const GumboNode* n) {
  switch (n->type) {
    case GUMBO_NODE_DOCUMENT:
      return "#document";
    case GUMBO_NODE_TEXT:
      return std::string("#text \"") + n->v.text.text + "\"";
    case GUMBO_NODE_WHITESPACE:
      return std::string("#whitespace \"") + n->v.text.text + "\"";
    case GUMBO_NODE_CDATA:
      return "#cdata";
    case GUMBO_NODE_COMMENT:
      return std::string("#comment \"") + n->v.text.text + "\"";
    default: {
      if (n->v.element.tag != GUMBO_TAG_UNKNOWN)
        return std::string("<") + gumbo_normalized_tagname(n->v.element.tag) + ">";
      GumboStringPiece piece = n->v.element.original_tag;
      gumbo_tag_from_original_text(&piece);
      return "<?" + std::string(piece.data ? piece.data : "", piece.length) + ">";
    }
  }
}

// "" when the trees agree, else where and how they first differ.
inline std::string DiffGumboTrees(const GumboOutput* a, const GumboOutput* b) {
  const GumboDocument& da = a->document->v.document;
  const GumboDocument& db = b->document->v.document;
  if (da.has_doctype != db.has_doctype) return "doctype presence differs";
  if (da.has_doctype && (std::strcmp(da.name, db.name) != 0 ||
                         std::strcmp(da.public_identifier, db.public_identifier) != 0 ||
                         std::strcmp(da.system_identifier, db.system_identifier) != 0))
    return "doctype differs";
  if (da.doc_type_quirks_mode != db.doc_type_quirks_mode) return "quirks mode differs";
  std::vector<std::pair<const GumboNode*, const GumboNode*>> todo{{a->document, b->document}};
  std::string path;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    const std::string where =
        GumboNodeName(x) + " (parent " + (x->parent ? GumboNodeName(x->parent) : "none") + ")";
    if (x->type != y->type) return where + ": type differs from " + GumboNodeName(y);
    if (x->type == GUMBO_NODE_TEXT || x->type == GUMBO_NODE_WHITESPACE ||
        x->type == GUMBO_NODE_CDATA || x->type == GUMBO_NODE_COMMENT) {
      if (std::strcmp(x->v.text.text, y->v.text.text) != 0)
        return where + ": text differs from " + GumboNodeName(y);
      continue;
    }
    const GumboVector& kx =
        x->type == GUMBO_NODE_DOCUMENT ? x->v.document.children : x->v.element.children;
    const GumboVector& ky =
        y->type == GUMBO_NODE_DOCUMENT ? y->v.document.children : y->v.element.children;
    if (x->type != GUMBO_NODE_DOCUMENT) {
      const GumboElement& ex = x->v.element;
      const GumboElement& ey = y->v.element;
      if (ex.tag != ey.tag || ex.tag_namespace != ey.tag_namespace ||
          GumboNodeName(x) != GumboNodeName(y))
        return where + ": element differs from " + GumboNodeName(y);
      if (ex.attributes.length != ey.attributes.length)
        return where + ": attribute count " + std::to_string(ex.attributes.length) + " vs " +
               std::to_string(ey.attributes.length);
      for (unsigned i = 0; i < ex.attributes.length; ++i) {
        const auto* p = static_cast<const GumboAttribute*>(ex.attributes.data[i]);
        const auto* q = static_cast<const GumboAttribute*>(ey.attributes.data[i]);
        if (p->attr_namespace != q->attr_namespace || std::strcmp(p->name, q->name) != 0 ||
            std::strcmp(p->value, q->value) != 0)
          return where + ": attribute " + p->name + "=\"" + p->value + "\" vs " + q->name + "=\"" +
                 q->value + "\"";
      }
    }
    if (kx.length != ky.length)
      return where + ": " + std::to_string(kx.length) + " children vs " + std::to_string(ky.length);
    for (unsigned i = kx.length; i-- > 0;) {
      const auto* cx = static_cast<const GumboNode*>(kx.data[i]);
      const auto* cy = static_cast<const GumboNode*>(ky.data[i]);
      if (cx->parent != x || cx->index_within_parent != i)
        return GumboNodeName(cx) + ": parent or index wrong";
      todo.emplace_back(cx, cy);
    }
  }
  return "";
}

}  // namespace docseek::test
