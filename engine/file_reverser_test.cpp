#include "engine/file_reverser.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/test_util.h"
#include "platform/file.h"

using vandrel::CFileReverser;
using vandrel::ReverseError;
using vandrel::ReverseErrorFile;
using vandrel::ReverseErrorText;

namespace {

using vandrel::testing::CountMappingsOf;
using vandrel::testing::CountOpenDescriptors;
using vandrel::testing::Exists;
using vandrel::testing::LimitNotice;
using vandrel::testing::ModelReverse;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WithDelimiter;
using vandrel::testing::WriteFile;

// One reversal through files in `dir`; checks that nothing the run opened stays open.
struct Outcome {
    int result;
    std::string output;
    ReverseError error;
};

Outcome Reverse(CFileReverser& reverser, const TempDir& dir, const std::string& source,
                const char* delimiter, int limit) {
    const std::string src = dir / "src.txt";
    const std::string dst = dir / "dst.txt";
    WriteFile(src, source);
    const int fds = CountOpenDescriptors();
    Outcome run;
    run.result = reverser.ReverseFile(src.c_str(), dst.c_str(), 0, limit, delimiter);
    run.error = reverser.LastError();
    EXPECT_EQ(CountOpenDescriptors(), fds);
    EXPECT_EQ(CountMappingsOf(src), 0);
    run.output = ReadFile(dst);
    EXPECT_EQ(ReadFile(src), source) << "the source must stay as it was";
    return run;
}

// The worked examples of the output layout, each for several delimiters ('|' in the patterns
// stands for the delimiter).
TEST(FileReverserTest, ExamplesOfTheLayout) {
    struct Case {
        const char* source;
        int limit;
        const char* expected;  // before the notice
        bool notice;           // the CR LF notice follows, for a CR LF delimiter
    };
    const Case cases[] = {
        {"A|B|C|", 0, "C|B|A|", false},
        {"A|B|C", 0, "C|B|A|", false},
        {"A||B|", 0, "B||A|", false},
        {"|A|B", 0, "B|A||", false},
        {"A|B|||", 0, "B|A|", false},
        {"|||", 0, "", false},
        {"|", 0, "", false},
        {"A", 0, "A|", false},
        {"A|B|C|", 2, "C|B|", true},
        {"A|B|C|", 3, "C|B|A|", true},   // limit equal to the records written: notice too
        {"A|B|C|", 4, "C|B|A|", false},  // limit above the records: no notice
        {"A|B|C|", -1, "", false},       // negative limit: nothing, still success
        {"A|B|||", 2, "B|A|", true},     // dropped trailing empties are not counted
        {"A||B|", 2, "B||", true},       // inner empty records are counted
    };
    const char* delimiters[] = {"|", "\r\n", "***~|||", "\n"};
    TempDir dir;
    CFileReverser reverser(65536);
    for (const char* delimiter : delimiters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("delimiter '") + delimiter + "' source " + c.source +
                         " limit " + std::to_string(c.limit));
            const Outcome run =
                Reverse(reverser, dir, WithDelimiter(c.source, delimiter), delimiter, c.limit);
            std::string expected = WithDelimiter(c.expected, delimiter);
            if (c.notice && std::strcmp(delimiter, "\r\n") == 0) {
                expected += LimitNotice(c.limit);
            }
            EXPECT_EQ(run.result, 1);
            EXPECT_EQ(run.output, expected);
        }
    }
}

TEST(FileReverserTest, SpecialCasesOfDelimiterAndContent) {
    struct Case {
        const char* name;
        std::string source;
        const char* delimiter;
        int limit;
        std::string expected;
    };
    const Case cases[] = {
        {"overlapping occurrences: the right-hand one wins", "xaaay", "aa", 0, "yaaxaaa"},
        {"null delimiter is CR LF", "a\r\nb\r\n", nullptr, 0, "b\r\na\r\n"},
        {"empty delimiter is CR LF", "a\r\nb\r\n", "", 1, "b\r\n" + LimitNotice(1)},
        {"LF is not CR LF: no notice", "a\nb\nc\n", "\n", 1, "c\n"},
        {"a NUL byte is an ordinary byte", std::string("ab\0cd\r\nxy\r\n", 11), nullptr, 0,
         std::string("xy\r\nab\0cd\r\n", 11)},
        {"a record of a NUL byte alone", std::string("a\r\n\0\r\n", 6), nullptr, 0,
         std::string("\0\r\na\r\n", 6)},
        {"the delimiter as part of a longer run", "a****~|||b", "***~|||", 0,
         "b***~|||a*"
         "***~|||"},
        {"a lone CR is an ordinary byte", "a\rb\r\n", nullptr, 0, "a\rb\r\n"},
    };
    TempDir dir;
    CFileReverser reverser(65536);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Reverse(reverser, dir, c.source, c.delimiter, c.limit);
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.output, c.expected);
    }
}

