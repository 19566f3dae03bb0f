// The run commands of CTestHarness and their progress display.

#include <cstdint>
#include <cstdio>
#include <string>

#include "harness/test_harness.h"

namespace vandrel {

void CTestHarness::OnRunTestOnce() {
    RunPasses(1, 1, 0);
}

void CTestHarness::OnRunTest100Times() {
    RunPasses(kLongRunPasses, 1, 0);
}

void CTestHarness::OnRunTest100TimesLimited() {
    RunPasses(kLongRunPasses, 0, kLimitedRunLimit);
}

void CTestHarness::RunPasses(int passes, int report_verdicts, int limit) {
    StartTime = CTickTime::GetCurrentTime();
    // A 64-bit counter, so that `passes` == INT_MAX ends the loop instead of overflowing it.
    for (std::int64_t i = 1; i <= passes; ++i) {
        RunTestPass(report_verdicts, limit);
        UpdateProgress(static_cast<int>(i));
    }
    if (passes > 1) {
        UpdateProgress(passes);
    }
}

void CTestHarness::UpdateProgress(int count) {
    const CTickTimeSpan elapsed = CTickTime::GetCurrentTime() - StartTime;
    const std::string time_text = elapsed.Format(kElapsedFormat);
    char count_text[16];
    std::snprintf(count_text, sizeof count_text, "%d", count);
    progress_.ShowProgress(time_text.c_str(), count_text);
}

}  // namespace vandrel
