#include "engine/delimiter_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define VANDREL_SCAN_X86 1
#else
#define VANDREL_SCAN_X86 0
#endif

namespace vandrel {

namespace {

// Portable masks: eight bytes per 64-bit word. For each word, the bytes equal to zero are
// marked exactly (no borrow runs between bytes), and the eight marks are gathered into eight
// consecutive bits by one multiplication.

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Byte i of the result is memory byte i of p, on any byte order.
inline std::uint64_t LoadWord(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;
}

// The high bit of every byte of x that is zero, nothing else.
inline std::uint64_t ZeroBytes(std::uint64_t x) {
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Bit i set for each byte i whose high bit is set in `marks` (which holds only high bits).
inline std::uint64_t GatherMarks(std::uint64_t marks) {
    return ((marks >> 7) * 0x0102040810204080ull) >> 56;
}

// Appends the offsets base + j of the set bits j of `bits` to out[*n...], lowest first. Four
// offsets are written at a time whether or not there are that many (the caller leaves room),
// so that a block with up to four anchors, none included, costs no branch on their number.
__attribute__((always_inline)) inline void AppendBits(std::uint64_t bits, std::ptrdiff_t base,
                                                      std::uint16_t* out, std::ptrdiff_t* n) {
    std::uint16_t* at = out + *n;
    *n += std::popcount(bits);
    do {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            at[k] = static_cast<std::uint16_t>(base + std::countr_zero(bits));
            bits &= bits - 1;
            // Hides from the compiler that `bits` may now be 0: it would otherwise leave the
            // four stores by a branch per bit, which mispredicts on blocks of one or two.
            __asm__("" : "+r"(bits));
        }
        at += 4;
    } while (bits != 0);
}

std::uint64_t ScanStripePortable(const char* stripe, std::ptrdiff_t count, char anchor,
                                 std::uint16_t* positions, std::ptrdiff_t* found,
                                 std::uint64_t* nuls) {
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(anchor);
    std::uint64_t all_nuls = 0;
    std::ptrdiff_t n = 0;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const char* p = stripe + DelimiterScan::kBlock * i;
        std::uint64_t a = 0;
        std::uint64_t z = 0;
        for (int w = 0; w < 8; ++w) {
            const std::uint64_t x = LoadWord(p + std::ptrdiff_t{8} * w);
            const std::uint64_t anchor_marks = ZeroBytes(x ^ pattern);
            const std::uint64_t nul_marks = ZeroBytes(x);
            if ((anchor_marks | nul_marks) != 0) {
                a |= GatherMarks(anchor_marks) << (8 * w);
                z |= GatherMarks(nul_marks) << (8 * w);
            }
        }
        AppendBits(a, DelimiterScan::kBlock * i, positions, &n);
        nuls[i] = z;
        all_nuls |= z;
    }
    *found = n;
    return all_nuls;
}

#if VANDREL_SCAN_X86

inline std::uint64_t Mask16(__m128i bytes) {
    return static_cast<std::uint16_t>(_mm_movemask_epi8(bytes));
}

// One 64-byte block in four vectors.
struct Block16 {
    __m128i v[4];
};

inline Block16 LoadBlock16(const char* p) {
    Block16 block;
    for (int k = 0; k < 4; ++k) {
        block.v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + std::ptrdiff_t{16} * k));
    }
    return block;
}

// Bit j set where byte j of the block equals the byte of `value`.
inline std::uint64_t BlockMask16(const Block16& block, __m128i value) {
    return Mask16(_mm_cmpeq_epi8(block.v[0], value)) |
           Mask16(_mm_cmpeq_epi8(block.v[1], value)) << 16 |
           Mask16(_mm_cmpeq_epi8(block.v[2], value)) << 32 |
           Mask16(_mm_cmpeq_epi8(block.v[3], value)) << 48;
}

