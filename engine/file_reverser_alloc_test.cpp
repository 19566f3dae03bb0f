// Memory taken by a reversal does not depend on the number of records: the calls to the global
// operator new during ReverseFile are counted, for a file of a few records and one of many.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/file_reverser.h"
#include "engine/test_util.h"

using vandrel::CFileReverser;

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// GCC cannot tell that operator new above is the malloc behind these frees.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

long AllocationsToReverse(CFileReverser& reverser, const TempDir& dir, int records, int limit) {
    std::string source;
    for (int i = 0; i < records; ++i) {
        source += "record " + std::to_string(i) + "\r\n";
    }
    const std::string src = dir / "src", dst = dir / "dst";
    WriteFile(src, source);
    const long before = allocations.load();
    EXPECT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, limit, nullptr), 1);
    return allocations.load() - before;
}

TEST(FileReverserAllocTest, NoAllocationPerRecord) {
    TempDir dir;
    CFileReverser reverser(4096);
    // Warms up what is kept for the process, and what the reverser keeps once its output has
    // outgrown one buffer (the second buffer and the background write).
    AllocationsToReverse(reverser, dir, 10, 0);
    AllocationsToReverse(reverser, dir, 200000, 0);
    for (int limit : {0, 150000}) {
        SCOPED_TRACE(limit);
        const long few = AllocationsToReverse(reverser, dir, 10, limit);
        const long many = AllocationsToReverse(reverser, dir, 200000, limit);
        EXPECT_EQ(many, few);
    }
}

}  // namespace
