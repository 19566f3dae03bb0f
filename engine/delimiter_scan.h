// One pass over a window of text that finds the delimiter's candidate positions and the NUL
// bytes together, from the window's top down, and splits the window into records.
//
// DelimiterScan walks the window in 64-byte blocks, highest block first, a stripe of blocks at
// a time. For each block it computes two bitmasks at once, the positions that hold the
// delimiter's anchor byte and the positions that hold NUL; it lists the stripe's anchor
// positions and hands them out highest first. The masks come from SSE2 (always there on
// x86-64), from AVX2 when the processor has it, or from portable 64-bit word arithmetic
// elsewhere; every path gives the same masks.
//
// Bounds. Every load lies inside [window, window + length): blocks are counted from the top,
// and the lowest, partial block is read as the full block at the window's start (when the
// window has 64 bytes or more) with the positions already seen masked off, or byte by byte.
// Nothing before `window` or past its length is read.
//
// SplitWindow uses the scan to find the records of a window exactly as one backward search
// over it would: from the unconsumed end down, the next delimiter occurrence is the one that
// starts furthest right and lies wholly within the unconsumed part; where two occurrences
// overlap ('aa' in 'aaa') the right-hand one wins.

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vandrel {

// The implementations of the block masks.
enum class ScanPath {
    kPortable,  // 64-bit word arithmetic; any machine
    kSse2,      // x86-64 only
    kAvx2,      // x86-64 processors that report AVX2
};

// Whether this build and this processor can run `path`. kPortable always can.
bool ScanPathSupported(ScanPath path);

// The fastest supported path, decided once per process.
ScanPath BestScanPath();

// "portable", "sse2" or "avx2".
const char* ScanPathName(ScanPath path);

// Scans one stripe: the `count` full 64-byte blocks from `stripe` up (block i at stripe + 64 i).
// Writes the offsets (from `stripe`) of the bytes equal to `anchor` to positions[], lowest
// first, and their number to *found; positions[] needs room for 64 * count + 4 entries, since
// the offsets are written four at a time. Returns the bitwise or of the blocks' masks of NUL
// bytes (bit j for the byte at 64 i + j of block i): 0 when the stripe holds none. Only when
// it is not 0 are the masks sure to be written, nuls[i] getting block i's.
using ScanStripeFn = std::uint64_t (*)(const char* stripe, std::ptrdiff_t count, char anchor,
                                       std::uint16_t* positions, std::ptrdiff_t* found,
                                       std::uint64_t* nuls);
ScanStripeFn ScanStripeFor(ScanPath path);

// Anchor positions of one window, highest first, with the window's NUL bytes on the side.
// The window is cut into stripes of up to kStripeBlocks blocks counted from its top; each
// stripe's anchor positions are listed at once, so that walking them costs neither a call
// nor a branch per block. Callers either take the positions one by one (Next) or walk each
// stripe's list themselves (NextStripe, Positions, Count, StripeStart), highest last.
//
// Invariant: every position at or above the current stripe's start has been scanned.
class DelimiterScan {
  public:
    static constexpr std::ptrdiff_t kBlock = 64;
    static constexpr std::ptrdiff_t kStripeBlocks = 32;
    static constexpr std::ptrdiff_t kNone = -1;

    // Scans window[0, length) for `anchor`. The window must stay unchanged while scanned.
    DelimiterScan(const char* window, std::size_t length, char anchor,
                  ScanPath path = BestScanPath());

    DelimiterScan(const DelimiterScan&) = delete;
    DelimiterScan& operator=(const DelimiterScan&) = delete;

    // The next position holding the anchor byte, below the one returned before; kNone once the
    // window is exhausted (and on every call after that).
    std::ptrdiff_t Next() {
        if (cursor_ == 0 && !NextStripe()) {
            return kNone;
        }
        last_ = stripe_ + positions_[--cursor_];
        return last_;
    }

    // Scans down to the next stripe that holds the anchor byte and makes it the current one;
    // false once the window is exhausted. Next's positions continue below the new stripe's.
    bool NextStripe();
    // The current stripe: its start, and the offsets from it of its anchor bytes, lowest first.
    std::ptrdiff_t StripeStart() const { return stripe_; }
    const std::uint16_t* Positions() const { return positions_; }
    std::ptrdiff_t Count() const { return count_; }

    // True when a NUL byte has turned up anywhere in the part of the window scanned so far.
    // False means that no position from the current stripe's start up to the top holds NUL.
    bool SawNul() const { return saw_nul_; }

    // The lowest position holding NUL at or above `from`, which lies in the current stripe
    // (any value once the window is exhausted: then the whole window counts); kNone when there
    // is none.
    std::ptrdiff_t LowestNulFrom(std::ptrdiff_t from) const;

    // LowestNulFrom the last position Next returned.
    std::ptrdiff_t LowestNul() const { return LowestNulFrom(last_); }

  private:
    const char* window_;
    std::ptrdiff_t length_;
    char anchor_;
    ScanStripeFn scan_;
    std::ptrdiff_t stripe_;      // start of the current stripe; the bytes below are unscanned
    std::ptrdiff_t blocks_ = 0;  // blocks in the current stripe
    std::ptrdiff_t count_ = 0;   // anchor positions listed for the current stripe
    std::ptrdiff_t cursor_ = 0;  // positions_[0, cursor_) are still to be handed out by Next
    std::ptrdiff_t last_;        // the last position Next handed out (0 once exhausted)
    std::ptrdiff_t nul_above_ = kNone;  // lowest NUL in the stripes above the current one
    bool saw_nul_ = false;
    bool stripe_nul_ = false;  // the current stripe holds a NUL byte
    std::uint64_t nuls_[kStripeBlocks];
    std::uint16_t positions_[kStripeBlocks * kBlock + 4];
};

// A delimiter as the split sees it: its bytes, its length (at least 1) and the index of the
// byte the scan looks for, which lies `anchor` bytes into every occurrence.
struct DelimiterKey {
    const char* text;
    std::size_t length;
    std::size_t anchor;
};

// The index of the delimiter's byte that occurs least often in it (the first such): it gives
// the fewest false candidates ('~' in "***~|||").
std::size_t RarestByteIndex(const char* delimiter, std::size_t length);

// Where the walk of SplitWindow ended.
struct SplitRest {
    bool stopped = false;     // on_record returned false
    std::ptrdiff_t end = -1;  // last byte of the leading part, before the lowest
                              // occurrence; -1 when that part is empty
    std::ptrdiff_t nul = -1;  // first NUL of the leading part, or -1 (unset if stopped)
};

// Splits window[0, length) from the top down. For every delimiter occurrence found, calls
// on_record(first, n, nul) for the record behind it: the n bytes (n >= 0) at window + first,
// which end at the previous occurrence or at the window's top, with nul the index of the
// record's first NUL byte relative to first, or -1. The occurrence itself lies at
// [first - length, first). on_record returns false to stop the walk. The part in front of the
// lowest occurrence (the whole window when there is none) is left to the caller.
template <typename OnRecord>
SplitRest SplitWindow(const char* window, std::size_t length, const DelimiterKey& key,
                      ScanPath path, OnRecord&& on_record) {
    const std::ptrdiff_t d = static_cast<std::ptrdiff_t>(key.length);
    const std::ptrdiff_t anchor = static_cast<std::ptrdiff_t>(key.anchor);
    DelimiterScan scan(window, length, key.text[key.anchor], path);
    SplitRest rest;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(length) - 1;
    // A delimiter of up to eight bytes is compared as one word, masked to its bytes, wherever
    // eight bytes of the window start at the candidate.
    std::uint64_t word = 0;
    std::uint64_t mask = 0;
    if (d <= 8) {
        unsigned char ones[8] = {};
        std::memset(ones, 0xFF, static_cast<std::size_t>(d));
        std::memcpy(&word, key.text, static_cast<std::size_t>(d));
        std::memcpy(&mask, ones, sizeof mask);
    }
    std::ptrdiff_t end = last;
    // The stripes from the top down, each one's positions from its highest.
    while (end >= 0 && scan.NextStripe()) {
        const std::ptrdiff_t base = scan.StripeStart();
        const std::uint16_t* positions = scan.Positions();
        for (std::ptrdiff_t k = scan.Count(); k-- > 0 && end >= 0;) {
            const std::ptrdiff_t a = base + positions[k];
            const std::ptrdiff_t p = a - anchor;
            // Too low to start an occurrence, or reaching into bytes already handed out.
            if (p < 0 || p + d - 1 > end) {
                continue;
            }
            if (p + 8 <= last + 1 && d <= 8) {
                std::uint64_t bytes;
                std::memcpy(&bytes, window + p, sizeof bytes);
                if (((bytes ^ word) & mask) != 0) {
                    continue;
                }
            } else {
                std::ptrdiff_t i = 0;
                while (i < d && window[p + i] == key.text[i]) {
                    ++i;
                }
                if (i < d) {
                    continue;
                }
            }
            const std::ptrdiff_t first = p + d;
            const std::ptrdiff_t n = end - first + 1;
            std::ptrdiff_t nul = -1;
            if (scan.SawNul()) {
                // The bytes from the anchor up to first belong to the occurrence and are not
                // NUL, so the lowest NUL at or above the anchor is the record's first one, if
                // it lies within the record.
                const std::ptrdiff_t at = scan.LowestNulFrom(a);
                if (at != DelimiterScan::kNone && at <= end) {
                    nul = at - first;
                }
            }
            if (!on_record(first, n, nul)) {
                rest.stopped = true;
                rest.end = end;
                return rest;
            }
            end = p - 1;
        }
    }
    rest.end = end;
    if (end >= 0) {
        // Finish the scan: the NUL bytes of the leading part may lie below the last candidate.
        while (scan.NextStripe()) {
        }
        const std::ptrdiff_t at = scan.LowestNulFrom(0);
        rest.nul = at != DelimiterScan::kNone && at <= end ? at : -1;
    }
    return rest;
}

}  // namespace vandrel
