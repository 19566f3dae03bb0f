#include "harness/file_comparator.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/file.h"

namespace vandrel {

namespace {

CompareReport Failed(CompareFailure failure, const char* path, int error) {
    CompareReport report;
    report.failure = failure;
    report.failedPath = path;
    report.error = error;
    return report;
}

// Reads from `file` until `length` bytes are in `buffer` or the file ends; `*count` says how
// many arrived. False with errno when a read fails.
bool ReadBlock(File& file, char* buffer, std::size_t length, std::size_t* count) {
    *count = 0;
    while (*count < length) {
        std::size_t got = 0;
        if (!file.Read(buffer + *count, length - *count, &got)) {
            return false;
        }
        if (got == 0) {
            break;
        }
        *count += got;
    }
    return true;
}

}  // namespace

CompareReport CompareFilesReporting(const char* firstPath, const char* secondPath) {
    if (firstPath == nullptr || *firstPath == '\0' || secondPath == nullptr ||
        *secondPath == '\0') {
        return Failed(CompareFailure::kBadArgument, nullptr, 0);
    }
    File first = OpenComparedFile(firstPath, OpenTarget::kRegularOnly);
    if (!first) {
        return Failed(CompareFailure::kOpen, firstPath, errno);
    }
    File second = OpenComparedFile(secondPath, OpenTarget::kRegularOnly);
    if (!second) {
        return Failed(CompareFailure::kOpen, secondPath, errno);  // `first` closes here
    }
    bool oneFile = false;
    if (!first.IsSameFileAs(second, &oneFile)) {
        return Failed(CompareFailure::kIdentity, firstPath, errno);
    }
    if (oneFile) {
        return Failed(CompareFailure::kSameFile, nullptr, 0);
    }

    std::uint64_t firstSize = 0;
    std::uint64_t secondSize = 0;
    if (!first.GetSize(&firstSize)) {
        return Failed(CompareFailure::kSize, firstPath, errno);
    }
    if (!second.GetSize(&secondSize)) {
        return Failed(CompareFailure::kSize, secondPath, errno);
    }
    CompareReport report;
    report.result = 1;
    if (firstSize != secondSize) {
        return report;
    }

    // One allocation for both blocks. Each read asks for no more than the sizes leave, so a
    // file that holds what its size says ends the loop without a read that finds its end.
    std::unique_ptr<char[]> blocks(new char[2 * kCompareBlockSize]);
    char* const firstBlock = blocks.get();
    char* const secondBlock = firstBlock + kCompareBlockSize;
    std::uint64_t remaining = firstSize;
    bool equal = remaining == 0;
    while (remaining > 0) {
        const std::size_t want =
            remaining < kCompareBlockSize ? static_cast<std::size_t>(remaining) : kCompareBlockSize;
        std::size_t firstCount = 0;
        std::size_t secondCount = 0;
        if (!ReadBlock(first, firstBlock, want, &firstCount)) {
            return Failed(CompareFailure::kRead, firstPath, errno);
        }
        if (!ReadBlock(second, secondBlock, want, &secondCount)) {
            return Failed(CompareFailure::kRead, secondPath, errno);
        }
        if (firstCount != secondCount) {
            break;
        }
        if (firstCount == 0) {
            // Both ended before their sizes said: the files shrank meanwhile, equally.
            equal = true;
            break;
        }
        if (std::memcmp(firstBlock, secondBlock, firstCount) != 0) {
            break;
        }
        remaining -= firstCount;
        if (remaining == 0) {
            equal = true;
        }
    }
    report.same = equal ? 1 : 0;
    return report;
}

int CompareFiles(const char* firstPath, const char* secondPath, int* same) {
    if (same == nullptr) {
        return 0;
    }
    const CompareReport report = CompareFilesReporting(firstPath, secondPath);
    *same = report.same;
    return report.result;
}

}  // namespace vandrel
