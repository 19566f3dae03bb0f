// The texts of the harness's Red lines that say what failed and why.
#pragma once

#include <string>

namespace vandrel {

class CFileReverser;

struct CompareReport;

// Why an open of `path` failed with `error`, as a log line ends: "it is a symbolic link" or
// "it is not a regular file" when that is what the name holds now (the harness opens only
// regular files named directly); for a share-mode conflict (EBUSY) "it is in use by another
// process" or "it is in use" (a handle of this process), as LastShareConflict() tells right
// after the failed open; otherwise the system's text for `error`.
std::string OpenFailureReason(const char* path, int error);

// The system's text for `error`; "unknown error" for 0.
std::string ErrorText(int error);

// The line for the failed last operation of `reverser`, which reversed `source` into `dest`:
// "    ERROR: cannot <read|open|take the size of|map> '<source>': <why>",
// "    ERROR: cannot <create|write> '<dest>': <why>", "    ERROR: '<source>' is empty" (or
// "changed size while it was being reversed", "has a record longer than a chunk allows"),
// and for anything else "    ERROR: cannot reverse '<source>' into '<dest>': <what>[: <why>]".
std::string ReversalFailureLine(const CFileReverser& reverser, const char* source,
                                const char* dest);

// The line for a comparison of `first` with `second` that could not be carried out:
//   "    ERROR: '<first>' and '<second>' are the same file"
//   "    ERROR: cannot open '<path>' to compare it: <why>"   (likewise size, read)
std::string ComparisonFailureLine(const CompareReport& report, const char* first,
                                  const char* second);

}  // namespace vandrel
