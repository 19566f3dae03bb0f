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
    report.failed_path = path;
    report.error = error;
    return report;
}

// Reads from `file` until `length` bytes are in `buffer` or the file ends; `*count` says how
// many arrived. False with errno when a read fails.
bool ReadBlock(File& file, char* buffer, std::size_t length, std::size_t* count) {
    *count = 0;
    // If 40000 of 65536 bytes arrive, the next read asks for the other 25536 at offset 40000.
    while (*count < length) {
        std::size_t got = 0;
        if (!file.Read(buffer + *count, length - *count, &got)) {
            return false;
        }
        // Zero bytes means the end of the file; without this exit the loop would not finish on a
        // short last block.
        if (got == 0) {
            break;
        }
        *count += got;
    }
    return true;
}

}  // namespace

CompareReport CompareFilesReporting(const char* first_path, const char* second_path) {
    if (first_path == nullptr || *first_path == '\0' || second_path == nullptr ||
        *second_path == '\0') {
        return Failed(CompareFailure::kBadArgument, nullptr, 0);
    }
    File first = OpenComparedFile(first_path, OpenTarget::kRegularOnly);
    if (!first) {
        return Failed(CompareFailure::kOpen, first_path, errno);
    }
    File second = OpenComparedFile(second_path, OpenTarget::kRegularOnly);
    if (!second) {
        return Failed(CompareFailure::kOpen, second_path, errno);  // `first` closes here
    }
    bool one_file = false;
    if (!first.IsSameFileAs(second, &one_file)) {
        return Failed(CompareFailure::kIdentity, first_path, errno);
    }
    if (one_file) {
        return Failed(CompareFailure::kSameFile, nullptr, 0);
    }

    std::uint64_t first_size = 0;
    std::uint64_t second_size = 0;
    if (!first.GetSize(&first_size)) {
        return Failed(CompareFailure::kSize, first_path, errno);
    }
    if (!second.GetSize(&second_size)) {
        return Failed(CompareFailure::kSize, second_path, errno);
    }
    CompareReport report;
    report.result = 1;
    if (first_size != second_size) {
        return report;
    }

    // One allocation for both blocks. Each read asks for no more than the sizes leave, so a
    // file that holds what its size says ends the loop without a read that finds its end.
    std::unique_ptr<char[]> blocks(new char[2 * kCompareBlockSize]);
    char* const first_block = blocks.get();
    char* const second_block = first_block + kCompareBlockSize;
    std::uint64_t remaining = first_size;
    bool equal = remaining == 0;
    while (remaining > 0) {
        const std::size_t want =
            remaining < kCompareBlockSize ? static_cast<std::size_t>(remaining) : kCompareBlockSize;
        std::size_t first_count = 0;
        std::size_t second_count = 0;
        if (!ReadBlock(first, first_block, want, &first_count)) {
            return Failed(CompareFailure::kRead, first_path, errno);
        }
        if (!ReadBlock(second, second_block, want, &second_count)) {
            return Failed(CompareFailure::kRead, second_path, errno);
        }
        if (first_count != second_count) {
            break;
        }
        if (first_count == 0) {
            // Both ended before their sizes said: the files shrank meanwhile, equally.
            equal = true;
            break;
        }
        if (std::memcmp(first_block, second_block, first_count) != 0) {
            break;
        }
        remaining -= first_count;
        if (remaining == 0) {
            equal = true;
        }
    }
    report.same = equal ? 1 : 0;
    return report;
}

int CompareFiles(const char* first_path, const char* second_path, int* same) {
    if (same == nullptr) {
        return 0;
    }
    const CompareReport report = CompareFilesReporting(first_path, second_path);
    *same = report.same;
    return report.result;
}

}  // namespace vandrel