// Carried bytes are measured by their length, so NUL bytes among them are kept and counted
// towards the record-length limit, and the output does not depend on the chunk size.
TEST(FileReverserTest, NulBytesAmongCarriedBytes) {
    struct Case {
        const char* name;
        std::string source;
        int chunk;
        int result;
        std::string expected;
    };
    const std::string trailing_nul("a\r\n\0", 4);
    const std::string long_record("a\r\nvwxyz\0bcd", 12);
    const std::string lf("a\n\0", 3);
    const Case cases[] = {
        {"carried record of a NUL only", trailing_nul, 2, 1, std::string("\0\r\na\r\n", 6)},
        {"the same in one piece", trailing_nul, 64, 1, std::string("\0\r\na\r\n", 6)},
        {"a NUL in a long record counts towards the limit", long_record, 4, 0, ""},
        {"the same with room for it", long_record, 9, 1, std::string("vwxyz\0bcd\r\na\r\n", 14)},
        {"the same in one piece", long_record, 64, 1, std::string("vwxyz\0bcd\r\na\r\n", 14)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileReverser reverser(c.chunk);
        const Outcome run = Reverse(reverser, dir, c.source, nullptr, 0);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.output, c.expected);
    }
    // With LF: the chunk of 2 splits "a\n" from the NUL.
    const std::string src = dir / "lf.txt", dst = dir / "lf.out";
    vandrel::testing::WriteFile(src, lf);
    for (int chunk : {1, 2, 3, 64}) {
        CFileReverser reverser(chunk);
        ASSERT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, "\n"), 1);
        EXPECT_EQ(vandrel::testing::ReadFile(dst), std::string("\0\na\n", 4)) << chunk;
    }
}

TEST(FileReverserTest, CountersAfterAnOperation) {
    TempDir dir;
    CFileReverser reverser(16);
    Reverse(reverser, dir, "a\r\nb\r\nc\r\nd\r\n", nullptr, 2);
    EXPECT_EQ(reverser.NextLine, 3);
    EXPECT_EQ(reverser.NonEmptyWritten, 1);
    EXPECT_EQ(std::string(reverser.SourcePath), dir / "src.txt");
    EXPECT_EQ(std::string(reverser.DestPath), dir / "dst.txt");
    Reverse(reverser, dir, "\r\n\r\n", nullptr, 0);
    EXPECT_EQ(reverser.NextLine, 1);
    EXPECT_EQ(reverser.NonEmptyWritten, 0);
    EXPECT_EQ(reverser.ChunkSize, 16);
}

// The paths of the last operation may be handed straight back: to run it again, or to reverse
// its output back onto its source.
TEST(FileReverserTest, PathsOfTheLastOperationAsArguments) {
    TempDir dir;
    const std::string a = dir / "a.txt", b = dir / "b.txt";
    WriteFile(a, "one\r\ntwo\r\n");
    CFileReverser reverser(64);
    ASSERT_EQ(reverser.ReverseFile(a.c_str(), b.c_str(), 0, 0, nullptr), 1);
    EXPECT_EQ(reverser.ReverseFile(reverser.SourcePath, reverser.DestPath, 0, 0, nullptr), 1);
    EXPECT_EQ(ReadFile(b), "two\r\none\r\n");
    WriteFile(a, "stale");
    EXPECT_EQ(reverser.ReverseFile(reverser.DestPath, reverser.SourcePath, 0, 0, nullptr), 1);
    EXPECT_EQ(std::string(reverser.SourcePath), b);
    EXPECT_EQ(std::string(reverser.DestPath), a);
    EXPECT_EQ(ReadFile(a), "one\r\ntwo\r\n");
}

TEST(FileReverserTest, ChunkSizeOfZeroOrLessIsTheDefault) {
    for (int chunk : {0, -1, -65536}) {
        CFileReverser reverser(chunk);
        EXPECT_EQ(reverser.ChunkSize, CFileReverser::kDefaultChunkSize);
    }
}

// Sources built around chunk boundaries, checked against the model for every chunk size
// from 1 to 64: sizes equal to, one above and multiples of C; records and delimiters that
// straddle one or more boundaries; records longer than C, with and without hitting the limit.
TEST(FileReverserTest, EveryChunkBoundaryWithTinyChunks) {
    std::vector<std::pair<std::string, std::string>> cases;  // source, delimiter
    for (const std::string d : {"\r\n", "***~|||", "|", "aa"}) {
        std::string up;
        // Records of every length from 0 to 40, in increasing then decreasing order.
        for (int n = 0; n <= 40; ++n) {
            up += std::string(static_cast<std::size_t>(n), static_cast<char>('a' + n % 26)) + d;
        }
        std::string down;
        for (int n = 40; n >= 1; --n) {
            down += std::string(static_cast<std::size_t>(n), 'x') + d;
        }
        for (const std::string& source :
             {up, down + "tail", std::string(70, 'q'), std::string(d).append(70, 'q').append(d),
              std::string(d).append(d).append(d).append("x").append(d).append(d)}) {
            cases.emplace_back(source, d);
        }
    }
    TempDir dir;
    for (int chunk = 1; chunk <= 64; ++chunk) {
        CFileReverser reverser(chunk);
        for (const auto& [source, d] : cases) {
            for (int limit : {0, 5}) {
                const auto model = ModelReverse(source, d, limit, chunk);
                const Outcome run = Reverse(reverser, dir, source, d.c_str(), limit);
                ASSERT_EQ(run.result, model.result)
                    << "chunk " << chunk << " delimiter '" << d << "' source '" << source << "'";
                ASSERT_EQ(run.output, model.output)
                    << "chunk " << chunk << " delimiter '" << d << "' source '" << source << "'";
                if (run.result == 0) {
                    EXPECT_EQ(run.error, ReverseError::kRecordTooLong);
                }
            }
        }
    }
}

