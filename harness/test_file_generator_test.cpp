#include "harness/test_file_generator.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness/failure_text.h"
#include "harness/recording_sinks.h"
#include "harness/test_support.h"
#include "platform/colors.h"
#include "platform/fault_injection.h"
#include "platform/file.h"

namespace vandrel {
namespace {

using testing::ReadFile;
using testing::ScopedTempCwd;
using testing::WriteFile;

// The letter count MakeTestLine derives from one rand() value.
std::size_t ExpectedLetterCount(int random_value) {
    const std::size_t n = static_cast<std::size_t>(random_value & 0x3F);
    return n == 0 ? kTestLettersLength : n;
}

// Checks one line against the line format and returns its letter count (0 when it does not
// match at all).
std::size_t CheckLine(const std::string& line, int line_number, const std::string& delimiter) {
    const std::string head = "BEGINNING OF LINE " + std::to_string(line_number) + " <";
    const std::string tail = "> END OF LINE " + std::to_string(line_number) + " " + delimiter;
    if (line.size() < head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
        ADD_FAILURE() << "line " << line_number << " has the wrong frame: " << line;
        return 0;
    }
    const std::string letters = line.substr(head.size(), line.size() - head.size() - tail.size());
    EXPECT_EQ(letters, std::string(kTestLetters, letters.size())) << "line " << line_number;
    return letters.size();
}

TEST(MakeTestLineTest, FollowsTheLineFormatAndTheLetterCountRuleOfRand) {
    // The letter counts come from the C library's rand() after srand; replaying the same seed
    // gives the counts each line must have.
    const unsigned seed = 12345;
    std::srand(seed);
    std::vector<int> randoms;
    const int kLines = 4000;
    randoms.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        randoms.push_back(std::rand());
    }
    std::srand(seed);
    bool saw_every_count[kTestLettersLength + 1] = {};
    for (int i = 0; i < kLines; ++i) {
        const int line_number = i < 3000 ? i + 1 : INT_MAX - i;
        const std::string line = MakeTestLine(line_number, "\r\n");
        const std::size_t letters = CheckLine(line, line_number, "\r\n");
        ASSERT_EQ(letters, ExpectedLetterCount(randoms[i])) << "line " << line_number;
        EXPECT_EQ(line.size(), 35 + 2 * std::to_string(line_number).size() + letters + 2);
        saw_every_count[letters] = true;
    }
    // With 4,000 lines every allowed count turns up, and no other.
    for (std::size_t n = 1; n <= kTestLettersLength; ++n) {
        EXPECT_EQ(saw_every_count[n], n <= 63 || n == kTestLettersLength) << n << " letters";
    }
}

TEST(MakeTestLineTest, ExampleLineAndUnusualDelimiters) {
    std::srand(1);
    const std::string seven = MakeTestLine(7, "***~|||");
    CheckLine(seven, 7, "***~|||");

    // A delimiter far longer than any test file's still comes out whole.
    const std::string long_delimiter(5000, '#');
    const std::string long_line = MakeTestLine(123456, long_delimiter.c_str());
    CheckLine(long_line, 123456, long_delimiter);
    // And the buffer still serves ordinary lines afterwards.
    CheckLine(MakeTestLine(8, "\r\n"), 8, "\r\n");

    // A null delimiter is the empty one; a negative number is printed with its sign.
    CheckLine(MakeTestLine(9, nullptr), 9, "");
    CheckLine(MakeTestLine(INT_MIN, "\n"), INT_MIN, "\n");
}

// The line as the three formatted pieces give it, the way the format is written down.
std::string SnprintfLine(int line_number, std::size_t letter_count, const char* delimiter) {
    const std::string letters(kTestLetters, letter_count);
    std::vector<char> buffer(kTestLineRoom + std::strlen(delimiter) + 64);
    int length = std::snprintf(buffer.data(), buffer.size(), "BEGINNING OF LINE %d ", line_number);
    length +=
        std::snprintf(buffer.data() + length, buffer.size() - length, "<%s> ", letters.c_str());
    length += std::snprintf(buffer.data() + length, buffer.size() - length, "END OF LINE %d %s",
                            line_number, delimiter);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

TEST(MakeTestLineTest, FormatTestLineGivesTheBytesOfTheFormattedPieces) {
    const int kNumbers[] = {1,         2,          9,           10,      99,    100,
                            999,       1000,       9999,        10000,   99999, 123456,
                            999999999, 1000000000, INT_MAX - 1, INT_MAX, 0,     -1,
                            -10,       -999,       INT_MIN + 1, INT_MIN};
    const std::string long_delimiter(300, '#');
    const char* const kDelimiters[] = {
        "\r\n", "***~|||", "\n", "", "x", "%d%s", long_delimiter.c_str()};
    for (const char* delimiter : kDelimiters) {
        const std::size_t delimiter_length = std::strlen(delimiter);
        // Room for the longest line and a guard byte behind it.
        std::vector<char> out(kTestLineRoom + delimiter_length + 1, '\x7f');
        for (int number : kNumbers) {
            for (std::size_t letters = 0; letters <= kTestLettersLength; ++letters) {
                const std::string expected = SnprintfLine(number, letters, delimiter);
                const std::size_t length =
                    FormatTestLine(out.data(), number, letters, delimiter, delimiter_length);
                ASSERT_EQ(std::string(out.data(), length), expected)
                    << number << ", " << letters << " letters, delimiter of " << delimiter_length;
                ASSERT_EQ(out[length], '\0');
                ASSERT_EQ(out.back(), '\x7f') << "wrote past the room it asks for";
            }
        }
    }
}

// Splits a generated file into its lines, each with its delimiter.
std::vector<std::string> SplitLines(const std::string& content, const std::string& delimiter) {
    // Cutting at the delimiter works because the rest of a generated line contains neither CR LF
    // nor "***~|||". The delimiter must not be empty, or the start would never advance. Empty
    // content gives no lines.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find(delimiter, start);
        if (end == std::string::npos) {
            // A remainder without a delimiter is kept as a last line, so a truncated file shows up
            // in the line count or in CheckLine and does not vanish.
            lines.push_back(content.substr(start));
            break;
        }
        end += delimiter.size();
        lines.push_back(content.substr(start, end - start));
        start = end;
    }
    return lines;
}

LoggedLine Creating(const std::string& path, int lines) {
    return {Black, White,
            "    Creating text file '" + path + "' with " + std::to_string(lines) + " lines"};
}
const LoggedLine kSizeOk{Green, White, "    File size matches size written ==> file write OK"};
const LoggedLine kSizeBad{Red, White,
                          "    File size does not match size written ==> file write failed"};
const LoggedLine kWriteFailed{Red, White, "    ERROR: file write failed"};

struct GeneratedFileCase {
    int lines;
    const char* delimiter;
    const char* begins;
    const char* ends;
};

TEST(CreateTestFileTest, WritesTheTestFilesOfAPass) {
    const GeneratedFileCase kCases[] = {
        {1000, "\r\n", "BEGINNING OF LINE 1 <", " END OF LINE 1000 \r\n"},
        {10000, "***~|||", "BEGINNING OF LINE 1 <", " END OF LINE 10000 ***~|||"},
    };
    ScopedTempCwd cwd;
    for (const GeneratedFileCase& c : kCases) {
        SCOPED_TRACE(c.lines);
        // The file's content follows from the second in which it was seeded; repeat until
        // one creation stays within a single second, then regenerate it independently.
        for (int attempt = 0; attempt < 5; ++attempt) {
            RecordingLogSink log;
            const std::time_t before = std::time(nullptr);
            CreateTestFile(log, "generated.txt", c.lines, c.delimiter);
            const std::time_t after = std::time(nullptr);
            EXPECT_EQ(log.lines,
                      (std::vector<LoggedLine>{Creating("generated.txt", c.lines), kSizeOk}));
            const std::string content = ReadFile("generated.txt");
            EXPECT_EQ(content.rfind(c.begins, 0), 0u);
            ASSERT_GE(content.size(), std::string(c.ends).size());
            EXPECT_EQ(content.substr(content.size() - std::string(c.ends).size()), c.ends);

            const std::vector<std::string> lines = SplitLines(content, c.delimiter);
            ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.lines));
            for (int i = 0; i < c.lines; ++i) {
                ASSERT_NE(CheckLine(lines[i], i + 1, c.delimiter), 0u);
            }
            if (before != after) {
                continue;
            }
            std::srand(static_cast<unsigned>(before));
            std::string expected;
            for (int i = 1; i <= c.lines; ++i) {
                expected += MakeTestLine(i, c.delimiter);
            }
            EXPECT_EQ(content, expected);
            break;
        }
    }
}

