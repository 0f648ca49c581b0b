/*
 * Converts between UTF-8 bytes and wide characters holding code points, replacing anything that is
 * not a well-formed scalar with U+FFFD. Widen decodes one sequence at a time. On any defect it
 * emits one replacement and advances a single byte, so the following bytes are read again as fresh
 * starts. Narrow encodes each wide character in one to four bytes.
 */
#include "common/wide_format.h"

namespace wh {

std::wstring Widen(std::string_view text) {
  std::wstring out;
  // Each step consumes at least one byte and emits one character, so the output is never longer
  // than the input.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t code = lead;
    char32_t least = 0;  // the smallest code point of this length: longer forms are invalid
    // Leads C0, C1 and F5 to FF are left out, since C0 and C1 start only overlong forms and F5 and
    // above start sequences past U+10FFFF.
    if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, code = lead & 0x07u, least = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0x80) {
      extra = 4;  // a continuation byte or a lead that no valid text holds
    }
    std::size_t k = 1;
    // The loop stops at the end of the text or at a byte that is not a continuation, leaving k at
    // most extra, which fails the validity test.
    for (; k <= extra && extra < 4 && i + k < text.size(); ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) break;
      code = (code << 6) | (next & 0x3Fu);
    }
    // For example, E0 80 80 decodes to 0, which is below 0x800 and so overlong, and ED A0 80
    // decodes to the surrogate 0xD800; both are rejected.
    const bool valid = extra < 4 && k > extra && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      out.push_back(L'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(code));
    i += extra + 1;
  }
  return out;
}

std::string Narrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t w : text) {
    auto code = static_cast<char32_t>(w);
    // A negative signed wchar_t converts to a large char32_t above 0x10FFFF, so it also becomes
    // U+FFFD.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      // For example, U+00E9 becomes C3 A9, from 0xE9 >> 6 = 3 and 0xE9 & 0x3F = 0x29.
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace wh
