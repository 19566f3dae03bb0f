#include "engine/delimiter_scan.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/test_util.h"

namespace {

using vandrel::DelimiterKey;
using vandrel::DelimiterScan;
using vandrel::RarestByteIndex;
using vandrel::ScanPath;
using vandrel::ScanPathName;
using vandrel::ScanPathSupported;
using vandrel::SplitWindow;

// Every path this machine can run; the portable one is always among them.
std::vector<ScanPath> Paths() {
    std::vector<ScanPath> paths;
    for (ScanPath path : {ScanPath::kPortable, ScanPath::kSse2, ScanPath::kAvx2}) {
        if (ScanPathSupported(path)) {
            paths.push_back(path);
        } else {
            std::printf("scan path %s: not supported here, not tested\n", ScanPathName(path));
        }
    }
    return paths;
}

// Random text made of the delimiter, its bytes, NUL and one other byte, so that whole,
// partial and overlapping occurrences and NUL bytes all turn up, also at the edges.
std::string RandomWindow(std::mt19937& rng, const std::string& delimiter, std::size_t length) {
    std::string alphabet = delimiter + std::string(1, '\0') + "x";
    std::string text;
    while (text.size() < length) {
        const unsigned r = rng() % 8;
        if (r == 0) {
            text += delimiter;
        } else {
            text.push_back(alphabet[rng() % alphabet.size()]);
        }
    }
    text.resize(length);
    return text;
}

// Lengths around every block boundary the scan can meet, and some longer windows.
std::vector<std::size_t> Lengths(std::mt19937& rng) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) {
        lengths.push_back(n);
    }
    for (int i = 0; i < 40; ++i) {
        lengths.push_back(200 + rng() % 3000);
    }
    return lengths;
}

// Checks a whole walk of DelimiterScan over `text` against a byte-by-byte reading of it.
void ExpectScanMatches(const char* window, std::size_t length, char anchor, ScanPath path) {
    DelimiterScan scan(window, length, anchor, path);
    std::ptrdiff_t expected = static_cast<std::ptrdiff_t>(length);
    for (;;) {
        do {
            --expected;
        } while (expected >= 0 && window[expected] != anchor);
        const std::ptrdiff_t got = scan.Next();
        ASSERT_EQ(got, expected < 0 ? DelimiterScan::kNone : expected) << "length " << length;
        const std::ptrdiff_t from = expected < 0 ? 0 : expected;
        std::ptrdiff_t lowest_nul = DelimiterScan::kNone;
        for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(length) - 1; i >= from; --i) {
            if (window[i] == '\0') {
                lowest_nul = i;
            }
        }
        ASSERT_EQ(scan.LowestNul(), lowest_nul) << "length " << length << ", from " << from;
        if (lowest_nul != DelimiterScan::kNone) {
            ASSERT_TRUE(scan.SawNul());
        }
        if (got == DelimiterScan::kNone) {
            ASSERT_EQ(scan.Next(), DelimiterScan::kNone) << "an exhausted scan stays exhausted";
            return;
        }
    }
}

TEST(DelimiterScanTest, EveryPathFindsTheAnchorsAndNulBytesOfRandomWindows) {
    std::mt19937 rng(20261222);
    for (ScanPath path : Paths()) {
        SCOPED_TRACE(ScanPathName(path));
        for (const char* delimiter : {"\r\n", "~", "ab"}) {
            for (std::size_t length : Lengths(rng)) {
                const std::string text = RandomWindow(rng, delimiter, length);
                ExpectScanMatches(text.data(), text.size(), delimiter[0], path);
            }
        }
        // Every byte value as the anchor, NUL and bytes with the high bit set among them.
        std::string all;
        for (int i = 0; i < 3 * 256; ++i) {
            all.push_back(static_cast<char>(rng() % 256));
        }
        for (int b = 0; b < 256; ++b) {
            ExpectScanMatches(all.data(), all.size(), static_cast<char>(b), path);
        }
    }
}

// Windows flush against an inaccessible page, below and above: a load outside the window
// would fault.
TEST(DelimiterScanTest, LoadsStayInsideTheWindow) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* map =
        ::mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* base = static_cast<char*>(map);
    ASSERT_EQ(::mprotect(base, page, PROT_NONE), 0);
    ASSERT_EQ(::mprotect(base + 3 * page, page, PROT_NONE), 0);
    char* low = base + page;       // the first accessible byte
    char* high = base + 3 * page;  // one past the last accessible byte
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < 2 * page; ++i) {
        low[i] = "ab\n\0"[rng() % 4];
    }
    for (ScanPath path : Paths()) {
        SCOPED_TRACE(ScanPathName(path));
        for (std::size_t length :
             {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{127},
              std::size_t{130}, std::size_t{1000}, 2 * page}) {
            ExpectScanMatches(low, length, '\n', path);
            ExpectScanMatches(high - length, length, '\n', path);
        }
    }
    ::munmap(map, 4 * page);
}

