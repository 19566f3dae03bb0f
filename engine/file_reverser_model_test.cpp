// Every layout against the reference model at every small chunk size and a few large ones, on
// sources with NUL bytes (at chunk boundaries too), empty records and records longer than
// several chunks: the output equals the model's, and where the run succeeds it is the output
// of the source read in one piece, whatever the chunk size.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_reverser.h"
#include "engine/test_util.h"

using vandrel::CFileReverser;
using vandrel::RecordLayout;
using vandrel::ReverseError;

namespace {

using vandrel::testing::kLayouts;
using vandrel::testing::ModelReverse;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

std::string LayoutName(RecordLayout layout) {
    switch (layout) {
        case RecordLayout::kDelimiterAfter:
            return "after";
        case RecordLayout::kDelimiterBefore:
            return "before";
        case RecordLayout::kSeparator:
            return "separator";
    }
    return "?";
}

// Printable form of bytes for failure messages.
std::string Shown(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\0') {
            out += "\\0";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// Records of 0 to `max_record` bytes drawn from delimiter bytes, NUL and letters, joined by the
// delimiter, with or without one at either end.
std::string RandomSource(std::mt19937& rng, const std::string& d, std::size_t records,
                         std::size_t max_record) {
    const std::string alphabet = d + std::string("\0\0xy", 4);
    std::string out;
    if (rng() % 4 == 0) {
        out += d;
    }
    for (std::size_t i = 0; i < records; ++i) {
        const std::size_t length = rng() % 3 == 0 ? 0 : rng() % (max_record + 1);
        for (std::size_t k = 0; k < length; ++k) {
            out += alphabet[rng() % alphabet.size()];
        }
        if (i + 1 < records || rng() % 2 == 0) {
            out += d;
        }
    }
    return out.empty() ? std::string(1, '\0') : out;
}

struct Reversal {
    int result;
    std::string output;
    ReverseError error;
};

Reversal ReverseWith(const TempDir& dir, const std::string& source, const std::string& delimiter,
                     RecordLayout layout, int limit, int chunk) {
    const std::string src = dir / "src", dst = dir / "dst";
    WriteFile(src, source);
    CFileReverser reverser(chunk);
    reverser.SetLayout(layout);
    Reversal run;
    run.result =
        reverser.ReverseFile(src.c_str(), dst.c_str(), 0, limit, std::string_view(delimiter));
    run.output = ReadFile(dst);
    run.error = reverser.LastError();
    return run;
}

TEST(FileReverserModelTest, EveryLayoutAndChunkSizeMatchesTheModel) {
    std::mt19937 rng(5150);
    const std::string delimiters[] = {
        "\n", std::string(1, '\0'),   "\r\n",   std::string("\0\0", 2),
        "aa", std::string("a\0b", 3), "***~|||"};
    std::vector<int> chunks;
    for (int c = 1; c <= 64; ++c) {
        chunks.push_back(c);
    }
    chunks.insert(chunks.end(), {97, 1000, 4096, 65536});
    TempDir dir;
    for (const std::string& d : delimiters) {
        for (int round = 0; round < 3; ++round) {
            // Short records in the first rounds, then some longer than several small chunks.
            const std::size_t max_record = round == 2 ? 150 : 12;
            const std::string source = RandomSource(rng, d, 1 + rng() % 40, max_record);
            const int limit = round == 1 ? static_cast<int>(1 + rng() % 8) : 0;
            for (RecordLayout layout : kLayouts) {
                const auto whole = ModelReverse(source, d, limit, 0, layout);
                for (int chunk : chunks) {
                    SCOPED_TRACE("delimiter '" + Shown(d) + "', layout " + LayoutName(layout) +
                                 ", chunk " + std::to_string(chunk) + ", limit " +
                                 std::to_string(limit) + ", source '" + Shown(source) + "'");
                    const auto model = ModelReverse(source, d, limit, chunk, layout);
                    const Reversal run = ReverseWith(dir, source, d, layout, limit, chunk);
                    ASSERT_EQ(run.result, model.result);
                    ASSERT_EQ(Shown(run.output), Shown(model.output));
                    if (run.result == 1) {
                        ASSERT_EQ(Shown(run.output), Shown(whole.output));
                    } else {
                        ASSERT_EQ(run.error, ReverseError::kRecordTooLong);
                    }
                    if (run.result == 1 && limit == 0 && layout != RecordLayout::kDelimiterAfter) {
                        ASSERT_EQ(run.output.size(), source.size());
                    }
                }
            }
        }
    }
}

// A NUL byte on each side of every chunk boundary, with records that cross the boundaries.
TEST(FileReverserModelTest, NulBytesAtChunkBoundaries) {
    TempDir dir;
    for (int chunk : {2, 3, 5, 8, 13}) {
        std::string source;
        for (int i = 0; source.size() < 60; ++i) {
            source += i % 2 == 0 ? 'x' : '\n';
        }
        for (std::size_t at = static_cast<std::size_t>(chunk); at < source.size();
             at += static_cast<std::size_t>(chunk)) {
            source[at - 1] = '\0';
            if (at % 3 == 0) {
                source[at] = '\0';
            }
        }
        for (RecordLayout layout : kLayouts) {
            SCOPED_TRACE(LayoutName(layout) + ", chunk " + std::to_string(chunk));
            const auto model = ModelReverse(source, "\n", 0, chunk, layout);
            const Reversal run = ReverseWith(dir, source, "\n", layout, 0, chunk);
            ASSERT_EQ(run.result, model.result);
            EXPECT_EQ(Shown(run.output), Shown(model.output));
            if (chunk >= 5) {
                EXPECT_EQ(run.result, 1) << "every record fits the chunk";
            }
        }
    }
}

}  // namespace