TEST(FileReverserTest, RecordLengthLimitAtTheBoundaries) {
    const int c = 8;
    struct Case {
        const char* name;
        std::string source;
        int result;
        std::string expected;
    };
    const Case cases[] = {
        {"no delimiter, exactly 2C bytes: one record", std::string(std::size_t{2} * c, 'x'), 1,
         std::string(std::size_t{2} * c, 'x') + "\r\n"},
        {"no delimiter, 2C + 1 bytes: fails, empty destination", std::string(2 * c + 1, 'x'), 0,
         ""},
        {"source of exactly C bytes", std::string(c, 'x'), 1, std::string(c, 'x') + "\r\n"},
        {"source of C + 1 bytes", std::string(c, 'x') + "y", 1, std::string(c, 'x') + "y\r\n"},
        // Record of C + 3 bytes starting inside chunk 1 and reaching into chunk 2: carried.
        {"long record inside one chunk and the next", "abc\r\n" + std::string(c + 3, 'r') + "\r\nz",
         1, "z\r\n" + std::string(c + 3, 'r') + "\r\nabc\r\n"},
        // A record that covers all of chunk 1 and the first byte of chunk 2: the limit.
        {"long record covering a whole chunk", "abcdef\r\n" + std::string(c + 1, 'r') + "\r\nzz", 0,
         "zz\r\n"},
    };
    TempDir dir;
    CFileReverser reverser(c);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Outcome run = Reverse(reverser, dir, k.source, nullptr, 0);
        EXPECT_EQ(run.result, k.result);
        EXPECT_EQ(run.output, k.expected);
        EXPECT_EQ(run.output, ModelReverse(k.source, "\r\n", 0, c).output);
    }
}

// Random sources over a small alphabet rich in delimiter bytes, across many chunk sizes and
// limits, against the model; runs that hit the record-length limit must have written a prefix
// of the full output made of whole records.
TEST(FileReverserTest, MatchesTheModelOnRandomInputs) {
    std::mt19937 rng(20240611);
    const std::string delimiters[] = {"\r\n", "***~|||", "|", "aa", "aba", "\n"};
    const std::string alphabet = "ab\r\n*~|xy";
    TempDir dir;
    int failures = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string& d = delimiters[rng() % std::size(delimiters)];
        const int chunk =
            round % 5 == 0 ? static_cast<int>(1 + rng() % 400) : static_cast<int>(1 + rng() % 40);
        const std::size_t size = rng() % 600;
        std::string source;
        while (source.size() < size) {
            if (rng() % 6 == 0) {
                source += d;
            } else {
                source += alphabet[rng() % alphabet.size()];
            }
        }
        const int limits[] = {0, 0, 1, 3, 17, -2};
        const int limit = limits[rng() % std::size(limits)];
        CFileReverser reverser(chunk);
        const auto model = ModelReverse(source, d, limit, chunk);
        const Outcome run = Reverse(reverser, dir, source, d.c_str(), limit);
        const std::string trace = "round " + std::to_string(round) + " chunk " +
                                  std::to_string(chunk) + " limit " + std::to_string(limit);
        if (source.empty()) {
            ASSERT_EQ(run.result, 0) << trace;
            ASSERT_EQ(run.error, ReverseError::kEmptySource) << trace;
            continue;
        }
        ASSERT_EQ(run.result, model.result) << trace;
        ASSERT_EQ(run.output, model.output) << trace;
        if (run.result == 0) {
            ++failures;
            ASSERT_EQ(run.error, ReverseError::kRecordTooLong) << trace;
            // Whole records only, and the first ones of an unlimited, one-piece reversal.
            const auto whole = ModelReverse(source, d, limit, 0);
            std::string prefix;
            std::size_t i = 0;
            while (prefix.size() < run.output.size() && i < whole.records.size()) {
                prefix += whole.records[i++];
            }
            ASSERT_EQ(run.output, prefix) << trace;
        } else {
            ASSERT_EQ(run.error, ReverseError::kNone) << trace;
        }
    }
    // The inputs must exercise the limit, or the prefix check above proves nothing.
    EXPECT_GT(failures, 20);
}

// Two chunk sizes that both keep the record-length limit give the same output, on a source
// large enough for many windows and several output flushes.
TEST(FileReverserTest, ChunkSizeDoesNotChangeTheOutput) {
    std::mt19937 rng(7);
    std::string source;
    while (source.size() < 3'000'000) {
        source += std::string(rng() % 200, static_cast<char>('a' + rng() % 26));
        source += rng() % 10 == 0 ? "\r\n\r\n" : "\r\n";
    }
    TempDir dir;
    const auto model = ModelReverse(source, "\r\n", 0, 0);
    for (int chunk : {256, 4096, 65536, 1 << 20}) {
        SCOPED_TRACE(chunk);
        CFileReverser reverser(chunk);
        const Outcome run = Reverse(reverser, dir, source, nullptr, 0);
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.output == model.output);
    }
}

// Records longer than the output buffer take the direct path; the bytes stay the same.
TEST(FileReverserTest, RecordsLargerThanTheOutputBuffer) {
    const std::size_t big = CFileReverser::kOutputBufferSize + 12345;
    std::string source =
        "first\n" + std::string(big, 'B') + "\nsmall\n" + std::string(big * 2, 'C') + "\nlast\n";
    TempDir dir;
    CFileReverser reverser(static_cast<int>(big * 2));
    const Outcome run = Reverse(reverser, dir, source, "\n", 0);
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.output == ModelReverse(source, "\n", 0, 0).output);
}