std::uint64_t ScanStripeSse2(const char* stripe, std::ptrdiff_t count, char anchor,
                             std::uint16_t* positions, std::ptrdiff_t* found, std::uint64_t* nuls) {
    const __m128i key = _mm_set1_epi8(anchor);
    const __m128i zero = _mm_setzero_si128();
    // The bytewise minimum of the stripe is zero exactly when it holds a NUL byte; the masks of
    // NUL bytes are made only then, in a second pass over the (cached) stripe.
    __m128i low = _mm_set1_epi8(static_cast<char>(0xFF));
    std::ptrdiff_t n = 0;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const Block16 block = LoadBlock16(stripe + DelimiterScan::kBlock * i);
        low = _mm_min_epu8(low, _mm_min_epu8(_mm_min_epu8(block.v[0], block.v[1]),
                                             _mm_min_epu8(block.v[2], block.v[3])));
        AppendBits(BlockMask16(block, key), DelimiterScan::kBlock * i, positions, &n);
    }
    *found = n;
    if (Mask16(_mm_cmpeq_epi8(low, zero)) == 0) {
        return 0;
    }
    std::uint64_t all_nuls = 0;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        nuls[i] = BlockMask16(LoadBlock16(stripe + DelimiterScan::kBlock * i), zero);
        all_nuls |= nuls[i];
    }
    return all_nuls;
}

// Every processor with AVX2 has BMI1, BMI2, POPCNT and LZCNT too.
#define VANDREL_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt")))

VANDREL_AVX2_TARGET inline std::uint64_t Mask32(__m256i bytes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

// One 64-byte block in two vectors.
struct Block32 {
    __m256i low;
    __m256i high;
};

VANDREL_AVX2_TARGET inline Block32 LoadBlock32(const char* p) {
    return Block32{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))};
}

// Bit j set where byte j of the block equals the byte of `value`.
VANDREL_AVX2_TARGET inline std::uint64_t BlockMask32(const Block32& block, __m256i value) {
    return Mask32(_mm256_cmpeq_epi8(block.low, value)) |
           Mask32(_mm256_cmpeq_epi8(block.high, value)) << 32;
}

VANDREL_AVX2_TARGET std::uint64_t ScanStripeAvx2(const char* stripe, std::ptrdiff_t count,
                                                 char anchor, std::uint16_t* positions,
                                                 std::ptrdiff_t* found, std::uint64_t* nuls) {
    const __m256i key = _mm256_set1_epi8(anchor);
    const __m256i zero = _mm256_setzero_si256();
    // As in the SSE2 path: NUL masks only for a stripe whose bytewise minimum is zero.
    __m256i low = _mm256_set1_epi8(static_cast<char>(0xFF));
    std::ptrdiff_t n = 0;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const Block32 block = LoadBlock32(stripe + DelimiterScan::kBlock * i);
        low = _mm256_min_epu8(low, _mm256_min_epu8(block.low, block.high));
        AppendBits(BlockMask32(block, key), DelimiterScan::kBlock * i, positions, &n);
    }
    *found = n;
    if (Mask32(_mm256_cmpeq_epi8(low, zero)) == 0) {
        return 0;
    }
    std::uint64_t all_nuls = 0;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        nuls[i] = BlockMask32(LoadBlock32(stripe + DelimiterScan::kBlock * i), zero);
        all_nuls |= nuls[i];
    }
    return all_nuls;
}

bool CpuHasAvx2() {
    // The runtime's check covers the operating system's support for the wide registers too.
    static const bool kHas = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return kHas;
}

#endif  // VANDREL_SCAN_X86

}  // namespace

bool ScanPathSupported(ScanPath path) {
    switch (path) {
        case ScanPath::kPortable:
            return true;
        case ScanPath::kSse2:
            return VANDREL_SCAN_X86 != 0;
        case ScanPath::kAvx2:
#if VANDREL_SCAN_X86
            return CpuHasAvx2();
#else
            return false;
#endif
    }
    return false;
}

ScanPath BestScanPath() {
    static const ScanPath kBest = ScanPathSupported(ScanPath::kAvx2)   ? ScanPath::kAvx2
                                  : ScanPathSupported(ScanPath::kSse2) ? ScanPath::kSse2
                                                                       : ScanPath::kPortable;
    return kBest;
}

const char* ScanPathName(ScanPath path) {
    switch (path) {
        case ScanPath::kPortable:
            return "portable";
        case ScanPath::kSse2:
            return "sse2";
        case ScanPath::kAvx2:
            return "avx2";
    }
    return "unknown";
}

ScanStripeFn ScanStripeFor(ScanPath path) {
    if (!ScanPathSupported(path)) {
        return ScanStripePortable;
    }
#if VANDREL_SCAN_X86
    if (path == ScanPath::kAvx2) {
        return ScanStripeAvx2;
    }
    if (path == ScanPath::kSse2) {
        return ScanStripeSse2;
    }
#endif
    return ScanStripePortable;
}

