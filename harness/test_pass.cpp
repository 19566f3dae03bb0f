// The members of CTestHarness that generate, compare and run one test pass.

#include "engine/file_reverser.h"
#include "harness/file_comparator.h"
#include "harness/test_file_generator.h"
#include "harness/test_harness.h"
#include "platform/colors.h"

namespace vandrel {

void CTestHarness::CreateTestFile(const char* path, int lines, const char* delimiter) {
    vandrel::CreateTestFile(log_, path, lines, delimiter);
}

const char* CTestHarness::MakeTestLine(int lineNumber, const char* delimiter) {
    return vandrel::MakeTestLine(lineNumber, delimiter);
}

int CTestHarness::CompareFiles(const char* firstPath, const char* secondPath, int* same) {
    return vandrel::CompareFiles(firstPath, secondPath, same);
}

void CTestHarness::RunTestPass(int reportVerdicts, int limit) {
    log_.AddLine(Blue, White, "");
    log_.Printf(Navy, White, 0, "    === Creating text files ===");
    CreateTestFile(kFile1a, kLinesA, kDelimiterA);
    CreateTestFile(kFile1b, kLinesB, kDelimiterB);

    log_.AddLine(Blue, White, "");
    log_.Printf(Navy, White, 0, "    === Testing text file with \\r\\n delimiter ===");
    // One reverser serves all four reversals of the pass.
    ::CFileReverser reverser(kChunkSize);
    TestFile(reverser, kFile1a, kFile2a, kFile3a, kDelimiterA, reportVerdicts, limit);

    log_.AddLine(Blue, White, "");
    log_.Printf(Navy, White, 0, "    === Testing text file with ***~||| delimiter ===");
    TestFile(reverser, kFile1b, kFile2b, kFile3b, kDelimiterB, reportVerdicts, limit);
}

void CTestHarness::TestFile(::CFileReverser& reverser, const char* original, const char* reversed,
                            const char* restored, const char* delimiter, int reportVerdicts,
                            int limit) {
    // The results of the reversals are not consulted: the comparison judges the outcome.
    reverser.ReverseFile(original, reversed, 0, limit, delimiter);
    reverser.ReverseFile(reversed, restored, 0, 0, delimiter);
    int same = 0;
    const int compared = CompareFiles(restored, original, &same);
    if (!reportVerdicts) {
        return;
    }
    if (compared != 0 && same != 0) {
        ++matched_verdicts_;
        log_.Printf(Green, White, 0, "    Re-reversed file matches original file ==> OK");
    } else {
        ++mismatched_verdicts_;
        log_.Printf(Red, White, 0, "    Re-reversed file does not match original file");
    }
}

}  // namespace vandrel