std::string SevenCharFile(int records) {
    std::string s;
    for (int i = 0; i < records; ++i) {
        s += "record " + std::to_string(i) + " ***~|||";
    }
    return s;
}

TEST(FileReverserTest, OneObjectRunsManyOperations) {
    TempDir dir;
    CFileReverser reverser(64);
    const std::string crlf = "one\r\ntwo\r\nthree\r\n";
    const std::string seven = SevenCharFile(50);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Reverse(reverser, dir, crlf, nullptr, 0).output, "three\r\ntwo\r\none\r\n");
        EXPECT_EQ(Reverse(reverser, dir, seven, "***~|||", 0).output,
                  ModelReverse(seven, "***~|||", 0, 64).output);
        // A failed operation leaves nothing behind for the next one.
        EXPECT_EQ(Reverse(reverser, dir, std::string(300, 'x'), nullptr, 0).result, 0);
    }
}

// Reversing twice gives the source back, for files that end with one delimiter, whose first
// and last records are non-empty and whose delimiter cannot overlap itself.
TEST(FileReverserTest, ReversingTwiceGivesTheSourceBack) {
    TempDir dir;
    std::string crlf;
    for (int i = 0; i < 1000; ++i) {
        crlf += "line " + std::to_string(i) + (i % 7 == 0 ? "\r\n\r\n" : "\r\n");
    }
    crlf = "start" + crlf + "end\r\n";
    const std::string seven = SevenCharFile(10000);
    for (const auto& [source, delimiter] : {std::pair{crlf, "\r\n"}, std::pair{seven, "***~|||"}}) {
        for (int chunk : {64, 65536}) {
            CFileReverser reverser(chunk);
            const std::string a = dir / "a", b = dir / "b", c = dir / "c";
            WriteFile(a, source);
            ASSERT_EQ(reverser.ReverseFile(a.c_str(), b.c_str(), 0, 0, delimiter), 1);
            ASSERT_EQ(reverser.ReverseFile(b.c_str(), c.c_str(), 0, 0, delimiter), 1);
            EXPECT_TRUE(ReadFile(c) == source);
        }
    }
}

TEST(FileReverserTest, LimitOfTwoHundredOnTheTestFiles) {
    TempDir dir;
    std::string crlf;
    for (int i = 1; i <= 1000; ++i) {
        crlf += "Line " + std::to_string(i) + "\r\n";
    }
    std::string expected;
    for (int i = 1000; i > 800; --i) {
        expected += "Line " + std::to_string(i) + "\r\n";
    }
    CFileReverser reverser(65536);
    Outcome run = Reverse(reverser, dir, crlf, nullptr, 200);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.output, expected + LimitNotice(200));

    const std::string seven = SevenCharFile(10000);
    run = Reverse(reverser, dir, seven, "***~|||", 200);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.output, ModelReverse(seven, "***~|||", 200, 0).output);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '~'), 200);
}