// The records SplitWindow hands out, in the model's written form: the bytes up to the first
// NUL (whose reported position is checked against the bytes) followed by the delimiter, the
// empty records before the first non-empty one dropped, the leading part last.
std::vector<std::string> SplitRecords(const std::string& text, const std::string& delimiter,
                                      ScanPath path) {
    const DelimiterKey key{delimiter.c_str(), delimiter.size(),
                           RarestByteIndex(delimiter.c_str(), delimiter.size())};
    std::vector<std::string> records;
    bool non_empty = false;
    auto written = [&](std::ptrdiff_t first, std::ptrdiff_t n, std::ptrdiff_t nul) {
        std::string record =
            text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(n));
        const std::size_t at = record.find('\0');
        EXPECT_EQ(nul, at == std::string::npos ? -1 : static_cast<std::ptrdiff_t>(at))
            << "record at " << first;
        if (record.empty() && !non_empty) {
            return;
        }
        non_empty = non_empty || !record.empty();
        records.push_back(record + delimiter);
    };
    const vandrel::SplitRest rest =
        SplitWindow(text.data(), text.size(), key, path,
                    [&](std::ptrdiff_t first, std::ptrdiff_t n, std::ptrdiff_t nul) {
                        EXPECT_EQ(text.compare(static_cast<std::size_t>(first) - delimiter.size(),
                                               delimiter.size(), delimiter),
                                  0)
                            << "an occurrence lies in front of every record";
                        written(first, n, nul);
                        return true;
                    });
    EXPECT_FALSE(rest.stopped);
    written(0, rest.end + 1, rest.nul);  // the leading part, the window's first record
    return records;
}

TEST(DelimiterScanTest, SplitMatchesTheReferenceModel) {
    std::mt19937 rng(42);
    const std::string long_delimiter = std::string(30, '-') + "|" + std::string(40, '=');
    for (ScanPath path : Paths()) {
        SCOPED_TRACE(ScanPathName(path));
        for (const std::string& delimiter :
             {std::string("\r\n"), std::string("\n"), std::string("***~|||"), std::string("aa"),
              std::string("aba"), std::string("abab"), long_delimiter}) {
            SCOPED_TRACE("delimiter '" + delimiter + "'");
            for (std::size_t length : Lengths(rng)) {
                const std::string text = RandomWindow(rng, delimiter, length);
                if (text.empty()) {
                    continue;  // no window is empty
                }
                ASSERT_EQ(SplitRecords(text, delimiter, path),
                          vandrel::testing::ModelReverse(text, delimiter, 0, 0).records)
                    << "window of " << length << " bytes";
            }
        }
    }
}

TEST(DelimiterScanTest, SplitKnownWindows) {
    struct Case {
        std::string text;
        std::string delimiter;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        // Overlapping occurrences: the right-hand one wins.
        {"xaaay", "aa", {"yaa", "xaaa"}},
        {"aaa", "aa", {"aaa"}},
        {"baaaab", "aa", {"baa", "aa", "baa"}},
        // Delimiters at both edges, and nothing but delimiters.
        {"\r\nA\r\nB\r\n", "\r\n", {"B\r\n", "A\r\n", "\r\n"}},
        {"\r\n\r\n", "\r\n", {}},
        // NUL bytes are ordinary bytes of their record.
        {std::string("ab\0c|d\0", 7), "|", {std::string("d\0|", 3), std::string("ab\0c|", 5)}},
        // A delimiter longer than a block, straddling the block boundaries.
        {std::string(100, 'q') + std::string(70, '=') + "z",
         std::string(70, '='),
         {"z" + std::string(70, '='), std::string(100, 'q') + std::string(70, '=')}},
    };
    for (ScanPath path : Paths()) {
        for (const Case& c : cases) {
            EXPECT_EQ(SplitRecords(c.text, c.delimiter, path), c.records)
                << ScanPathName(path) << ": '" << c.text << "'";
        }
    }
}

TEST(DelimiterScanTest, SplitStopsWhereTheCallerSays) {
    const std::string text = "a\nb\nc\nd\n";
    const DelimiterKey key{"\n", 1, 0};
    for (ScanPath path : Paths()) {
        int calls = 0;
        const vandrel::SplitRest rest = SplitWindow(
            text.data(), text.size(), key, path,
            [&](std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t) { return ++calls < 2; });
        EXPECT_TRUE(rest.stopped) << ScanPathName(path);
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(rest.end, 6) << "the refused record \"d\" stays unconsumed";
    }
}

TEST(DelimiterScanTest, RarestByteIndex) {
    const struct {
        const char* delimiter;
        std::size_t index;
    } cases[] = {
        {"\r\n", 0}, {"\n", 0}, {"***~|||", 3}, {"aab", 2}, {"abab", 0}, {"||x||", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RarestByteIndex(c.delimiter, std::strlen(c.delimiter)), c.index) << c.delimiter;
    }
}

TEST(DelimiterScanTest, BestPathIsSupported) {
    EXPECT_TRUE(ScanPathSupported(ScanPath::kPortable));
    EXPECT_TRUE(ScanPathSupported(vandrel::BestScanPath()));
#if defined(__x86_64__)
    EXPECT_TRUE(ScanPathSupported(ScanPath::kSse2));
#endif
}

}  // namespace
