#pragma once
// Frames held to a fixed rate by when each is due, not by how long the last one took:
// a frame that ran late is made up by the frames after it, so a cap of 60 gives 60
// frames a second whenever the work fits on average, instead of fewer every time one
// frame runs long. A frame more than a whole interval late starts the schedule over
// rather than rushing a burst of frames to catch up.
#include <chrono>

namespace vantage::render {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // The moment the frame that has just finished at `now` may give way to the next one,
  // for frames `interval` apart (now itself when it is late); moves the schedule on.
  Clock::time_point Next(Clock::time_point now, Clock::duration interval) {
    if (!started_ || now > due_ + interval) {
      due_ = now;
      started_ = true;
    }
    const Clock::time_point end = now < due_ ? due_ : now;
    due_ += interval;
    return end;
  }

  // Forgets the schedule: frames paced by something else (the display's vsync) for a
  // while leave no debt or credit behind.
  void Restart() { started_ = false; }

 private:
  Clock::time_point due_{};
  bool started_ = false;
};

}  // namespace vantage::render
