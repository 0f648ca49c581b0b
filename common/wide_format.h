// Wide texts of the plug-ins: printf-style formatting into a bounded buffer,
// widening UTF-8 texts and narrowing wide ones. glibc's wide printf has no "%hs"
// for a narrow argument, so a narrow text is widened first and passed as "%ls".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>

namespace wh {

// Formats like swprintf into a buffer of `size` characters (size >= 1) and answers the
// text, cut to its first size - 1 characters when longer. swprintf itself leaves a cut
// buffer unterminated, so never read its buffer as a string directly.
inline std::wstring FormatWide(std::size_t size, const wchar_t* format, ...) {
  std::wstring text(size, L'\0');
  va_list args;
  va_start(args, format);
  std::vswprintf(text.data(), size, format, args);
  va_end(args);
  text[size - 1] = L'\0';
  text.resize(std::wcslen(text.c_str()));
  return text;
}

// The UTF-8 text as wide characters; a byte that starts no valid sequence becomes
// U+FFFD, so a damaged text still shows.
std::wstring Widen(std::string_view text);

// The wide text as UTF-8; a value that is no Unicode scalar becomes U+FFFD.
std::string Narrow(std::wstring_view text);

}  // namespace wh
