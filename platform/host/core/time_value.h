// Host time: integer ticks at 4800 per second, frames of settable length, and
// validity intervals.
#pragma once

#include <climits>

using TimeValue = int;

inline constexpr int TIME_TICKSPERSEC = 4800;
// INT_MIN serves both as the start of an unbounded interval and as the empty marker. An interval
// is empty exactly when both ends are INT_MIN, so the instant at INT_MIN cannot be held.
inline constexpr TimeValue TIME_NegInfinity = INT_MIN;
inline constexpr TimeValue TIME_PosInfinity = INT_MAX;

// Ticks per frame of the scene (160 at 30 frames per second).
int GetTicksPerFrame();
void SetTicksPerFrame(int ticks);
// Whole frames per second of the scene.
int GetFrameRate();
void SetFrameRate(int framesPerSecond);

class Interval {
public:
  // The default interval is empty, equal to NEVER, not FOREVER.
  constexpr Interval() : start_(TIME_NegInfinity), end_(TIME_NegInfinity) {}
  constexpr Interval(TimeValue s, TimeValue e) : start_(s), end_(e) {}

  constexpr TimeValue Start() const { return start_; }
  constexpr TimeValue End() const { return end_; }
  void Set(TimeValue s, TimeValue e) { start_ = s; end_ = e; }
  void SetStart(TimeValue s) { start_ = s; }
  void SetEnd(TimeValue e) { end_ = e; }
  void SetInfinite() { start_ = TIME_NegInfinity; end_ = TIME_PosInfinity; }
  void SetEmpty() { start_ = TIME_NegInfinity; end_ = TIME_NegInfinity; }
  void SetInstant(TimeValue t) { start_ = t; end_ = t; }
  constexpr bool Empty() const { return start_ == TIME_NegInfinity && end_ == TIME_NegInfinity; }
  // An instant interval holds its one tick; an inverted one such as (10, 5) holds none.
  constexpr bool InInterval(TimeValue t) const { return !Empty() && start_ <= t && t <= end_; }
  constexpr bool operator==(const Interval& o) const { return start_ == o.start_ && end_ == o.end_; }
  constexpr bool operator!=(const Interval& o) const { return !(*this == o); }
  // Intersection; disjoint intervals give the empty one.
  Interval& operator&=(const Interval& o) {
    // Example: (0, 100) & (50, 200) gives (50, 100). (0, 10) & (20, 30) gives s = 20 > e = 10, and
    // so the empty interval.
    if (Empty() || o.Empty()) { SetEmpty(); return *this; }
    const TimeValue s = start_ > o.start_ ? start_ : o.start_;
    const TimeValue e = end_ < o.end_ ? end_ : o.end_;
    if (s > e) SetEmpty(); else Set(s, e);
    return *this;
  }
  Interval operator&(const Interval& o) const { Interval r = *this; r &= o; return r; }

private:
  TimeValue start_;
  TimeValue end_;
};

// Equals what SetInfinite produces.
inline constexpr Interval FOREVER{TIME_NegInfinity, TIME_PosInfinity};
inline constexpr Interval NEVER{TIME_NegInfinity, TIME_NegInfinity};
