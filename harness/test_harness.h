// CTestHarness: the self-test of the record reversal engine, without a window.
//
// One test pass generates two files in the current directory, reverses each into a second file
// (with the pass's line limit), reverses that into a third (without limit) and compares the
// third with the first; a correct engine gives the first file back byte for byte. The run
// commands do one or one hundred passes and show the elapsed time and the pass count after
// each. Everything is logged through the LogSink and shown through the ProgressSink given at
// construction; the desktop dialog supplies sinks backed by its controls, the headless runner
// terminal ones. All work is synchronous on the calling thread, and nothing but the two sinks
// is called between passes, so a front end that dispatches no events meanwhile takes no input
// during a run.
#pragma once

#include "harness/log_sink.h"
#include "harness/progress_sink.h"
#include "timekeeping/tick_time.h"

namespace vandrel {

class CFileReverser;

class CTestHarness {
  public:
    // The title line that a front end logs, Blue on White, before any pass.
    static constexpr const char* kTitleLine = "Vandrel v1.0";

    // The scratch files of a pass, relative to the current directory; every pass overwrites
    // them and nothing deletes them.
    static constexpr const char* kFile1a = "_KestruneTmp1a.txt";  // 1,000 lines, CR LF
    static constexpr const char* kFile2a = "_KestruneTmp2a.txt";  // 1a reversed, limited
    static constexpr const char* kFile3a = "_KestruneTmp3a.txt";  // 2a reversed
    static constexpr const char* kFile1b = "_KestruneTmp1b.txt";  // 10,000 lines, "***~|||"
    static constexpr const char* kFile2b = "_KestruneTmp2b.txt";  // 1b reversed, limited
    static constexpr const char* kFile3b = "_KestruneTmp3b.txt";  // 2b reversed

    static constexpr int kLinesA = 1000;
    static constexpr int kLinesB = 10000;
    static constexpr const char* kDelimiterA = "\r\n";
    static constexpr const char* kDelimiterB = "***~|||";
    static constexpr int kChunkSize = 0x10000;
    // The line limit of the limited run command.
    static constexpr int kLimitedRunLimit = 200;
    // Passes of the two hundred-pass commands.
    static constexpr int kLongRunPasses = 100;
    // The span format of the time display: minutes, seconds, milliseconds and a line feed.
    static constexpr const char* kElapsedFormat = "%M:%S.%s\n";

    // Both sinks must outlive the harness.
    CTestHarness(LogSink& log, ProgressSink& progress) : log_(log), progress_(progress) {}
    virtual ~CTestHarness() = default;

    CTestHarness(const CTestHarness&) = delete;
    CTestHarness& operator=(const CTestHarness&) = delete;

    // Writes a generated test file and logs it; see harness/test_file_generator.h.
    void CreateTestFile(const char* path, int lines, const char* delimiter);
    // One generated line; see harness/test_file_generator.h.
    static const char* MakeTestLine(int line_number, const char* delimiter);
    // Byte-for-byte comparison; see harness/file_comparator.h.
    static int CompareFiles(const char* first_path, const char* second_path, int* same);

    // One test pass, logged (all on White):
    //   Blue separator (empty), Navy "    === Creating text files ===",
    //   the generator's lines for kFile1a (kLinesA, CR LF) and kFile1b (kLinesB, "***~|||"),
    //   Blue separator, Navy "    === Testing text file with \r\n delimiter ===" (a literal
    //   backslash-r backslash-n), [failure], [verdict], Blue separator,
    //   Navy "    === Testing text file with ***~||| delimiter ===", [failure], [verdict].
    // Only the first reversal of each file gets `limit` (0: none); the second is unlimited.
    // A file's test fails when its creation, either reversal or the comparison failed. The
    // first failure of each file gets one Red line saying what failed and why: the generator's
    // own for a failed creation, otherwise [failure] (see harness/failure_text.h), whether
    // verdicts are reported or not. With `report_verdicts` nonzero each file's verdict follows:
    // Green "    Re-reversed file matches original file ==> OK" when nothing failed and
    // CompareFiles found the files the same, otherwise Red
    // "    Re-reversed file does not match original file". No failure ends a pass early.
    // The scratch files are opened only as regular files named directly: a symbolic link or
    // a special file at one of their names fails that step and is left alone, and a restored
    // file that is the original file under another name is no match.
    void RunTestPass(int report_verdicts, int limit);

    // The three run commands: note StartTime, do the passes, show the progress after each.
    // OnRunTestOnce: one pass with verdicts and no limit, then UpdateProgress(1).
    void OnRunTestOnce();
    // kLongRunPasses passes with verdicts and no limit, UpdateProgress(i) after pass i, then
    // UpdateProgress(kLongRunPasses) once more to refresh the final time.
    void OnRunTest100Times();
    // As OnRunTest100Times, without verdicts and with the limit kLimitedRunLimit.
    void OnRunTest100TimesLimited();

    // The loop behind the run commands, for any number of passes: StartTime, then for i in
    // 1..`passes` RunTestPass(report_verdicts, limit) and UpdateProgress(i); when `passes` is
    // more than 1, UpdateProgress(passes) once more. Nothing else happens for `passes` <= 0.
    void RunPasses(int passes, int report_verdicts, int limit);

    // Shows the span from StartTime to now, rendered with kElapsedFormat, and `count` in
    // decimal, through the progress sink.
    void UpdateProgress(int count);

    // The moment the current run command started; set by the run commands, read by
    // UpdateProgress. Zero ticks, valid, until the first run.
    CTickTime StartTime{valid, 0};

    // Verdicts logged since construction, by outcome; the headless runner's exit status comes
    // from these.
    int MatchedVerdicts() const { return matched_verdicts_; }
    int MismatchedVerdicts() const { return mismatched_verdicts_; }
    // Red lines logged by the passes since construction (failures and mismatches, reported or
    // not); the headless runner fails when there is any.
    int RedLines() const { return log_.RedLines(); }

  private:
    // Reverses `original` into `reversed` (with `limit`) and that into `restored`, then
    // compares `restored` with `original`, logs the first failure (unless `created` is false:
    // the generator has said why) and the verdict when asked to.
    void TestFile(CFileReverser& reverser, bool created, const char* original, const char* reversed,
                  const char* restored, const char* delimiter, int report_verdicts, int limit);

    RedLineCounter log_;
    ProgressSink& progress_;
    int matched_verdicts_ = 0;
    int mismatched_verdicts_ = 0;
};

}  // namespace vandrel
