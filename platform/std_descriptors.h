// Standard input, output and error that are always open.
//
// A program started with descriptor 0, 1 or 2 closed (`prog <&- >&- 2>&-`) would hand that
// number to the first file it opens: its log or its messages would then go into a file it
// writes or reads, and its reads of standard input would read that file. Calling
// OpenStandardDescriptors first in main rules this out: every one of the three that is closed
// is opened on /dev/null, so no later open can take 0, 1 or 2. Output to a closed standard
// output or error is then discarded, as /dev/null discards it.

#pragma once

namespace vandrel {

// Opens /dev/null on each of descriptors 0 (for reading), 1 and 2 (for writing) that is
// closed; leaves those that are open as they are. The new descriptors are inherited by child
// programs, like any standard descriptor. True when all three are open afterwards; false with
// errno when /dev/null could not be opened. Call it before anything opens a file or starts a
// thread.
bool OpenStandardDescriptors();

// OpenStandardDescriptors, and on failure a one-line message on standard error (when that is
// open) and _exit(1): a program that cannot keep its files off 0, 1 and 2 does not start.
void OpenStandardDescriptorsOrExit();

// Whether descriptor `fd` (0, 1 or 2) was closed when OpenStandardDescriptors last ran, so that
// it is /dev/null now only because of that call. A program whose data (not just its messages)
// flows through that descriptor, such as a filter reading standard input or writing its result
// to standard output, asks this and fails as it would have on the closed descriptor (EBADF),
// instead of reading nothing or discarding its output and reporting success.
bool StandardDescriptorWasClosed(int fd);

}  // namespace vandrel
