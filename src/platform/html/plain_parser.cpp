// SPDX-License-Identifier: MIT
#include "platform/html/plain_parser.h"

#include <cstddef>
#include <string_view>

#include "platform/html/input_stream.h"
#include "platform/html/plain_parser_impl.h"

namespace docseek::html {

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
    return plain::PlainParser(html, options).Run();
  } catch (const plain::NotPlain&) {
    return nullptr;
  }
}

}  // namespace docseek::html
