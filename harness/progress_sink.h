// Where the run commands show their progress: the elapsed time of the run and the number of
// finished passes.
#pragma once

namespace vandrel {

class ProgressSink {
  public:
    virtual ~ProgressSink() = default;

    // Shows both texts and makes them visible at once, time first, then count: in the dialog,
    // each display takes its text and repaints before the call returns, without dispatching
    // any input. `time_text` is the elapsed span as "MM:SS.mmm" followed by a line feed;
    // `count_text` is the pass count in decimal.
    virtual void ShowProgress(const char* time_text, const char* count_text) = 0;
};

}  // namespace vandrel