TEST(CreateTestFileTest, NoLinesGiveAnEmptyFileThatPassesTheSizeCheck) {
    ScopedTempCwd cwd;
    for (int lines : {0, -5, INT_MIN}) {
        WriteFile("empty.txt", "left over from before");
        RecordingLogSink log;
        CreateTestFile(log, "empty.txt", lines, "\r\n");
        EXPECT_EQ(log.lines, (std::vector<LoggedLine>{Creating("empty.txt", lines), kSizeOk}));
        EXPECT_EQ(ReadFile("empty.txt"), "");
    }
}

TEST(CreateTestFileTest, ReplacesAnExistingFile) {
    ScopedTempCwd cwd;
    WriteFile("old.txt", std::string(300000, 'x'));
    RecordingLogSink log;
    CreateTestFile(log, "old.txt", 3, "\r\n");
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{Creating("old.txt", 3), kSizeOk}));
    const std::vector<std::string> lines = SplitLines(ReadFile("old.txt"), "\r\n");
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        CheckLine(lines[i], i + 1, "\r\n");
    }
}

// An existing file is written over, not emptied first; whatever happens on the way, it never
// keeps old bytes behind the new ones, unless cutting them off fails, which is told.
TEST(CreateTestFileTest, AnOverwrittenFileKeepsNoOldBytes) {
    struct Case {
        const char* name;
        SystemCall call;  // what fails, from its first call on (kAny: nothing)
        int error;
        bool keeps_old_tail;
        const char* first_red;  // the first Red line, or null when all goes well
    };
    const Case kCases[] = {
        {"all goes well", SystemCall::kAny, 0, false, nullptr},
        {"the second block cannot be written", SystemCall::kWrite, ENOSPC, false,
         "    ERROR: file write failed"},
        {"the old bytes cannot be cut off", SystemCall::kFtruncate, EIO, true,
         "    ERROR: cannot cut 'old.txt' to the "},
    };
    ScopedTempCwd cwd;
    const std::string old(600'000, '#');  // a byte no line holds; more than the new file
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteFile("old.txt", old);
        RecordingLogSink log;
        bool ok;
        {
            // The first write goes through, so the file holds new bytes before old ones.
            const int nth = c.call == SystemCall::kAny ? 0 : c.call == SystemCall::kWrite ? 2 : 1;
            ScopedFaultInjector inject(c.call, nth, FaultMode::kFromThenOn, c.error);
            ok = CreateTestFile(log, "old.txt", 3000, "\r\n");
        }
        EXPECT_EQ(ok, c.first_red == nullptr);
        const std::string content = ReadFile("old.txt");
        const std::size_t old_from = content.find('#');
        EXPECT_EQ(old_from != std::string::npos, c.keeps_old_tail);
        const std::string fresh = content.substr(0, old_from);
        ASSERT_FALSE(fresh.empty());
        const std::vector<std::string> lines = SplitLines(fresh, "\r\n");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_NE(CheckLine(lines[i], static_cast<int>(i) + 1, "\r\n"), 0u);
        }
        if (c.first_red == nullptr) {
            EXPECT_EQ(lines.size(), 3000u);
            EXPECT_EQ(log.lines, (std::vector<LoggedLine>{Creating("old.txt", 3000), kSizeOk}));
        } else {
            ASSERT_GE(log.lines.size(), 2u);
            EXPECT_EQ(log.lines[1].text_color, Red);
            EXPECT_TRUE(log.lines[1].text.starts_with(c.first_red)) << log.lines[1].text;
            EXPECT_TRUE(log.lines.back().text.ends_with(ErrorText(c.error)) ||
                        log.lines.back().text.ends_with(" were written"))
                << log.lines.back().text;
        }
    }
}

