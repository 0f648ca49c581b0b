// A progress line that fails allocations from the moment a chosen stage of a job
// begins, for the test programs that replace operator new (failing_allocations.h,
// included by the one source that includes this header). A job shows each long stage
// by its words as it starts; the line hears them on its stream and arms the failure
// there, so that a test fails a step where it starts rather than by counting the
// allocations before it.
#pragma once

#include "../failing_allocations.h"
#include "apps/progress_line.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <sys/types.h>

namespace whtest {

class FailingAtStage {
public:
  // From the stage whose words hold `stage` on: the next allocation fails (`turn` 1,
  // or the turn-th), or every one of `from` bytes or more (0: none by its size); until
  // a stage whose words hold `until` begins, when it is not empty.
  FailingAtStage(std::string stage, long turn, std::size_t from, std::string until = {})
      : stage_(std::move(stage)), until_(std::move(until)), turn_(turn), from_(from) {
    file_ = ::fopencookie(this, "w", cookie_io_functions_t{nullptr, &Write, nullptr, nullptr});
    line_ = std::make_unique<wh::app::ProgressLine>(file_, true);
  }
  ~FailingAtStage() {
    Disarm();
    line_.reset();
    std::fclose(file_);
  }
  FailingAtStage(const FailingAtStage&) = delete;
  FailingAtStage& operator=(const FailingAtStage&) = delete;

  wh::app::ProgressLine* Line() { return line_.get(); }
  // Whether the stage began.
  bool Reached() const { return reached_.load(); }
  // Allocations succeed again.
  static void Disarm() {
    failing_allocations::failIn = 0;
    failing_allocations::failFrom = 0;
  }

private:
  // The line's text as it is drawn; nothing here allocates.
  static ssize_t Write(void* cookie, const char* text, std::size_t size) {
    auto* self = static_cast<FailingAtStage*>(cookie);
    const std::string_view words(text, size);
    if (self->reached_.load() && !self->until_.empty() && words.find(self->until_) != std::string_view::npos)
      Disarm();
    if (words.find(self->stage_) != std::string_view::npos && !self->reached_.exchange(true)) {
      failing_allocations::failFrom = self->from_;
      failing_allocations::failIn = self->turn_;
    }
    return static_cast<ssize_t>(size);
  }

  std::string stage_;
  std::string until_;
  long turn_;
  std::size_t from_;
  std::atomic<bool> reached_{false};
  std::FILE* file_ = nullptr;
  std::unique_ptr<wh::app::ProgressLine> line_;
};

}  // namespace whtest
