// The delimiter-before layout, checked against worked examples and against a model of it built
// on the same backward scan as the reference model of the default layout.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

#include "engine/file_reverser.h"
#include "engine/test_util.h"

using vandrel::CFileReverser;
using vandrel::RecordLayout;
using vandrel::ReverseError;

namespace {

using vandrel::testing::LimitNotice;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WithDelimiter;
using vandrel::testing::WriteFile;

struct Outcome {
    int result;
    std::string output;
    ReverseError error;
};

Outcome ReverseBefore(const TempDir& dir, const std::string& source, const std::string& delimiter,
                      int limit, int chunk) {
    const std::string src = dir / "src", dst = dir / "dst";
    WriteFile(src, source);
    CFileReverser reverser(chunk);
    reverser.SetLayout(RecordLayout::kDelimiterBefore);
    Outcome run;
    run.result = reverser.ReverseFile(src.c_str(), dst.c_str(), 0, limit, delimiter.c_str());
    run.output = ReadFile(dst);
    run.error = reverser.LastError();
    return run;
}

// The delimiter-before output of `source`, computed on the whole source at once. The
// occurrences are those of the backward scan (rightmost first, never overlapping); the pieces
// are R1 and each occurrence with the record behind it, written last first. `chunk` places the
// record-length limit as in vandrel::testing::ModelReverse (0: no limit). `pieces` gets the
// pieces written, the notice left out.
vandrel::testing::ModelResult ModelBefore(const std::string& source, const std::string& d,
                                          int limit, std::uint64_t chunk) {
    vandrel::testing::ModelResult model;
    std::vector<std::size_t> starts;  // rightmost first
    std::size_t unconsumed = source.size();
    for (std::size_t p = source.size(); p-- > 0;) {
        if (p + d.size() <= unconsumed && source.compare(p, d.size(), d) == 0) {
            starts.push_back(p);
            unconsumed = p;
        }
    }
    std::vector<std::string> pieces;
    std::size_t end = source.size();
    for (std::size_t s : starts) {
        pieces.push_back(source.substr(s, end - s));
        end = s;
    }
    pieces.push_back(source.substr(0, end));  // R1, perhaps empty
    std::size_t handed_out = pieces.size();
    bool fails = false;
    if (chunk > 0 && source.size() > chunk) {
        for (std::uint64_t j = (source.size() - 1) / chunk; j-- > 1;) {
            bool found = false;
            std::size_t in_or_after = 0;
            for (std::size_t s : starts) {
                found = found || (s >= j * chunk && s <= (j + 1) * chunk);
                in_or_after += s >= j * chunk ? 1 : 0;
            }
            if (!found) {
                fails = true;
                handed_out = in_or_after;
                break;
            }
        }
    }
    int written = 0;
    for (std::size_t i = 0; i < handed_out; ++i) {
        if (limit != 0 && written >= limit) {
            return model;  // stopped by the line limit: success
        }
        if (pieces[i].empty()) {
            continue;
        }
        model.records.push_back(pieces[i]);
        model.output += pieces[i];
        ++written;
        if (limit != 0 && written == limit && d == "\r\n") {
            model.output += LimitNotice(limit);
        }
    }
    // The line limit wins over the record-length limit.
    model.result = fails && !(limit != 0 && written >= limit) ? 0 : 1;
    return model;
}

TEST(FileReverserLayoutTest, ExamplesOfTheDelimiterBeforeLayout) {
    struct Case {
        const char* source;  // '|' stands for the delimiter
        int limit;
        const char* output;
        bool notice;  // with CR LF, the notice follows
    };
    const Case cases[] = {
        {"A|B|C", 0, "|C|BA", false},
        {"A|B|C|", 0, "||C|BA", false},
        {"|A|B", 0, "|B|A", false},
        {"A||B|", 0, "||B|A", false},
        {"|||", 0, "|||", false},
        {"|", 0, "|", false},
        {"ABC", 0, "ABC", false},
        {"A|B|C", 2, "|C|B", true},
        {"A|B|C", 3, "|C|BA", true},
        {"A|B|C", 4, "|C|BA", false},
        {"|A|B", 2, "|B|A", true},
        {"|A|B", 3, "|B|A", false},  // the empty first record is no piece
        {"|A|B", -1, "", false},
        {"A|B", 1, "|B", true},
    };
    TempDir dir;
    for (const char* d : {"|", "\r\n", "***~|||", "\n"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.source) + " limit " + std::to_string(c.limit) + " d " + d);
            const Outcome run = ReverseBefore(dir, WithDelimiter(c.source, d), d, c.limit, 8);
            EXPECT_EQ(run.result, 1);
            const bool notice = c.notice && std::string(d) == "\r\n";
            EXPECT_EQ(run.output,
                      WithDelimiter(c.output, d) + (notice ? LimitNotice(c.limit) : ""));
        }
    }
}

TEST(FileReverserLayoutTest, SpecialCases) {
    TempDir dir;
    // Overlapping occurrences: the right-hand one is taken, as in the other layout.
    EXPECT_EQ(ReverseBefore(dir, "xaaay", "aa", 0, 64).output, "aayxa");
    EXPECT_EQ(ReverseBefore(dir, "aaaaa", "aa", 0, 2).output, "aaaaa");
    // A piece holding a NUL byte is written whole.
    EXPECT_EQ(ReverseBefore(dir, std::string("A|B\0x|C", 7), "|", 0, 64).output,
              std::string("|C|B\0xA", 7));
    EXPECT_EQ(ReverseBefore(dir, std::string("A\0y|B", 5), "|", 0, 64).output,
              std::string("|BA\0y", 5));
    // An empty source fails as in the other layout.
    const Outcome empty = ReverseBefore(dir, "", "|", 0, 64);
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.error, ReverseError::kEmptySource);
    // The layout stays for later operations and may be set back.
    const std::string src = dir / "src", dst = dir / "dst";
    WriteFile(src, "a\nb\n");
    CFileReverser reverser(64);
    EXPECT_EQ(reverser.Layout(), RecordLayout::kDelimiterAfter);
    reverser.SetLayout(RecordLayout::kDelimiterBefore);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, "\n"), 1);
        EXPECT_EQ(ReadFile(dst), "\n\nba");
    }
    reverser.SetLayout(RecordLayout::kDelimiterAfter);
    ASSERT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, "\n"), 1);
    EXPECT_EQ(ReadFile(dst), "b\na\n");
}

