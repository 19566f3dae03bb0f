// Fuzz target: the delimiter scan (engine/delimiter_scan.h) on every path this machine runs,
// against a byte-by-byte reading of the same window.
//
// Input layout (short inputs are padded with zero bytes):
//   byte 0   bits 0-3: delimiter length 1 to 16; bit 4: the anchor is byte 1 modulo that
//            length instead of the rarest byte; bits 5-7: the window is the rest of the input
//            repeated 2^k times (up to 32 KiB), to reach several stripes
//   byte 1   anchor choice (with bit 4)
//   byte 2   the split stops at its n-th record (0: never)
//   then     the delimiter bytes (a NUL byte ends the delimiter there; empty means "\n")
//   rest     the window, NUL bytes and all
//
// The window lives in a heap block of exactly its length, so that AddressSanitizer reports any
// load before or behind it. Checked for each path: the anchor positions handed out by
// DelimiterScan::Next, highest first, and LowestNul and SawNul after each of them; the records
// SplitWindow finds, with their first NUL bytes, where it stops and what it leaves in front.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/delimiter_scan.h"

namespace {

using vandrel::DelimiterKey;
using vandrel::DelimiterScan;
using vandrel::ScanPath;
using vandrel::ScanPathName;

[[noreturn]] void Fault(const char* what, ScanPath path, std::size_t length, long detail) {
    std::fprintf(stderr, "delimiter_scan_fuzz: %s (path %s, window of %zu bytes, at %ld)\n", what,
                 ScanPathName(path), length, detail);
    std::abort();
}

void CheckScan(const char* window, std::ptrdiff_t length, char anchor, ScanPath path) {
    DelimiterScan scan(window, static_cast<std::size_t>(length), anchor, path);
    std::ptrdiff_t expected = length;
    std::ptrdiff_t lowest_nul = DelimiterScan::kNone;  // lowest NUL at or above `expected`
    for (;;) {
        std::ptrdiff_t below = expected;
        do {
            --expected;
        } while (expected >= 0 && window[expected] != anchor);
        for (std::ptrdiff_t i = below - 1; i >= std::max<std::ptrdiff_t>(expected, 0); --i) {
            if (window[i] == '\0') {
                lowest_nul = i;
            }
        }
        const std::ptrdiff_t got = scan.Next();
        const std::ptrdiff_t want = expected < 0 ? DelimiterScan::kNone : expected;
        if (got != want) {
            Fault("Next gives the wrong anchor position", path, length, got);
        }
        if (scan.LowestNul() != lowest_nul) {
            Fault("LowestNul is wrong", path, length, scan.LowestNul());
        }
        if (lowest_nul != DelimiterScan::kNone && !scan.SawNul()) {
            Fault("SawNul misses a NUL byte", path, length, lowest_nul);
        }
        if (got == DelimiterScan::kNone) {
            if (scan.Next() != DelimiterScan::kNone) {
                Fault("an exhausted scan hands out a position", path, length, -1);
            }
            return;
        }
    }
}

struct Record {
    std::ptrdiff_t first, n, nul;
    bool operator==(const Record&) const = default;
};

// The first NUL in window[from, to], as an index relative to `from`, or -1.
std::ptrdiff_t FirstNul(const char* window, std::ptrdiff_t from, std::ptrdiff_t to) {
    for (std::ptrdiff_t i = from; i <= to; ++i) {
        if (window[i] == '\0') {
            return i - from;
        }
    }
    return -1;
}

void CheckSplit(const char* window, std::ptrdiff_t length, const DelimiterKey& key,
                std::size_t stop_at, ScanPath path) {
    // The reference: one backward search, the rightmost whole occurrence below the unconsumed
    // end each time.
    const std::ptrdiff_t d = static_cast<std::ptrdiff_t>(key.length);
    std::vector<Record> want;
    bool want_stopped = false;
    std::ptrdiff_t end = length - 1;
    for (;;) {
        std::ptrdiff_t p = end - d + 1;
        while (p >= 0 && !std::equal(key.text, key.text + d, window + p)) {
            --p;
        }
        if (p < 0) {
            break;
        }
        const std::ptrdiff_t first = p + d;
        want.push_back({first, end - first + 1, FirstNul(window, first, end)});
        if (want.size() == stop_at) {
            want_stopped = true;
            break;
        }
        end = p - 1;
    }

    std::vector<Record> got;
    const vandrel::SplitRest rest =
        vandrel::SplitWindow(window, static_cast<std::size_t>(length), key, path,
                             [&](std::ptrdiff_t first, std::ptrdiff_t n, std::ptrdiff_t nul) {
                                 got.push_back({first, n, nul});
                                 return got.size() != stop_at;
                             });
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        if (!(got[i] == want[i])) {
            Fault("SplitWindow hands out a wrong record", path, length, got[i].first);
        }
    }
    if (got.size() != want.size()) {
        Fault("SplitWindow hands out a wrong number of records", path, length,
              static_cast<long>(got.size()));
    }
    if (rest.stopped != want_stopped || rest.end != end) {
        Fault("SplitWindow ends in the wrong place", path, length, rest.end);
    }
    if (!want_stopped) {
        const std::ptrdiff_t nul = end >= 0 ? FirstNul(window, 0, end) : -1;
        if (rest.nul != nul) {
            Fault("SplitWindow misses the leading part's NUL byte", path, length, rest.nul);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    const std::size_t delimiter_length = 1 + (at(0) & 15);
    std::string delimiter;
    std::size_t pos = 3;
    for (; pos < 3 + delimiter_length && pos < size; ++pos) {
        delimiter += static_cast<char>(data[pos]);
    }
    delimiter = delimiter.substr(0, delimiter.find('\0'));
    if (delimiter.empty()) {
        delimiter = "\n";
    }
    std::string text;
    if (pos < size) {
        text.assign(reinterpret_cast<const char*>(data) + pos, size - pos);
    }
    if (text.empty()) {
        return 0;  // no window is empty
    }
    const std::size_t times = std::size_t{1} << ((at(0) >> 5) & 7);
    const std::string once = text;
    for (std::size_t i = 1; i < times && text.size() + once.size() <= std::size_t{32} * 1024; ++i) {
        text += once;
    }

    const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(text.size());
    std::unique_ptr<char[]> window(new char[text.size()]);
    std::copy(text.begin(), text.end(), window.get());
    DelimiterKey key{delimiter.c_str(), delimiter.size(),
                     (at(0) & 16) != 0
                         ? at(1) % delimiter.size()
                         : vandrel::RarestByteIndex(delimiter.c_str(), delimiter.size())};
    for (ScanPath path : {ScanPath::kPortable, ScanPath::kSse2, ScanPath::kAvx2}) {
        if (!vandrel::ScanPathSupported(path)) {
            continue;
        }
        CheckScan(window.get(), length, delimiter[key.anchor], path);
        CheckSplit(window.get(), length, key, at(2), path);
    }
    return 0;
}
