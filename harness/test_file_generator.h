// The test data files that a test pass reverses and reverses back.
//
// A generated line is
//     "BEGINNING OF LINE <n> <<letters>> END OF LINE <n> <delimiter>"
// with n the 1-based line number in plain decimal and the letters the first k characters of
// kTestLetters, k being one of 1..63 or 78 (rand() & 0x3F, with 0 standing for all 78). A file
// is lines 1..N back to back, nothing before the first or after the last delimiter.
#pragma once

#include <cstddef>

#include "harness/log_sink.h"
#include "platform/file.h"

namespace vandrel {

// The letters a line's middle piece is a prefix of: a-z, A-Z, a-z.
inline constexpr char kTestLetters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::size_t kTestLettersLength = sizeof kTestLetters - 1;  // 78

// Bytes the generator collects before one write: lines reach the file in blocks of at most
// this size (a single longer line is written whole), so there are never more writes than lines.
inline constexpr std::size_t kGeneratorWriteBlock = std::size_t{64} * 1024;

// Room for one line besides its delimiter, terminator included: 35 fixed bytes, the line
// number twice (at most 11 bytes each, as in "-2147483648"), up to 78 letters and the NUL.
inline constexpr std::size_t kTestLineRoom = 35 + 2 * 11 + kTestLettersLength + 1;

// Writes line `line_number` with the first `letter_count` letters of kTestLetters (more than 78
// count as 78) and the `delimiter_length` bytes of `delimiter` to `out`, followed by a NUL, and
// returns the line's length without the NUL. `out` needs kTestLineRoom + `delimiter_length`
// bytes. The bytes are exactly those of the three pieces "BEGINNING OF LINE %d ", "<%s> " and
// "END OF LINE %d %s" formatted back to back, made by hand because this runs for every line
// of every test file.
std::size_t FormatTestLine(char* out, int line_number, std::size_t letter_count,
                           const char* delimiter, std::size_t delimiter_length);

// Builds line `line_number` with `delimiter` (null counts as "") and a fresh letter count from
// rand(). The text is in a buffer that belongs to the generator and stays valid until the next
// call; not reentrant. The buffer grows to fit the line, so no delimiter is too long for it;
// it starts with room for every line whose delimiter has up to 120 bytes, the test files'
// lines included, and only a longer delimiter makes it allocate (std::bad_alloc on failure).
const char* MakeTestLine(int line_number, const char* delimiter);

// Writes `path` with lines 1..`lines` ended by `delimiter`, after srand(time(NULL)), and logs
// through `log` with resource id 0, all on White. A missing file is created; an existing
// regular file is overwritten from its start and then cut to the bytes written (on a failed
// write too), so afterwards it holds the new lines only, as if it had been truncated first:
//   Black "    Creating text file '<path>' with <lines> lines"     always, first;
//   Red   "    ERROR: cannot create '<path>': <why>"               the file cannot be created,
//                                                                 and nothing more;
//   Red   "    ERROR: file write failed"                           a write failed: the file
//   Red   "    ERROR: cannot write '<path>': <why>"                is closed as far as written;
//   Red   "    ERROR: cannot cut '<path>' to the <m> bytes written: <why>"  the old bytes past
//                                                                 the new ones stay, then:
//   Green "    File size matches size written ==> file write OK"  size on disk == bytes written
//   Red   "    File size does not match size written ==> file write failed"  otherwise,
//   Red   "    ERROR: cannot take the size of '<path>': <why>"     followed by the reason, or
//   Red   "    ERROR: '<path>' holds <n> bytes, <m> were written"  by the two sizes;
//   Red   "    ERROR: cannot close '<path>': <why>"                the close reported an error.
// <why> is the system's text for errno, or "it is a symbolic link" / "it is not a regular
// file" for a name refused by `target`. No line is written for `lines` <= 0. A null path is
// shown as "" and cannot be created. The file is opened with `target` (the self-test's scratch
// files: only a regular file named directly, never through a symbolic link).
// Returns true when every line was written, the size matched and the file closed cleanly;
// false after any of the Red lines.
bool CreateTestFile(LogSink& log, const char* path, int lines, const char* delimiter,
                    OpenTarget target = OpenTarget::kRegularOnly);

}  // namespace vandrel