// Every way to fail: result 0, the reason, which file, the errno, what the destination holds,
// the source untouched, and every descriptor and mapping closed.
TEST(FileReverserTest, FailureTable) {
    TempDir dir;
    const std::string src = dir / "src.txt";
    const std::string dst = dir / "dst.txt";
    const std::string content = "alpha\r\nbeta\r\n";
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);

    enum class Dest { kMissing, kEmpty, kKept, kSource, kOutput };
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string source;
        std::string dest;
        int fail_if_exists;
        int chunk;
        ReverseError error;
        ReverseErrorFile file;
        int err;
        Dest after;
        std::string output;  // for kOutput
    };
    const std::string long_path = dir / std::string(600, 'p');
    const Case cases[] = {
        {"missing source", [] {}, dir / "missing.txt", dst, 0, 64, ReverseError::kSourceAccess,
         ReverseErrorFile::kSource, ENOENT, Dest::kMissing, ""},
        {"empty source", [&] { WriteFile(src, ""); }, src, dst, 0, 64, ReverseError::kEmptySource,
         ReverseErrorFile::kSource, 0, Dest::kEmpty, ""},
        {"fail-if-exists with an existing destination", [&] { WriteFile(dst, "keep"); }, src, dst,
         1, 64, ReverseError::kDestExists, ReverseErrorFile::kDestination, EEXIST, Dest::kKept,
         "keep"},
        {"fail-if-exists with a dangling symlink as destination",
         [&] { ::symlink((dir / "nowhere").c_str(), dst.c_str()); }, src, dst, 1, 64,
         ReverseError::kDestExists, ReverseErrorFile::kDestination, EEXIST, Dest::kMissing, ""},
        {"same path", [] {}, src, src, 0, 64, ReverseError::kDestCreate,
         ReverseErrorFile::kDestination, EBUSY, Dest::kSource, ""},
        {"other spelling", [] {}, src, dir / "sub/.././/src.txt", 0, 64, ReverseError::kDestCreate,
         ReverseErrorFile::kDestination, EBUSY, Dest::kSource, ""},
        {"hard link", [&] { ::link(src.c_str(), dst.c_str()); }, src, dst, 0, 64,
         ReverseError::kDestCreate, ReverseErrorFile::kDestination, EBUSY, Dest::kSource, ""},
        {"symbolic link", [&] { ::symlink(src.c_str(), dst.c_str()); }, src, dst, 0, 64,
         ReverseError::kDestCreate, ReverseErrorFile::kDestination, EBUSY, Dest::kSource, ""},
        {"destination that cannot take the bytes", [] {}, src, "/dev/full", 0, 64,
         ReverseError::kWrite, ReverseErrorFile::kDestination, ENOSPC, Dest::kMissing, ""},
        {"record-length limit",
         [&] { WriteFile(src, "head\r\n" + std::string(40, 'x') + "\r\nt"); }, src, dst, 0, 16,
         ReverseError::kRecordTooLong, ReverseErrorFile::kSource, 0, Dest::kOutput, "t\r\n"},
        {"source path of 520 bytes or more", [] {}, long_path, dst, 0, 64,
         ReverseError::kPathTooLong, ReverseErrorFile::kSource, ENAMETOOLONG, Dest::kMissing, ""},
        {"destination path of 520 bytes or more", [] {}, src, long_path, 0, 64,
         ReverseError::kPathTooLong, ReverseErrorFile::kDestination, ENAMETOOLONG, Dest::kMissing,
         ""},
        {"empty source path", [] {}, "", dst, 0, 64, ReverseError::kBadArgument,
         ReverseErrorFile::kSource, EINVAL, Dest::kMissing, ""},
        {"empty destination path", [] {}, src, "", 0, 64, ReverseError::kBadArgument,
         ReverseErrorFile::kDestination, EINVAL, Dest::kMissing, ""},
        {"source is a folder", [] {}, dir / "sub", dst, 0, 64, ReverseError::kSourceOpen,
         ReverseErrorFile::kSource, EISDIR, Dest::kMissing, ""},
        {"destination folder missing", [] {}, src, dir / "none/dst.txt", 0, 64,
         ReverseError::kDestCreate, ReverseErrorFile::kDestination, ENOENT, Dest::kMissing, ""},
        {"device source", [] {}, "/dev/null", dst, 0, 64, ReverseError::kNotRegular,
         ReverseErrorFile::kSource, ENODEV, Dest::kMissing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(dst.c_str());
        WriteFile(src, content);
        c.setup();
        const std::string source_before = ReadFile(src);
        CFileReverser reverser(c.chunk);
        const int fds = CountOpenDescriptors();
        errno = 0;
        const int result =
            reverser.ReverseFile(c.source.c_str(), c.dest.c_str(), c.fail_if_exists, 0, nullptr);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(reverser.LastError(), c.error) << ReverseErrorText(reverser.LastError());
        EXPECT_EQ(reverser.LastErrorFile(), c.file);
        EXPECT_EQ(reverser.LastErrno(), c.err) << std::strerror(reverser.LastErrno());
        EXPECT_EQ(CountOpenDescriptors(), fds);
        EXPECT_EQ(CountMappingsOf(src), 0);
        EXPECT_EQ(ReadFile(src), source_before);
        struct stat st;
        switch (c.after) {
            case Dest::kMissing:
                EXPECT_NE(::lstat(dst.c_str(), &st) == 0 && S_ISREG(st.st_mode), true);
                break;
            case Dest::kEmpty:
                EXPECT_TRUE(Exists(dst));
                EXPECT_EQ(ReadFile(dst), "");
                break;
            case Dest::kKept:
            case Dest::kOutput:
                EXPECT_EQ(ReadFile(dst), c.output);
                break;
            case Dest::kSource:
                EXPECT_EQ(ReadFile(c.dest), content);  // the destination is the source, unchanged
                break;
        }
    }
}

