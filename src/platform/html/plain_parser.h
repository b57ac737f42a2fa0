// SPDX-License-Identifier: MIT
#pragma once

// A fast parser for plain markup: pages whose tree the HTML parsing algorithm
// builds without any of its repairs (no misnested formatting elements, no
// foster parenting, no foreign content, no ignored tokens). Such a page's
// tree is the nesting its tags say, with the implied html/head/body/tbody/tr
// elements and the end tags that may be left out (p, li, dd, dt, ...), and
// building it directly costs a fraction of what gumbo's general tokenizer and
// tree builder cost per byte.
//
// The tree is gumbo's own node type, node for node what gumbo 0.10.1 builds
// for the same bytes: children, parents and their indexes, element tags and
// namespaces, attributes (names lowercased, first of duplicates kept, values
// with their character references decoded) and the text of text and comment
// nodes, and the document's doctype and quirks mode. Source positions and
// parse flags are not filled in (nothing reads them).
//
// Wherever the markup needs more than this (a construct the algorithm
// repairs, a rare character reference, a doctype with identifiers, ...) the
// parser gives up and the caller parses with gumbo: it never guesses.

#include <gumbo.h>

#include <string_view>

namespace docseek::html {

// The tree of `html` (UTF-8, as the input stream escaping left it), built in
// memory from `options.allocator` (nothing is ever freed through
// `options.deallocator`; the allocator owns the tree), or nullptr when the
// page is not plain markup. `html` must outlive the tree: element tags point
// into it. On nullptr some memory may have been taken from the allocator.
// Also nullptr for a fragment (`options.fragment_context`) or with
// `options.stop_on_first_error`: only whole documents are built here.
GumboOutput* ParsePlainMarkup(std::string_view html, const GumboOptions& options);

}  // namespace docseek::html