TEST(CreateTestFileTest, TwoFilesInOneSecondGetTheSameLetterCounts) {
    ScopedTempCwd cwd;
    for (int attempt = 0; attempt < 5; ++attempt) {
        RecordingLogSink log;
        const std::time_t before = std::time(nullptr);
        CreateTestFile(log, "one.txt", 500, "\r\n");
        CreateTestFile(log, "two.txt", 500, "***~|||");
        // One reading before and one after both creations: if they agree, both files were seeded
        // with the same second.
        if (std::time(nullptr) != before) {
            continue;
        }
        const std::vector<std::string> one = SplitLines(ReadFile("one.txt"), "\r\n");
        const std::vector<std::string> two = SplitLines(ReadFile("two.txt"), "***~|||");
        ASSERT_EQ(one.size(), 500u);
        ASSERT_EQ(two.size(), 500u);
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(CheckLine(one[i], i + 1, "\r\n"), CheckLine(two[i], i + 1, "***~|||"));
        }
        return;
    }
    // Reached only when all five attempts failed the clock check, so the test reports itself as
    // skipped, not passed.
    GTEST_SKIP() << "every attempt crossed a second boundary";
}

LoggedLine Error(const std::string& text) {
    return {Red, White, "    ERROR: " + text};
}

TEST(CreateTestFileTest, FailuresShowOnlyInTheLogWithTheirReasons) {
    ScopedTempCwd cwd;
    WriteFile("victim.txt", "keep");
    ASSERT_EQ(symlink("victim.txt", "link.txt"), 0);
    ASSERT_EQ(symlink("nowhere.txt", "dangling.txt"), 0);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    struct Case {
        const char* path;
        OpenTarget target;
        std::vector<LoggedLine> expected;  // after the "Creating" line
    };
    const Case kCases[] = {
        // Cannot be created: the reason, and nothing more.
        {"missing-dir/file.txt",
         OpenTarget::kRegularOnly,
         {Error("cannot create 'missing-dir/file.txt': No such file or directory")}},
        {"", OpenTarget::kRegularOnly, {Error("cannot create '': No such file or directory")}},
        {nullptr, OpenTarget::kRegularOnly, {Error("cannot create '': No such file or directory")}},
        // By default only a regular file named directly is written.
        {"link.txt",
         OpenTarget::kRegularOnly,
         {Error("cannot create 'link.txt': it is a symbolic link")}},
        {"dangling.txt",
         OpenTarget::kRegularOnly,
         {Error("cannot create 'dangling.txt': it is a symbolic link")}},
        {"fifo",
         OpenTarget::kRegularOnly,
         {Error("cannot create 'fifo': it is not a regular file")}},
        {"/dev/full",
         OpenTarget::kRegularOnly,
         {Error("cannot create '/dev/full': it is not a regular file")}},
        // Taking any file: every write fails (the device is always full) ...
        {"/dev/full",
         OpenTarget::kAny,
         {kWriteFailed, Error("cannot write '/dev/full': No space left on device")}},
        // ... or the writes succeed, but the size on disk stays 0 (the written count is
        // checked below).
        {"/dev/null", OpenTarget::kAny, {kSizeBad, Error("'/dev/null' holds 0 bytes, ")}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        if (c.path != nullptr && c.path[0] == '/' && !testing::Exists(c.path)) {
            continue;
        }
        RecordingLogSink log;
        EXPECT_FALSE(CreateTestFile(log, c.path, 10, "\r\n", c.target));
        std::vector<LoggedLine> expected = {Creating(c.path != nullptr ? c.path : "", 10)};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        ASSERT_EQ(log.lines.size(), expected.size());
        if (expected.back().text.ends_with(", ")) {
            // The byte count varies with the letter counts: at least 10 lines of 40 bytes.
            const std::string& text = log.lines.back().text;
            ASSERT_TRUE(text.starts_with(expected.back().text)) << text;
            ASSERT_TRUE(text.ends_with(" were written")) << text;
            EXPECT_GE(std::stoul(text.substr(expected.back().text.size())), 400u);
            expected.back().text = text;
        }
        EXPECT_EQ(log.lines, expected);
    }
    EXPECT_EQ(ReadFile("victim.txt"), "keep");
    EXPECT_FALSE(testing::Exists("nowhere.txt"));
}

// A file another handle holds without sharing writes is left as it is, and the reason says
// whose handle that is.
TEST(CreateTestFileTest, AFileInUseIsLeftAloneAndSaidToBeInUse) {
    ScopedTempCwd cwd;
    WriteFile("held.txt", "keep");
    {
        File holder = OpenSourceFile("held.txt");  // others may only read
        ASSERT_TRUE(holder.IsOpen());
        RecordingLogSink log;
        EXPECT_FALSE(CreateTestFile(log, "held.txt", 10, "\r\n"));
        EXPECT_EQ(log.lines,
                  (std::vector<LoggedLine>{Creating("held.txt", 10),
                                           Error("cannot create 'held.txt': it is in use")}));
    }
    // The same held by another process: a child holds it until the pipe closes.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        File holder = OpenSourceFile("held.txt");
        char byte = holder.IsOpen() ? '1' : '0';
        if (write(ready[1], &byte, 1) != 1) {
            _exit(1);
        }
        const ssize_t ignored = read(release[0], &byte, 1);  // until the parent closes its end
        (void)ignored;
        _exit(0);
    }
    ASSERT_GT(child, 0);
    close(ready[1]);
    close(release[0]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, '1');
    RecordingLogSink log;
    EXPECT_FALSE(CreateTestFile(log, "held.txt", 10, "\r\n"));
    close(release[1]);
    close(ready[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{
                             Creating("held.txt", 10),
                             Error("cannot create 'held.txt': it is in use by another process")}));
    EXPECT_EQ(ReadFile("held.txt"), "keep");
}

TEST(CreateTestFileTest, SucceedsOnlyWhenTheWholeFileIsWrittenAndChecked) {
    ScopedTempCwd cwd;
    RecordingLogSink log;
    EXPECT_TRUE(CreateTestFile(log, "fine.txt", 10, "\r\n"));
    EXPECT_TRUE(CreateTestFile(log, "empty.txt", 0, "\r\n"));
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{Creating("fine.txt", 10), kSizeOk,
                                                  Creating("empty.txt", 0), kSizeOk}));
}

}  // namespace
}  // namespace vandrel
