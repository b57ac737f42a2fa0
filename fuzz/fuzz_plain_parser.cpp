// SPDX-License-Identifier: MIT
// libFuzzer target: the plain-markup parser against gumbo on arbitrary bytes.
// Where the plain parser builds a tree it must be node for node the tree
// gumbo builds; any difference aborts with the input and the first
// difference. (Giving up is always allowed.) Use the dictionary
// fuzz/plain_parser.dict: random bytes seldom make markup plain enough to be
// built at all.

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dom/arena.h"
#include "platform/html/plain_parser.h"
#include "support/gumbo_tree_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static docseek::dom::Arena arena;
  arena.Reset();
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &docseek::dom::Arena::GumboAllocate;
  options.deallocator = &docseek::dom::Arena::GumboDeallocate;
  options.userdata = &arena;
  options.max_errors = 0;
  const GumboOutput* plain = docseek::html::ParsePlainMarkup(html, options);
  if (!plain) return 0;
  const GumboOutput* gumbo = gumbo_parse_with_options(&options, html.data(), html.size());
  const std::string diff = docseek::test::DiffGumboTrees(plain, gumbo);
  if (!diff.empty()) {
    std::fprintf(stderr, "plain parser and gumbo differ: %s\ninput (%zu bytes): %.*s\n",
                 diff.c_str(), size, static_cast<int>(size), html.data());
    std::abort();
  }
  return 0;
}
