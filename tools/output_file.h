// The file a reversal is written into under -o or -i, replaced atomically where it can be.
//
// A regular file with one link (or a name that does not exist yet) is never written in place:
// the records go into a new temporary file in the same folder, which takes the place of the
// target in one rename only on Commit. Until then the target is exactly as it was, whatever
// fails and however the process ends:
//  - the temporary file is made with O_TMPFILE, so it has no name while it is filled and
//    vanishes with the process even on SIGKILL; on Commit it is linked in under a hidden name
//    (".NAME.vandrel-XXXXXX") and renamed over the target;
//  - where the file system has no O_TMPFILE (or /proc/self/fd is missing, which the link
//    needs), it is made under the hidden name at once; that name is removed on Abandon, on
//    destruction and on SIGINT, SIGTERM and SIGHUP (whose handlers remove it and then end the
//    process as the signal would have); only SIGKILL or a crash can leave it behind.
// The replacement gets the target's mode, and its owner and group where this process may set
// them (a user may give a file only to a group of their own; the mode is set after, so a
// set-group-id bit survives the change of group). A new file gets 0666 less the umask.
//
// A symbolic link as the target is resolved, link after link, and the file it finally names is
// the target; the links stay as they are. A link that names nothing is "no such file" for -i;
// for -o that name is created, as a shell's `>` would create it.
//
// Written in place instead, not atomically: with -o, a target that is not a regular file (a
// FIFO, a terminal, a device such as /dev/stdout) and a regular file with several hard links
// (replacing one name would split the links). -i refuses both.
//
// With `sync`, Commit makes the file durable (fsync) before it is linked in, and the folder
// after the link and after the rename, so that once Commit returns true the new content
// survives a crash; without it a crash may leave the old content, the new, or (on file systems
// that do not order data before renames) an empty file under the name.
//
// Messages are one line without the program name, naming the target as the caller typed it.

#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/file.h"
#include "tools/stream_spool.h"

namespace vandrel {

// What the target is for.
enum class OutputPurpose {
    kOutput,   // -o FILE: may be created; -k refuses an existing one
    kInPlace,  // -i FILE: must exist as a regular file with one link
};

// How the prepared target will be written.
enum class OutputPlan {
    kReplace,  // a temporary file renamed over it on Commit
    kInPlace,  // the target itself, opened (and truncated, if regular) by Open
};

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();  // Abandon()
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Resolves `path` and looks at what is there, changing nothing. False with Error() set:
    // the folder is missing or not searchable, the target is a directory or a link loop, -k
    // finds it existing, -i finds it missing, not a regular file or with several links.
    bool Prepare(const std::string& path, OutputPurpose purpose, bool no_clobber);

    // After Prepare: whether a file exists at the target, and its device and inode.
    bool Exists() const { return exists_; }
    dev_t Device() const { return device_; }
    ino_t Inode() const { return inode_; }
    // Whether the existing target is a regular file (the one kind a source can share).
    bool IsRegular() const { return exists_ && S_ISREG(mode_); }
    OutputPlan Plan() const { return plan_; }

    // After Prepare: makes the temporary file (kReplace) or opens the target for writing
    // (kInPlace; this truncates a regular target and may wait for a FIFO's reader). False with
    // Error() set, the target untouched (for kReplace: "cannot create a temporary file in ...").
    bool Open(TemporaryFileKind kind = TemporaryFileKind::kUnnamed);

    // The file to write into after Open: empty, open for reading and writing, not shared.
    File& file() { return file_; }

    // Puts what was written in the target's place (kReplace) or finishes writing it
    // (kInPlace), and closes the file. False with Error() set; for kReplace the target is then
    // as it was, unless only the final sync of the folder failed.
    bool Commit(bool sync);

    // Drops what was written: the temporary file is closed and its name, if it has one,
    // removed. For kInPlace the file is closed. Does nothing when nothing is open.
    void Abandon();

    const std::string& Error() const { return error_; }

    // The hidden name of a temporary file for the target named `name`: ".NAME.vandrel-" and
    // six random letters or digits, NAME shortened so that the whole fits in 255 bytes.
    static std::string HiddenName(const std::string& name);

  private:
    bool Fail(std::string message);
    bool FailErrno(const std::string& what, int err);
    bool LinkUnnamed(const std::string& to, int* err);

    std::string typed_;   // the path as given, for messages
    std::string folder_;  // the folder of the resolved target
    std::string name_;    // the resolved target's name in folder_
    OutputPurpose purpose_ = OutputPurpose::kOutput;
    bool no_clobber_ = false;
    int folder_fd_ = -1;
    bool exists_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    OutputPlan plan_ = OutputPlan::kReplace;

    File file_;
    File guard_;            // the existing -o target, held against other writers until Commit
    bool unnamed_ = false;  // file_ is an O_TMPFILE file
    std::string hidden_;    // the temporary file's name in folder_ while it has one
    std::string error_;
};

}  // namespace vandrel
