// Byte-for-byte comparison of two files.
#pragma once

#include <cstddef>

namespace vandrel {

// Both files are read in step in blocks of this many bytes: the self-test's files (75 and
// 825 KB) take one or two reads each. The two blocks are one allocation of 1 MiB, freed after
// each comparison. glibc serves that from a fresh mapping the first time and, once it is freed,
// raises its mapping threshold to that size, so that later buffers of the process up to 1 MiB
// (the engine's among them) come from the heap and keep their pages instead of being mapped,
// faulted in and unmapped again for every pass: with 64 KiB blocks the self-test took 9% longer,
// with four times the page faults.
inline constexpr std::size_t kCompareBlockSize = 0x80000;

// What stopped a comparison from being carried out.
enum class CompareFailure {
    kNone,         // it was carried out
    kBadArgument,  // a null or empty path; nothing was opened
    kOpen,         // a file could not be opened (a symbolic link or not a regular file included)
    kSize,         // a file's size could not be taken
    kRead,         // a file could not be read
    kIdentity,     // whether both are one file could not be told
    kSameFile,     // both paths name one file (same device and inode): nothing to compare
};

// The full answer of a comparison.
struct CompareReport {
    int result = 0;  // 1 when the comparison was carried out, else 0
    int same = 0;    // 1 when it was carried out and the files hold the same bytes
    CompareFailure failure = CompareFailure::kNone;  // why `result` is 0
    const char* failed_path = nullptr;               // the path concerned, when there is one
    int error = 0;  // errno of the failed call; 0 for kBadArgument and kSameFile
};

// Compares `first_path` with `second_path` and gives two answers:
//   - the result, 1 when the comparison could be carried out (both files opened, sized and,
//     where needed, read without error), else 0;
//   - `*same`, 1 when the result is 1 and the files hold the same bytes, else 0.
// Two files are the same only when their sizes (64-bit) are equal and every byte matches, so a
// second file that begins with all of the first file's bytes and goes on is not the same.
// Files of different sizes give 1 with `*same` 0 without being read. Both paths naming one
// file (a hard or symbolic link, another spelling) is no comparison at all: 0.
//
// A null `same` gives 0 and touches nothing; otherwise `*same` is 0 from the start. A null or
// empty path gives 0 without opening anything. Both files are opened for reading, shared for
// reading and writing, and only as regular files named directly (OpenTarget::kRegularOnly: a
// symbolic link gives 0). Each block is filled before it is compared, with a full block or
// the bytes the sizes have left, whichever is less: reads that return fewer bytes are continued
// until then or until the file ends, so how the system splits the reads never matters. Both files
// are closed, and the two block buffers freed, on every path. Memory is two blocks whatever the
// sizes. A failed allocation throws std::bad_alloc.
int CompareFiles(const char* first_path, const char* second_path, int* same);

// CompareFiles with the reason for a result of 0.
CompareReport CompareFilesReporting(const char* first_path, const char* second_path);

}  // namespace vandrel
