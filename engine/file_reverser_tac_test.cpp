// GNU tac as a second, independent oracle. `tac -s D` agrees with the engine on files that end
// with exactly one D, whose last record is non-empty, that hold no NUL byte, and whose D cannot
// overlap itself.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "engine/file_reverser.h"
#include "engine/test_util.h"

using vandrel::CFileReverser;
using vandrel::RecordLayout;

namespace {

using vandrel::testing::ReadFile;
using vandrel::testing::RunProgram;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// A random file of the kind described above: records of 0 to `max_record` bytes (inner ones
// may be empty, the last is not), each followed by `d`.
std::string TacCompatibleFile(std::mt19937& rng, const std::string& d, std::size_t records,
                              std::size_t max_record) {
    const std::string alphabet = "abcxyz \t\r\n*~|";
    std::string out;
    for (std::size_t i = 0; i < records; ++i) {
        std::size_t length = rng() % (max_record + 1);
        if (i + 1 == records && length == 0) {
            length = 1;
        }
        std::string record;
        while (record.size() < length) {
            record += alphabet[rng() % alphabet.size()];
        }
        // The record must not make another occurrence of d, inside it or together with the
        // delimiters around it (one cannot start inside the delimiter before: d does not
        // overlap itself); shorten it until it does not.
        while (!record.empty() &&
               std::string(d).append(record).append(d).find(d, 1) != d.size() + record.size()) {
            record.pop_back();
        }
        if (i + 1 == records && record.empty()) {
            record = "z";
        }
        out += record + d;
    }
    return out;
}

// Up to `records` records of bytes from `alphabet`, a quarter of them empty, each of up to
// `max_record` bytes and followed by `d`, except perhaps the last; a third of the files start
// with `d`. Never empty.
std::string AnyFile(std::mt19937& rng, const std::string& d, const std::string& alphabet,
                    std::size_t records, std::size_t max_record) {
    std::string source;
    if (rng() % 3 == 0) {
        source += d;
    }
    for (std::size_t i = 0; i < records; ++i) {
        const std::size_t length = rng() % 4 == 0 ? 0 : rng() % (max_record + 1);
        for (std::size_t k = 0; k < length; ++k) {
            source += alphabet[rng() % alphabet.size()];
        }
        if (i + 1 < records || rng() % 2 == 0) {
            source += d;
        }
    }
    return source.empty() ? std::string("z") : source;
}

TEST(FileReverserTacTest, AgreesWithTac) {
    std::mt19937 rng(424242);
    const std::string delimiters[] = {"\r\n", "***~|||", "|", "\n", "ab", "xyz"};
    TempDir dir;
    const std::string src = dir / "src", ours = dir / "ours", theirs = dir / "tac";
    for (int round = 0; round < 120; ++round) {
        const std::string& d = delimiters[round % std::size(delimiters)];
        const std::size_t max_record = 1 + rng() % 60;
        const std::string source = TacCompatibleFile(rng, d, 1 + rng() % 200, max_record);
        WriteFile(src, source);
        ASSERT_EQ(RunProgram({"tac", "-s", d, src}, theirs), 0);
        const std::string expected = ReadFile(theirs);
        // Chunk sizes from tiny (but long enough for every record) to one piece.
        const int chunks[] = {static_cast<int>(max_record + d.size()),
                              static_cast<int>(max_record + d.size() + rng() % 50), 4096, 65536};
        for (int chunk : chunks) {
            CFileReverser reverser(chunk);
            ASSERT_EQ(reverser.ReverseFile(src.c_str(), ours.c_str(), 0, 0, d.c_str()), 1)
                << "round " << round << " chunk " << chunk;
            ASSERT_TRUE(ReadFile(ours) == expected) << "round " << round << " chunk " << chunk;
        }
    }
}

// The two generated test files of a self-test pass, at full size, against tac.
TEST(FileReverserTacTest, TestFileShapesAgreeWithTac) {
    TempDir dir;
    const std::string src = dir / "src", ours = dir / "ours", theirs = dir / "tac";
    std::string crlf;
    for (int i = 0; i < 1000; ++i) {
        crlf += "Line " + std::to_string(i) + " of the CR LF test file\r\n";
    }
    std::string seven;
    for (int i = 0; i < 10000; ++i) {
        seven += "Record " + std::to_string(i) + "***~|||";
    }
    for (const auto& [source, d] : {std::pair{crlf, "\r\n"}, std::pair{seven, "***~|||"}}) {
        WriteFile(src, source);
        ASSERT_EQ(RunProgram({"tac", "-s", d, src}, theirs), 0);
        CFileReverser reverser(65536);
        ASSERT_EQ(reverser.ReverseFile(src.c_str(), ours.c_str(), 0, 0, d), 1);
        EXPECT_TRUE(ReadFile(ours) == ReadFile(theirs));
    }
}

// The delimiter-before layout is tac -b's on any input without NUL bytes: empty records
// anywhere, a delimiter or none at either end, delimiters that overlap themselves. Records stay
// shorter than the chunk size (the record-length limit), but cross chunk boundaries.
TEST(FileReverserTacTest, DelimiterBeforeAgreesWithTacOnRandomInputs) {
    std::mt19937 rng(99);
    const std::string delimiters[] = {"\r\n", "***~|||", "|", "\n", "aa", "aba", "xyz"};
    const std::string alphabet = "abxyz\r\n*~| ";
    TempDir dir;
    const std::string src = dir / "src", ours = dir / "ours", theirs = dir / "tac";
    for (int round = 0; round < 150; ++round) {
        const std::string& d = delimiters[round % std::size(delimiters)];
        const std::size_t max_record = 1 + rng() % 40;
        const std::string source = AnyFile(rng, d, alphabet, rng() % 150, max_record);
        WriteFile(src, source);
        ASSERT_EQ(RunProgram({"tac", "-b", "-s", d, src}, theirs), 0);
        const std::string expected = ReadFile(theirs);
        // Any text between two found delimiters is one record; occurrences of d inside the
        // random text shorten records, never lengthen them.
        const int chunks[] = {static_cast<int>(max_record + 2 * d.size()),
                              static_cast<int>(max_record + 2 * d.size() + rng() % 50), 65536};
        for (int chunk : chunks) {
            CFileReverser reverser(chunk);
            reverser.SetLayout(RecordLayout::kDelimiterBefore);
            ASSERT_EQ(reverser.ReverseFile(src.c_str(), ours.c_str(), 0, 0, d.c_str()), 1)
                << "round " << round << " chunk " << chunk;
            ASSERT_TRUE(ReadFile(ours) == expected) << "round " << round << " chunk " << chunk;
        }
    }
}

// The separator layout is tac -s D's, and the delimiter-before layout tac -b -s D's, on any
// input for a delimiter that cannot overlap itself: NUL bytes anywhere, the NUL delimiter
// (tac -s ''), empty records, a delimiter or none at either end, sources past tac's own read
// boundaries of 8 and 16 KiB.
TEST(FileReverserTacTest, SeparatorAndBeforeLayoutsAgreeWithTac) {
    std::mt19937 rng(2027);
    const std::string delimiters[] = {"\n", std::string(1, '\0'), "\r\n", "***~|||", "xyz", "|"};
    TempDir dir;
    const std::string src = dir / "src", ours = dir / "ours", theirs = dir / "tac";
    for (int round = 0; round < 90; ++round) {
        const std::string& d = delimiters[round % std::size(delimiters)];
        const std::string alphabet = std::string("abxyz\r\n*~| \0", 12);
        const std::size_t max_record = 1 + rng() % (round % 5 == 0 ? 3000 : 40);
        const std::string source = AnyFile(rng, d, alphabet, rng() % 400, max_record);
        WriteFile(src, source);
        const std::string tac_separator = d == std::string(1, '\0') ? std::string() : d;
        for (const bool before : {false, true}) {
            std::vector<std::string> argv = {"tac"};
            if (before) {
                argv.push_back("-b");
            }
            argv.insert(argv.end(), {"-s", tac_separator, src});
            ASSERT_EQ(RunProgram(argv, theirs), 0);
            const std::string expected = ReadFile(theirs);
            ASSERT_EQ(expected.size(), source.size());
            // Every record fits the smaller chunk: occurrences inside the random text only
            // shorten records.
            const int chunks[] = {static_cast<int>(max_record + 2 * d.size()), 65536};
            for (int chunk : chunks) {
                CFileReverser reverser(chunk);
                reverser.SetLayout(before ? RecordLayout::kDelimiterBefore
                                          : RecordLayout::kSeparator);
                ASSERT_EQ(
                    reverser.ReverseFile(src.c_str(), ours.c_str(), 0, 0, std::string_view(d)), 1)
                    << "round " << round << " chunk " << chunk;
                ASSERT_TRUE(ReadFile(ours) == expected)
                    << "round " << round << " chunk " << chunk << (before ? " -b" : "");
            }
        }
    }
}

}  // namespace
