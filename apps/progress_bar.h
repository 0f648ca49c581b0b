// A one-line progress bar on standard error, redrawn only when its percentage moves.
#pragma once

#include <cstdio>
#include <string>

namespace wh::app {

class ProgressBar {
public:
  explicit ProgressBar(std::string label = "rendering", std::FILE* out = stderr)
      : label_(std::move(label)), out_(out) {}
  // Work done of work in all; a total of 0 or less reads as done.
  void operator()(int done, int total);
  // A new label, shown from the next redraw on.
  void SetLabel(const std::string& label);
  // Ends the line when a bar was drawn.
  void Finish() const;

private:
  static constexpr int kWidth = 40;
  std::string label_;
  std::FILE* out_;
  int last_ = -1;
};

}  // namespace wh::app
