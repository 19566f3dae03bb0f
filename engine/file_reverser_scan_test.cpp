// The engine on every scan path the processor supports: the same output as the reference
// model, for windows from a few bytes to several blocks, NUL bytes and overlapping
// delimiters included, in both layouts.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/delimiter_scan.h"
#include "engine/file_reverser.h"
#include "engine/test_util.h"

namespace {

using vandrel::CFileReverser;
using vandrel::RecordLayout;
using vandrel::ScanPath;
using vandrel::testing::ModelReverse;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

std::vector<ScanPath> SupportedPaths() {
    std::vector<ScanPath> paths;
    for (ScanPath path : {ScanPath::kPortable, ScanPath::kSse2, ScanPath::kAvx2}) {
        if (vandrel::ScanPathSupported(path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

// Text rich in whole and partial delimiters, with some NUL bytes and long records.
std::string RandomSource(std::mt19937& rng, const std::string& delimiter, std::size_t size) {
    const std::string alphabet = delimiter + std::string(1, '\0') + "xyz";
    std::string text;
    while (text.size() < size) {
        const unsigned r = rng() % 16;
        if (r < 3) {
            text += delimiter;
        } else if (r == 3) {
            text += std::string(rng() % 150, 'w');
        } else if (r == 4 && rng() % 4 == 0) {
            text.push_back('\0');
        } else {
            text.push_back(alphabet[rng() % alphabet.size()]);
        }
    }
    return text.substr(0, size);
}

struct Reversal {
    int result;
    std::string output;
};

Reversal ReverseOn(ScanPath path, RecordLayout layout, const TempDir& dir,
                   const std::string& source, const std::string& delimiter, int limit, int chunk,
                   std::uint64_t background_after = CFileReverser::kBackgroundWriteAfter) {
    const std::string src = dir / "src";
    const std::string dst = dir / "dst";
    WriteFile(src, source);
    CFileReverser reverser(chunk);
    reverser.SetScanPath(path);
    reverser.SetLayout(layout);
    reverser.SetBackgroundWriteAfter(background_after);
    Reversal run;
    run.result = reverser.ReverseFile(src.c_str(), dst.c_str(), 0, limit, delimiter.c_str());
    run.output = ReadFile(dst);
    return run;
}

TEST(FileReverserScanTest, EveryPathMatchesTheModel) {
    std::mt19937 rng(1222);
    TempDir dir;
    const std::vector<ScanPath> paths = SupportedPaths();
    for (const char* delimiter : {"\r\n", "\n", "***~|||", "aa", "aba"}) {
        for (int i = 0; i < 24; ++i) {
            const std::string source = RandomSource(rng, delimiter, 1 + rng() % 5000);
            const int chunk = std::vector<int>{16, 64, 100, 256, 1000, 8192}[rng() % 6];
            const int limit = i % 3 == 0 ? 7 : 0;
            const auto model = ModelReverse(source, delimiter, limit, chunk);
            std::string before;
            for (ScanPath path : paths) {
                SCOPED_TRACE(std::string(vandrel::ScanPathName(path)) + ", delimiter '" +
                             delimiter + "', chunk " + std::to_string(chunk) + ", limit " +
                             std::to_string(limit) + ", " + std::to_string(source.size()) +
                             " bytes");
                const Reversal after = ReverseOn(path, RecordLayout::kDelimiterAfter, dir, source,
                                                 delimiter, limit, chunk);
                ASSERT_EQ(after.result, model.result);
                ASSERT_EQ(after.output, model.output);
                // The other layout: the same on every path as on the portable one.
                const Reversal other = ReverseOn(path, RecordLayout::kDelimiterBefore, dir, source,
                                                 delimiter, limit, chunk);
                if (path == paths.front()) {
                    before = other.output;
                } else {
                    ASSERT_EQ(other.output, before);
                }
            }
        }
    }
}

// Large windows: most stripes of 2 KiB go the quick way, so the cases that must leave it (a
// line limit falling due deep in the window, a full output buffer, records longer than one
// span copy, a NUL byte far below the top) are met there too.
TEST(FileReverserScanTest, LargeWindowsMatchTheModel) {
    std::mt19937 rng(2212);
    TempDir dir;
    for (const char* delimiter : {"\r\n", "\n", "***~|||", "aa"}) {
        for (int i = 0; i < 6; ++i) {
            std::string source;
            const std::size_t size = i == 0 ? 600000 : 20000 + rng() % 200000;
            while (source.size() < size) {
                const std::size_t length = rng() % 8 == 0 ? 100 + rng() % 400 : rng() % 90;
                source += std::string(length, static_cast<char>('b' + rng() % 20)) + delimiter;
            }
            if (i == 3) {
                source[rng() % source.size()] = '\0';
            }
            const int limit = i % 2 == 0 ? 0 : static_cast<int>(rng() % 3000);
            const int chunk = i % 3 == 0 ? 65536 : 4096 + static_cast<int>(rng() % 60000);
            for (RecordLayout layout :
                 {RecordLayout::kDelimiterAfter, RecordLayout::kDelimiterBefore}) {
                SCOPED_TRACE(std::string("delimiter '") + delimiter + "', chunk " +
                             std::to_string(chunk) + ", limit " + std::to_string(limit) + ", " +
                             std::to_string(source.size()) + " bytes, layout " +
                             std::to_string(static_cast<int>(layout)));
                const auto model = ModelReverse(source, delimiter, limit, chunk, layout);
                // The background write from the first full buffer on, and none.
                for (const std::uint64_t after : {std::uint64_t{0}, ~std::uint64_t{0}}) {
                    const Reversal run = ReverseOn(vandrel::BestScanPath(), layout, dir, source,
                                                   delimiter, limit, chunk, after);
                    ASSERT_EQ(run.result, model.result);
                    ASSERT_TRUE(run.output == model.output);
                }
            }
        }
    }
}

}  // namespace
