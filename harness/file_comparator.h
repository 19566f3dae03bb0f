// Byte-for-byte comparison of two files.
#pragma once

#include <cstddef>

namespace vandrel {

// Both files are read in step in blocks of this many bytes.
inline constexpr std::size_t kCompareBlockSize = 0x10000;

// Compares `firstPath` with `secondPath` and gives two answers:
//   - the result, 1 when the comparison could be carried out (both files opened, sized and,
//     where needed, read without error), else 0;
//   - `*same`, 1 when the result is 1 and the files hold the same bytes, else 0.
// Two files are the same only when their sizes (64-bit) are equal and every byte matches, so a
// second file that begins with all of the first file's bytes and goes on is not the same.
// Files of different sizes give 1 with `*same` 0 without being read.
//
// A null `same` gives 0 and touches nothing; otherwise `*same` is 0 from the start. A null or
// empty path gives 0 without opening anything. Both files are opened for reading and shared
// for reading and writing; both are closed, and the two block buffers freed, on every path.
// Memory is two blocks whatever the sizes. A failed allocation throws std::bad_alloc.
int CompareFiles(const char* firstPath, const char* secondPath, int* same);

}  // namespace vandrel