DelimiterScan::DelimiterScan(const char* window, std::size_t length, char anchor, ScanPath path)
    : window_(window),
      length_(static_cast<std::ptrdiff_t>(length)),
      anchor_(anchor),
      scan_(ScanStripeFor(path)),
      stripe_(static_cast<std::ptrdiff_t>(length)),
      last_(static_cast<std::ptrdiff_t>(length)) {}

bool DelimiterScan::NextStripe() {
    for (;;) {
        if (stripe_nul_) {
            // Stripes are visited downwards, so the one being left holds the lowest NUL so far.
            for (std::ptrdiff_t i = 0; i < blocks_; ++i) {
                if (nuls_[i] != 0) {
                    nul_above_ = stripe_ + kBlock * i + std::countr_zero(nuls_[i]);
                    break;
                }
            }
            stripe_nul_ = false;
        }
        const std::ptrdiff_t top = stripe_;
        if (top >= kBlock) {
            blocks_ = std::min(top / kBlock, kStripeBlocks);
            stripe_ = top - kBlock * blocks_;
            // The stripe below is next: ask for its lines now, while this one's records are
            // handed out (hints only, inside the window).
            for (std::ptrdiff_t at = std::max<std::ptrdiff_t>(0, stripe_ - kBlock * kStripeBlocks);
                 at < stripe_; at += kBlock) {
                __builtin_prefetch(window_ + at);
            }
            stripe_nul_ =
                scan_(window_ + stripe_, blocks_, anchor_, positions_, &count_, nuls_) != 0;
        } else if (top > 0) {
            // The lowest `top` (< 64) bytes, a block of their own at the window's start.
            const std::uint64_t keep = (std::uint64_t{1} << top) - 1;
            std::ptrdiff_t found = 0;
            if (length_ >= kBlock) {
                // The full first block, read inside the window; the positions at or above top
                // are already scanned and dropped.
                if (scan_(window_, 1, anchor_, positions_, &found, nuls_) == 0) {
                    nuls_[0] = 0;
                }
                while (found > 0 && positions_[found - 1] >= top) {
                    --found;
                }
                nuls_[0] &= keep;
            } else {
                nuls_[0] = 0;
                for (std::ptrdiff_t i = 0; i < top; ++i) {
                    if (window_[i] == anchor_) {
                        positions_[found++] = static_cast<std::uint16_t>(i);
                    }
                    nuls_[0] |= std::uint64_t{window_[i] == '\0'} << i;
                }
            }
            blocks_ = 1;
            stripe_ = 0;
            count_ = found;
            stripe_nul_ = nuls_[0] != 0;
        } else {
            blocks_ = 0;
            count_ = 0;
            cursor_ = 0;
            last_ = 0;
            return false;
        }
        saw_nul_ = saw_nul_ || stripe_nul_;
        if (count_ > 0) {
            cursor_ = count_;
            return true;
        }
    }
}

std::ptrdiff_t DelimiterScan::LowestNulFrom(std::ptrdiff_t from) const {
    if (!saw_nul_) {
        return kNone;
    }
    if (stripe_nul_ && from >= stripe_ && from < stripe_ + kBlock * blocks_) {
        std::ptrdiff_t i = (from - stripe_) / kBlock;
        std::uint64_t bits = nuls_[i] & (~std::uint64_t{0} << ((from - stripe_) % kBlock));
        for (;;) {
            if (bits != 0) {
                return stripe_ + kBlock * i + std::countr_zero(bits);
            }
            if (++i == blocks_) {
                break;
            }
            bits = nuls_[i];
        }
    }
    return nul_above_;
}

std::size_t RarestByteIndex(const char* delimiter, std::size_t length) {
    std::size_t best = 0;
    std::size_t best_count = length + 1;
    for (std::size_t i = 0; i < length; ++i) {
        std::size_t count = 0;
        for (std::size_t j = 0; j < length; ++j) {
            count += delimiter[j] == delimiter[i] ? 1 : 0;
        }
        if (count < best_count) {
            best_count = count;
            best = i;
        }
    }
    return best;
}

}  // namespace vandrel
