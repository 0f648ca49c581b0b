#include "common/wide_format.h"

#include <gtest/gtest.h>

namespace {

TEST(WideFormat, WidensUtf8AndMarksDamagedBytes) {
  struct Case {
    std::string narrow;
    std::wstring wide;
  };
  const Case cases[] = {
      {"", L""},
      {"GeForce RTX 3080", L"GeForce RTX 3080"},
      {"C:\\Szen\xC3\xA9", L"C:\\Szen\u00E9"},            // two-byte sequence
      {"\xE2\x82\xAC 5", L"\u20AC 5"},                    // three bytes
      {"\xF0\x9F\x8C\xB3", L"\U0001F333"},                // four bytes
      {"a\xE9" "b", L"a\uFFFDb"},                         // Latin-1 byte, not UTF-8
      {"\x80\xBF", L"\uFFFD\uFFFD"},                      // lone continuation bytes
      {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong form
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xE2\x82", L"\uFFFD\uFFFD"},                      // cut at the end
      {std::string("x\0y", 3), std::wstring(L"x\0y", 3)},  // embedded zero kept
  };
  for (const Case& c : cases) EXPECT_EQ(wh::Widen(c.narrow), c.wide) << c.narrow;
}

TEST(WideFormat, NarrowsToUtf8AndMarksValuesThatAreNoCharacters) {
  // Every valid text comes back as it was widened.
  for (const char* text : {"", "plain", "C:\\Szen\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x8C\xB3"})
    EXPECT_EQ(wh::Narrow(wh::Widen(text)), text);
  EXPECT_EQ(wh::Narrow(std::wstring(L"x\0y", 3)), std::string("x\0y", 3));
  // A lone surrogate and a value beyond Unicode.
  EXPECT_EQ(wh::Narrow(std::wstring{static_cast<wchar_t>(0xD800), L'a', static_cast<wchar_t>(0x110000)}),
            "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD");
}

TEST(WideFormat, FormatsNarrowTextsOnceWidenedAndCutsLongOnes) {
  const std::wstring device = wh::Widen("Device \xC3\xA9");
  EXPECT_EQ(wh::FormatWide(64, L"GPU: %ls, %d MB", device.c_str(), 8192), L"GPU: Device \u00E9, 8192 MB");
  EXPECT_EQ(wh::FormatWide(6, L"%ls", L"abcdefgh"), L"abcde");
  EXPECT_EQ(wh::FormatWide(1, L"%d", 42), L"");
}

}  // namespace
