// Records of any length (SetUnboundedRecords): every layout at every small chunk size, with
// records many chunks long and delimiters longer than the chunk, gives exactly the output of
// one backward search over the whole source; a source cut short while a long record is being
// written fails with kSourceChanged and leaves only the records before it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_reverser.h"
#include "engine/test_util.h"
#include "platform/fault_injection.h"

namespace {

using vandrel::CFileReverser;
using vandrel::RecordLayout;
using vandrel::ReverseError;
using vandrel::ReverseErrorText;
using vandrel::SystemCall;
using vandrel::testing::kLayouts;
using vandrel::testing::ModelReverse;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// Records mostly short, some of hundreds of bytes, with NUL and delimiter bytes inside.
std::string Source(std::mt19937& rng, const std::string& d) {
    const std::string alphabet = d + std::string("\0xy", 3);
    std::string out;
    const std::size_t records = 1 + rng() % 8;
    for (std::size_t i = 0; i < records; ++i) {
        const std::size_t length = rng() % 3 == 0 ? 100 + rng() % 150 : rng() % 6;
        for (std::size_t k = 0; k < length; ++k) {
            out += alphabet[rng() % alphabet.size()];
        }
        if (i + 1 < records || rng() % 2 == 0) {
            out += d;
        }
    }
    return out;
}

TEST(FileReverserUnboundedTest, EveryLayoutAndChunkSizeGivesTheWholeSearch) {
    std::mt19937 rng(31337);
    const std::string delimiters[] = {"\n",      std::string(1, '\0'), "\r\n", "aa",
                                      "***~|||", std::string(20, '=')};
    std::vector<int> chunks;
    for (int c = 1; c <= 64; ++c) {
        chunks.push_back(c);
    }
    chunks.insert(chunks.end(), {100, 333, 4096});
    TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    for (const std::string& d : delimiters) {
        for (int round = 0; round < 3; ++round) {
            const std::string source = Source(rng, d);
            if (source.empty()) {
                continue;
            }
            WriteFile(src, source);
            const int limit = round == 2 ? 1 + static_cast<int>(rng() % 5) : 0;
            for (RecordLayout layout : kLayouts) {
                const auto model = ModelReverse(source, d, limit, 0, layout);
                for (int chunk : chunks) {
                    SCOPED_TRACE("delimiter of " + std::to_string(d.size()) + " bytes, layout " +
                                 std::to_string(static_cast<int>(layout)) + ", chunk " +
                                 std::to_string(chunk) + ", limit " + std::to_string(limit) + ", " +
                                 std::to_string(source.size()) + " bytes");
                    CFileReverser reverser(chunk);
                    reverser.SetLayout(layout);
                    reverser.SetUnboundedRecords(true);
                    ASSERT_TRUE(reverser.UnboundedRecords());
                    ASSERT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, limit,
                                                   std::string_view(d)),
                              1);
                    ASSERT_TRUE(ReadFile(dst) == model.output);
                }
            }
        }
    }
}

// Off by default: the record-length limit strikes as before.
TEST(FileReverserUnboundedTest, OffByDefault) {
    TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    WriteFile(src, "a\n" + std::string(100, 'x') + "\nb\n");
    CFileReverser reverser(16);
    EXPECT_FALSE(reverser.UnboundedRecords());
    EXPECT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, "\n"), 0);
    EXPECT_EQ(reverser.LastError(), ReverseError::kRecordTooLong);
    EXPECT_EQ(ReadFile(dst), "b\n");
    reverser.SetUnboundedRecords(true);
    EXPECT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, "\n"), 1);
    EXPECT_EQ(ReadFile(dst), "b\n" + std::string(100, 'x') + "\na\n");
}

// A record of several MiB, far more than the chunk and the output buffer, in one piece.
TEST(FileReverserUnboundedTest, RecordOfManyMegabytes) {
    TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    std::string big(5 * 1024 * 1024 + 17, 'q');
    for (std::size_t i = 0; i < big.size(); i += 4099) {
        big[i] = static_cast<char>('a' + i % 23);
    }
    const std::string source = "first\n" + big + "\nlast";
    WriteFile(src, source);
    for (RecordLayout layout : kLayouts) {
        CFileReverser reverser(4096);
        reverser.SetLayout(layout);
        reverser.SetUnboundedRecords(true);
        ASSERT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, "\n"), 1);
        EXPECT_TRUE(ReadFile(dst) == ModelReverse(source, "\n", 0, 0, layout).output);
    }
}

// The source is cut while the pieces of a long record are copied out: the run fails with
// kSourceChanged, and the destination holds exactly the records written before the long one,
// whether the record's first pieces were still buffered or had reached the file.
TEST(FileReverserUnboundedTest, SourceCutWhileALongRecordIsWritten) {
    TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    constexpr std::int32_t kChunk = 4096;
    std::string tail;
    for (int i = 0; i < 40; ++i) {
        tail += "tail record " + std::to_string(i) + "\n";
    }
    const std::string expected = ModelReverse(tail, "\n", 0, 0).output;
    for (const std::size_t long_length : {std::size_t{20000}, std::size_t{300000}}) {
        for (const int piece : {1, 4, 40, 70}) {
            if (static_cast<std::size_t>(piece) * kChunk >= long_length) {
                continue;
            }
            SCOPED_TRACE(std::to_string(long_length) + " bytes, cut at piece " +
                         std::to_string(piece));
            const std::string source = "first\n" + std::string(long_length, 'L') + "\n" + tail;
            WriteFile(src, source);
            // One view for the check before the destination is made, one per window (the
            // long record's occurrence lies in chunk 0), then one per piece.
            const int windows = static_cast<int>((source.size() - 1) / kChunk) + 1;
            CFileReverser reverser(kChunk);
            reverser.SetUnboundedRecords(true);
            int cuts = 0;
            int result;
            {
                vandrel::ScopedFaultInjector faults;
                faults.After(SystemCall::kMmap, 1 + windows + piece, [&] {
                    ++cuts;
                    ASSERT_EQ(::truncate(src.c_str(), 3000), 0);
                });
                result = reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, "\n");
            }
            EXPECT_EQ(cuts, 1);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(reverser.LastError(), ReverseError::kSourceChanged)
                << ReverseErrorText(reverser.LastError());
            EXPECT_EQ(reverser.LastErrno(), ESTALE);
            EXPECT_TRUE(ReadFile(dst) == expected) << ReadFile(dst).size();
        }
    }
}

}  // namespace
