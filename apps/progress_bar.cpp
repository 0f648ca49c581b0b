/*
 * Draws a one-line text bar that redraws in place only when the whole percent changes, and ends
 * its line when the label changes or at Finish.
 */
#include "apps/progress_bar.h"

#include <algorithm>

namespace wh::app {

void ProgressBar::operator()(int done, int total) {
  // long long keeps done x 100 from overflowing; a total of zero shows 100%.
  const int percent = total > 0 ? std::clamp(static_cast<int>(static_cast<long long>(done) * 100 / total), 0, 100) : 100;
  if (percent == last_) return;
  last_ = percent;
  const int filled = percent * kWidth / 100;
  std::fprintf(out_, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(), percent);
  std::fflush(out_);
}

void ProgressBar::SetLabel(const std::string& label) {
  if (label == label_) return;
  // Ends the previous label's line only if it drew one.
  if (last_ >= 0) std::fputc('\n', out_);
  label_ = label;
  last_ = -1;
}

void ProgressBar::Finish() const {
  if (last_ >= 0) std::fputc('\n', out_);
}

}  // namespace wh::app
