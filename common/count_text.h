// Figures as every message of the program writes them, with thousands separators, so
// that one message never says 34934 where another says 34,934.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wh {

// A number's text with its whole part grouped in threes: "-1000000000.5" ->
// "-1,000,000,000.5".
inline std::string Grouped(std::string_view number) {
  std::string text(number);
  const std::size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  const std::size_t point = text.find_first_not_of("0123456789", sign);
  const std::size_t end = point == std::string::npos ? text.size() : point;
  for (std::size_t i = end; i > sign + 3; i -= 3) text.insert(i - 3, ",");
  return text;
}

// 1234567 -> "1,234,567".
inline std::string Count(std::size_t n) { return Grouped(std::to_string(n)); }

}  // namespace wh