// A sysfs attribute is a regular file with a size but no pages to map: the view fails, and
// that is a failure, not a success with an empty destination.
TEST(FileReverserTest, ViewThatCannotBeMappedFails) {
    const char* attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat st;
    if (::stat(attribute, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        GTEST_SKIP() << "no sysfs attribute to try";
    }
    TempDir dir;
    const std::string dst = dir / "dst.txt";
    CFileReverser reverser(64);
    const int fds = CountOpenDescriptors();
    EXPECT_EQ(reverser.ReverseFile(attribute, dst.c_str(), 0, 0, nullptr), 0);
    EXPECT_EQ(reverser.LastError(), ReverseError::kView);
    EXPECT_EQ(reverser.LastErrorFile(), ReverseErrorFile::kSource);
    EXPECT_NE(reverser.LastErrno(), 0);
    EXPECT_EQ(CountOpenDescriptors(), fds);
    EXPECT_FALSE(Exists(dst));  // the view is tried before the destination is created
}

TEST(FileReverserTest, NullPathsFailBeforeAnythingIsOpened) {
    TempDir dir;
    const std::string dst = dir / "dst.txt";
    CFileReverser reverser(64);
    EXPECT_EQ(reverser.ReverseFile(nullptr, dst.c_str(), 0, 0, nullptr), 0);
    EXPECT_EQ(reverser.LastError(), ReverseError::kBadArgument);
    EXPECT_EQ(reverser.ReverseFile(dst.c_str(), nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(reverser.LastError(), ReverseError::kBadArgument);
    EXPECT_FALSE(Exists(dst));
}

TEST(FileReverserTest, FailIfExistsClearOverwrites) {
    TempDir dir;
    const std::string src = dir / "src.txt", dst = dir / "dst.txt";
    WriteFile(src, "a\r\nb\r\n");
    WriteFile(dst, "old content that is longer than the new one");
    CFileReverser reverser(64);
    EXPECT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, nullptr), 1);
    EXPECT_EQ(ReadFile(dst), "b\r\na\r\n");
    EXPECT_EQ(reverser.ReverseFile(src.c_str(), (dir / "new.txt").c_str(), 1, 0, nullptr), 1);
    EXPECT_EQ(ReadFile(dir / "new.txt"), "b\r\na\r\n");
}

// A write that fails midway (the file may not grow past a limit) ends the operation with 0,
// and the destination is cut back to the records that reached it whole: the longest run of
// whole records (the notice counting as one) of the right output that fits the limit. This
// holds wherever the limit falls: inside a record, at a flush boundary, inside a record
// larger than the output buffer (written straight to the file), inside the notice, and after
// bytes that were in the file before the operation.
TEST(FileReverserTest, FailedWriteLeavesWholeRecords) {
    std::string lines;
    for (int i = 0; i < 100000; ++i) {
        lines += "line number " + std::to_string(i) + "\r\n";
    }
    std::string large;  // records larger than the output buffer
    for (const char c : {'a', 'b', 'c', 'd'}) {
        large += std::string(300000, c) + "\n";
    }
    const std::size_t buffer = CFileReverser::kOutputBufferSize;
    struct Case {
        const char* name;
        const std::string& source;
        const char* delimiter;
        int chunk;
        int limit;
        rlim_t file_limit;
        std::string prior;  // bytes in the destination before the operation (ReverseFileTo)
    };
    const Case cases[] = {
        {"inside a record", lines, "\r\n", 4096, 0, rlim_t{600} * 1024, ""},
        {"at the end of the first flush", lines, "\r\n", 4096, 0, buffer, ""},
        {"one byte past the first flush", lines, "\r\n", 4096, 0, buffer + 1, ""},
        {"inside the first record", lines, "\r\n", 4096, 0, 5, ""},
        {"after bytes already in the file", lines, "\r\n", 65536, 0, 300000, "earlier\n"},
        {"inside a large record", large, "\n", 1 << 20, 0, 700000, ""},
        {"inside the first large record", large, "\n", 1 << 20, 0, 299999, ""},
        {"between a large record and its delimiter", large, "\n", 1 << 20, 0, 600001, ""},
        {"inside the notice", lines, "\r\n", 4096, 3, 80, ""},
    };
    TempDir dir;
    const std::string src = dir / "src.txt", dst = dir / "dst.txt";
    // Each case with every write on this thread, and with the background write from the first
    // full buffer on.
    for (const std::uint64_t after : {std::numeric_limits<std::uint64_t>::max(), std::uint64_t{0}})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (after == 0 ? ", background write" : ""));
            WriteFile(src, c.source);
            const vandrel::testing::ModelResult model =
                ModelReverse(c.source, c.delimiter, c.limit, 0);
            // The output in units that may only be kept whole: the records, then the notice.
            std::vector<std::string> units = model.records;
            std::string joined;
            for (const std::string& r : model.records) {
                joined += r;
            }
            if (joined.size() < model.output.size()) {
                units.push_back(model.output.substr(joined.size()));
            }
            std::string expected;
            for (const std::string& u : units) {
                if (c.prior.size() + expected.size() + u.size() > c.file_limit) {
                    break;
                }
                expected += u;
            }
            ASSERT_LT(expected.size(), model.output.size()) << "the limit must strike";

            CFileReverser reverser(c.chunk);
            reverser.SetBackgroundWriteAfter(after);
            const int fds = CountOpenDescriptors();
            int result;
            ::unlink(dst.c_str());
            if (c.prior.empty()) {
                vandrel::testing::FileSizeLimit limit(c.file_limit);
                ASSERT_TRUE(limit.ok());
                result = reverser.ReverseFile(src.c_str(), dst.c_str(), 0, c.limit, c.delimiter);
            } else {
                vandrel::File out = vandrel::CreateDestinationFile(dst.c_str());
                ASSERT_TRUE(out.Write(c.prior.data(), c.prior.size()));
                vandrel::testing::FileSizeLimit limit(c.file_limit);
                ASSERT_TRUE(limit.ok());
                result = reverser.ReverseFileTo(src.c_str(), out, c.limit, c.delimiter);
            }
            EXPECT_EQ(result, 0);
            EXPECT_EQ(reverser.LastError(), ReverseError::kWrite);
            EXPECT_EQ(reverser.LastErrno(), EFBIG);
            EXPECT_EQ(CountOpenDescriptors(), fds);
            const std::string written = ReadFile(dst);
            EXPECT_EQ(written.size(), c.prior.size() + expected.size());
            EXPECT_TRUE(written == c.prior + expected);
        }
}

// With the line limit reached, a record beyond the record-length limit in front of the
// records written does not matter: the run succeeds. One record more and it fails.
TEST(FileReverserTest, LineLimitWinsOverRecordLengthLimit) {
    const int c = 8;
    const std::string long_record(std::size_t{3} * c, 'L');
    struct Case {
        std::string source;
        const char* delimiter;
        int limit;
        int result;
        std::string expected;
    };
    const Case cases[] = {
        {long_record + "\r\nx\r\ny\r\nz\r\n", "\r\n", 3, 1, "z\r\ny\r\nx\r\n" + LimitNotice(3)},
        {long_record + "\r\nx\r\ny\r\nz\r\n", "\r\n", 2, 1, "z\r\ny\r\n" + LimitNotice(2)},
        {long_record + "\r\nx\r\ny\r\nz\r\n", "\r\n", 4, 0, "z\r\ny\r\nx\r\n"},
        {long_record + "\r\nx\r\ny\r\nz\r\n", "\r\n", 0, 0, "z\r\ny\r\nx\r\n"},
        {"head|" + long_record + "|p|q|", "|", 2, 1, "q|p|"},
        {"head|" + long_record + "|p|q|", "|", 3, 0, "q|p|"},
        // The limit reached by the last record of a window that has no room to carry.
        {"head|" + long_record + "|q", "|", 1, 1, "q|"},
        {"head|" + long_record + "|q", "|", -1, 1, ""},
    };
    TempDir dir;
    CFileReverser reverser(c);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.source + " limit " + std::to_string(k.limit));
        const Outcome run = Reverse(reverser, dir, k.source, k.delimiter, k.limit);
        EXPECT_EQ(run.result, k.result);
        EXPECT_EQ(run.error, k.result == 1 ? ReverseError::kNone : ReverseError::kRecordTooLong);
        EXPECT_EQ(run.output, k.expected);
        const vandrel::testing::ModelResult model = ModelReverse(k.source, k.delimiter, k.limit, c);
        EXPECT_EQ(run.result, model.result);
        EXPECT_EQ(run.output, model.output);
    }
}