// The separator layout: Rn as it is, then every other record with the occurrence behind it.
TEST(FileReverserLayoutTest, ExamplesOfTheSeparatorLayout) {
    struct Case {
        const char* source;  // '|' stands for the delimiter
        int limit;
        const char* output;
    };
    const Case cases[] = {
        {"A|B", 0, "BA|"},   {"A|B|", 0, "B|A|"}, {"|||", 0, "|||"},   {"|", 0, "|"},
        {"ABC", 0, "ABC"},   {"|A", 0, "A|"},     {"A||B", 0, "B|A|"}, {"A|B|C", 1, "C"},
        {"A|B|C", 2, "CB|"}, {"A|B|", 1, "B|"},  // the empty Rn is not counted
        {"A|B|", 2, "B|A|"}, {"|||", 2, "||"},    {"A|B", -1, ""},
    };
    TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    for (const char* d : {"|", "\r\n", "***~|||", "\n"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.source) + " limit " + std::to_string(c.limit) + " d " + d);
            WriteFile(src, WithDelimiter(c.source, d));
            for (int chunk : {10, 11, 64}) {
                CFileReverser reverser(chunk);
                reverser.SetLayout(RecordLayout::kSeparator);
                ASSERT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, c.limit, d), 1);
                EXPECT_EQ(ReadFile(dst), WithDelimiter(c.output, d))
                    << "no notice, chunk " << chunk;
            }
        }
    }
}

// Random sources rich in delimiter bytes and empty records, with chunk sizes small enough that
// records and delimiters cross chunk boundaries and some runs hit the record-length limit.
TEST(FileReverserLayoutTest, MatchesTheModelOnRandomInputs) {
    std::mt19937 rng(777);
    const std::string delimiters[] = {"\r\n", "***~|||", "|", "aa", "aba", "\n"};
    const std::string alphabet = "ab\r\n*~|xy";
    TempDir dir;
    int failures = 0;
    for (int round = 0; round < 1200; ++round) {
        const std::string& d = delimiters[rng() % std::size(delimiters)];
        const int chunk =
            round % 5 == 0 ? static_cast<int>(1 + rng() % 400) : static_cast<int>(1 + rng() % 40);
        const std::size_t size = 1 + rng() % 600;
        std::string source;
        while (source.size() < size) {
            source += rng() % 6 == 0 ? d : std::string(1, alphabet[rng() % alphabet.size()]);
        }
        const int limits[] = {0, 0, 1, 3, 17, -2};
        const int limit = limits[rng() % std::size(limits)];
        const auto model = ModelBefore(source, d, limit, chunk);
        const Outcome run = ReverseBefore(dir, source, d, limit, chunk);
        const std::string trace = "round " + std::to_string(round) + " chunk " +
                                  std::to_string(chunk) + " limit " + std::to_string(limit);
        ASSERT_EQ(run.result, model.result) << trace;
        ASSERT_EQ(run.output, model.output) << trace;
        if (run.result == 0) {
            ++failures;
            ASSERT_EQ(run.error, ReverseError::kRecordTooLong) << trace;
        } else if (limit == 0) {
            ASSERT_EQ(run.output.size(), source.size()) << trace;  // nothing added or dropped
        }
    }
    EXPECT_GT(failures, 20);
}

// A write that fails midway cuts the destination back to whole pieces in this layout too:
// the longest run of the model's pieces (the notice counting as one) that fits the limit.
TEST(FileReverserLayoutTest, FailedWriteLeavesWholePieces) {
    std::string lines;
    for (int i = 0; i < 60000; ++i) {
        lines += "piece " + std::to_string(i) + "\r\n";
    }
    struct Case {
        int limit;
        rlim_t file_limit;
    };
    const Case cases[] = {{0, 5}, {0, 100000}, {0, 262147}, {2, 12}};
    TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    WriteFile(src, lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_limit);
        const vandrel::testing::ModelResult model = ModelBefore(lines, "\r\n", c.limit, 0);
        std::vector<std::string> units = model.records;
        std::string joined;
        for (const std::string& r : model.records) {
            joined += r;
        }
        if (joined.size() < model.output.size()) {
            units.push_back(model.output.substr(joined.size()));  // the notice
        }
        std::string expected;
        for (const std::string& u : units) {
            if (expected.size() + u.size() > c.file_limit) {
                break;
            }
            expected += u;
        }
        ASSERT_LT(expected.size(), model.output.size()) << "the limit must strike";

        CFileReverser reverser(4096);
        reverser.SetLayout(RecordLayout::kDelimiterBefore);
        int result;
        {
            const vandrel::testing::FileSizeLimit limited(c.file_limit);
            ASSERT_TRUE(limited.ok());
            result = reverser.ReverseFile(src.c_str(), dst.c_str(), 0, c.limit, "\r\n");
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(reverser.LastError(), ReverseError::kWrite);
        const std::string written = ReadFile(dst);
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
    }
}

}  // namespace
