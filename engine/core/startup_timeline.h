#pragma once
// Where the time before the first picture goes: each phase of start-up marks the moment
// it ends, in milliseconds since the program's statics were set up (just before main;
// the loader's work before that is estimated apart). Marks after the first frame are not
// kept; --verbose prints the list once that frame is shown.
#include <string>
#include <string_view>
#include <vector>

namespace vantage::startup {

struct Mark {
  std::string phase;
  double ms;     // since the statics were set up
  bool on_main;  // marked by the thread the program started on
};

// Milliseconds from the program's statics being set up to now.
double MsSinceStart();

// How long the process ran before its statics were set up (the loader, the libraries'
// own start-up), from the kernel's record of when it began: coarse (the kernel counts in
// ticks, usually 10 ms, rounding the start down), and 0 where it cannot be read.
double MsBeforeStart();

// Notes that `phase` has just finished. Safe from any thread; a no-op once the first
// frame is shown.
void MarkPhase(std::string_view phase);

// Marks "first frame presented" and closes the timeline: later marks are dropped.
// Returns the time of that mark (or of the first one, when called again).
double FirstFrameShown();

// The marks so far, in the order they were made.
std::vector<Mark> Marks();

// The timeline as lines, "  123.4 ms  +12.3  phase"; a phase that ended on another
// thread is flagged and its step counted from the last main-thread mark.
std::string Describe();

}  // namespace vantage::startup