// A source that is refused leaves an existing destination exactly as it was; only an empty
// source (which the engine reports, but which reverses to nothing) truncates it.
TEST(FileReverserTest, RefusedSourceLeavesTheDestinationAsItWas) {
    TempDir dir;
    const std::string dst = dir / "dst.txt";
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    WriteFile(dir / "empty.txt", "");
    struct Case {
        std::string source;
        ReverseError error;
        bool dest_kept;
    };
    std::vector<Case> cases = {
        {dir / "missing.txt", ReverseError::kSourceAccess, true},
        {dir / "folder", ReverseError::kSourceOpen, true},
        {"/dev/null", ReverseError::kNotRegular, true},
        {"/dev/zero", ReverseError::kNotRegular, true},
        {fifo, ReverseError::kNotRegular, true},
        {"/proc/self/status", ReverseError::kSourceNoSize, true},
        {dir / "empty.txt", ReverseError::kEmptySource, false},
    };
    const char* attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat st;
    if (::stat(attribute, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        cases.push_back({attribute, ReverseError::kView, true});  // has a size, cannot be mapped
    }
    CFileReverser reverser(64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        WriteFile(dst, "keep me\r\n");
        const int fds = CountOpenDescriptors();
        EXPECT_EQ(reverser.ReverseFile(c.source.c_str(), dst.c_str(), 0, 0, nullptr), 0);
        EXPECT_EQ(reverser.LastError(), c.error) << ReverseErrorText(reverser.LastError());
        EXPECT_EQ(reverser.LastErrorFile(), ReverseErrorFile::kSource);
        EXPECT_EQ(CountOpenDescriptors(), fds);
        EXPECT_EQ(ReadFile(dst), c.dest_kept ? "keep me\r\n" : "");
    }
}

TEST(FileReverserTest, ReverseFileToAnOpenDestination) {
    TempDir dir;
    const std::string src = dir / "src.txt", out = dir / "out.txt";
    WriteFile(src, "a\r\nb\r\nc\r\n");
    CFileReverser reverser(4);
    vandrel::File dest = vandrel::CreateDestinationFile(out.c_str());
    ASSERT_TRUE(dest.IsOpen());
    EXPECT_EQ(reverser.ReverseFileTo(src.c_str(), dest, 2, nullptr), 1);
    EXPECT_TRUE(dest.IsOpen());  // the caller's to close
    EXPECT_EQ(std::string(reverser.DestPath), "-");
    ASSERT_TRUE(dest.Write("more", 4));
    dest.Close();
    EXPECT_EQ(ReadFile(out), "c\r\nb\r\n" + LimitNotice(2) + "more");

    // The open destination is the source itself: refused, the source untouched.
    vandrel::File self =
        vandrel::File::Open(src.c_str(), vandrel::FileAccess::kWrite, vandrel::FileShare::kNone,
                            vandrel::FileDisposition::kOpenExisting);
    ASSERT_TRUE(self.IsOpen());
    EXPECT_EQ(reverser.ReverseFileTo(src.c_str(), self, 0, nullptr), 0);
    EXPECT_EQ(reverser.LastError(), ReverseError::kSourceOpen);
    EXPECT_EQ(reverser.LastErrno(), EBUSY);
    self.Close();
    EXPECT_EQ(ReadFile(src), "a\r\nb\r\nc\r\n");
}

TEST(FileReverserTest, WriteRecordContract) {
    TempDir dir;
    const std::string out = dir / "out.txt";
    CFileReverser reverser(64);
    reverser.NextLine = 1;
    reverser.NonEmptyWritten = 0;
    vandrel::File file = vandrel::CreateDestinationFile(out.c_str());
    const char buffer[] = "_abc";
    const char* text = buffer + 1;  // text - 1 stays inside the array
    vandrel::File closed;
    EXPECT_EQ(reverser.WriteRecord(closed, text, text + 2, "|", 0), 0);
    EXPECT_EQ(reverser.WriteRecord(file, nullptr, text + 2, "|", 0), 0);
    EXPECT_EQ(reverser.WriteRecord(file, text, nullptr, "|", 0), 0);
    // An empty record before any non-empty one is dropped.
    EXPECT_EQ(reverser.WriteRecord(file, text, text - 1, "|", 0), 1);
    EXPECT_EQ(reverser.NextLine, 1);
    EXPECT_EQ(reverser.WriteRecord(file, text, text + 2, "|", 2), 1);
    EXPECT_EQ(reverser.NonEmptyWritten, 1);
    // Below first - 1: dropped, still 1.
    EXPECT_EQ(reverser.WriteRecord(file, text + 2, text, "|", 2), 1);
    EXPECT_EQ(reverser.WriteRecord(file, text, text - 1, "|", 2), 1);  // now kept
    // The limit is reached: refused before the other checks.
    EXPECT_EQ(reverser.WriteRecord(file, text, text + 2, "|", 2), 0);
    EXPECT_EQ(reverser.WriteRecord(closed, nullptr, nullptr, "|", 2), 0);
    EXPECT_EQ(reverser.NextLine, 3);
    EXPECT_EQ(reverser.FlushOutput(file), 1);
    file.Close();
    EXPECT_EQ(ReadFile(out), "abc||");
}

// The plain backward scan, one position at a time, for comparison with the engine's.
const char* NaiveFindBackward(const char* begin, const char* bound, const char* start,
                              const char* delimiter) {
    if (start < begin) {
        return nullptr;
    }
    if (delimiter == nullptr || *delimiter == '\0') {
        for (const char* p = start;; --p) {
            if (*p == '\n') {
                return p;
            }
            if (p == begin) {
                return nullptr;
            }
        }
    }
    for (const char* p = start;; --p) {
        if (*p == delimiter[0]) {
            bool match = true;
            for (std::size_t k = 1; delimiter[k] != '\0'; ++k) {
                if (p + k > bound || p[k] != delimiter[k]) {
                    match = false;
                    break;
                }
            }
            if (match) {
                return p;
            }
        }
        if (p == begin) {
            return nullptr;
        }
    }
}

TEST(FileReverserTest, FindDelimiterBackward) {
    const std::string text = std::string("xx\r\nab\0\r\naaa|", 13);
    const char* b = text.data();
    const char* last = b + text.size() - 1;
    struct Case {
        std::size_t begin, bound, start;
        const char* delimiter;
        long expected;  // index, or -1 for null
    };
    const Case cases[] = {
        {0, 12, 12, "\r\n", 7},  {0, 7, 7, "\r\n", 2},  // CR at 7 but LF beyond the bound
        {0, 12, 6, "\r\n", 2},                          // start below the later occurrence
        {3, 12, 6, "\r\n", -1},                         // begin above the earlier occurrence
        {0, 12, 12, "aa", 10},                          // 'aaa': the right-hand pair
        {0, 10, 10, "aa", 9},     // the pair at 10 would reach beyond the bound
        {0, 12, 12, nullptr, 8},  // line feed
        {0, 12, 12, "", 8},      {0, 12, 12, "|", 12}, {0, 12, 12, "b", 5}, {0, 12, 12, "zz", -1},
    };
    for (const Case& c : cases) {
        const char* found = CFileReverser::FindDelimiterBackward(b + c.begin, b + c.bound,
                                                                 b + c.start, c.delimiter);
        EXPECT_EQ(found ? found - b : -1, c.expected)
            << c.begin << " " << c.bound << " " << c.start << " '"
            << (c.delimiter ? c.delimiter : "(null)") << "'";
    }
    // start below begin: null, without touching memory.
    EXPECT_EQ(CFileReverser::FindDelimiterBackward(b + 5, last, b + 4, "\r\n"), nullptr);

    std::mt19937 rng(99);
    const char* delimiters[] = {"\r\n", "aa", "aba", "***~|||", "a", "\n"};
    for (int round = 0; round < 5000; ++round) {
        std::string buf;
        const std::size_t n = 1 + rng() % 40;
        for (std::size_t i = 0; i < n; ++i) {
            buf += "ab\r\n*~|"[rng() % 7];
        }
        const char* d = delimiters[rng() % std::size(delimiters)];
        const std::size_t begin = rng() % n;
        const std::size_t bound = begin + rng() % (n - begin);
        const std::size_t start = begin + rng() % (n - begin);  // may lie above the bound
        const char* base = buf.data();
        ASSERT_EQ(CFileReverser::FindDelimiterBackward(base + begin, base + bound, base + start, d),
                  NaiveFindBackward(base + begin, base + bound, base + start, d))
            << buf << " " << begin << " " << bound << " " << start << " " << d;
    }
}

TEST(FileReverserTest, CheckAccessAndSize) {
    TempDir dir;
    const std::string path = dir / "f.txt";
    WriteFile(path, "12345");
    EXPECT_EQ(CFileReverser::CheckAccess(path.c_str(), CFileReverser::kGenericRead), 1);
    EXPECT_EQ(CFileReverser::CheckAccess(
                  path.c_str(), CFileReverser::kGenericRead | CFileReverser::kGenericWrite),
              1);
    EXPECT_EQ(CFileReverser::CheckAccess((dir / "none").c_str(), CFileReverser::kGenericRead), 0);
    ::chmod(path.c_str(), 0444);
    if (::geteuid() != 0) {  // root may write anything
        EXPECT_EQ(CFileReverser::CheckAccess(path.c_str(), CFileReverser::kGenericWrite), 0);
    }
    vandrel::File file = vandrel::OpenSourceFile(path.c_str());
    std::uint64_t size = 99;
    EXPECT_EQ(CFileReverser::GetFileSize64(file, size), 1);
    EXPECT_EQ(size, 5u);
    vandrel::File closed;
    EXPECT_EQ(CFileReverser::GetFileSize64(closed, size), 0);
}

}  // namespace
