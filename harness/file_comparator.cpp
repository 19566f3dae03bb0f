#include "harness/file_comparator.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/file.h"

namespace vandrel {

int CompareFiles(const char* firstPath, const char* secondPath, int* same) {
    if (same == nullptr) {
        return 0;
    }
    *same = 0;
    if (firstPath == nullptr || *firstPath == '\0' || secondPath == nullptr ||
        *secondPath == '\0') {
        return 0;
    }
    File first = OpenComparedFile(firstPath);
    if (!first) {
        return 0;
    }
    File second = OpenComparedFile(secondPath);
    if (!second) {
        return 0;  // `first` closes as it goes out of scope
    }

    std::uint64_t firstSize = 0;
    std::uint64_t secondSize = 0;
    if (!first.GetSize(&firstSize) || !second.GetSize(&secondSize)) {
        return 0;
    }
    if (firstSize != secondSize) {
        return 1;
    }

    std::unique_ptr<char[]> firstBlock(new char[kCompareBlockSize]);
    std::unique_ptr<char[]> secondBlock(new char[kCompareBlockSize]);
    int status = 1;
    std::uint64_t remaining = firstSize;
    bool equal = remaining == 0;
    while (remaining > 0) {
        std::size_t firstCount = 0;
        std::size_t secondCount = 0;
        if (!first.Read(firstBlock.get(), kCompareBlockSize, &firstCount) ||
            !second.Read(secondBlock.get(), kCompareBlockSize, &secondCount)) {
            status = 0;
            break;
        }
        if (firstCount != secondCount) {
            break;
        }
        if (firstCount == 0) {
            // Both ended before their sizes said: the files shrank meanwhile, equally.
            equal = true;
            break;
        }
        if (std::memcmp(firstBlock.get(), secondBlock.get(), firstCount) != 0) {
            break;
        }
        remaining -= firstCount < remaining ? firstCount : remaining;
        if (remaining == 0) {
            equal = true;
        }
    }
    // A failed read always ends the loop with `equal` false.
    *same = equal ? 1 : 0;
    return status;
}

}  // namespace vandrel
