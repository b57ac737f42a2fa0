// SPDX-License-Identifier: MIT
#pragma once

// The character references a page in plain markup may use: numeric ones of
// printable characters and the common named ones, each with its semicolon.
// Anything else the tokenizer might decode (about two thousand more names,
// the legacy names it reads without a semicolon, numbers it replaces) is left
// to gumbo, which knows them all.

#include <cstddef>
#include <string>
#include <string_view>

namespace docseek::html {

enum class PlainCharRef {
  kDecoded,  // a reference; its character was appended
  kLiteral,  // not a reference: the '&' (and the name after it) appended as text
  kUnknown,  // perhaps a reference this reader does not decode; nothing appended
};

// Reads at s[*pos] == '&'. On kDecoded and kLiteral, appends to `out` and
// moves *pos past what was read; on kUnknown leaves both alone.
PlainCharRef ReadPlainCharRef(std::string_view s, std::size_t* pos, std::string& out);

}  // namespace docseek::html
