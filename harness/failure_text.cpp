#include "harness/failure_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/file_reverser.h"
#include "harness/file_comparator.h"
#include "platform/file.h"

namespace vandrel {

namespace {

// A null path prints as '', since a std::string must not be built from a null pointer.
std::string Quoted(const char* path) {
    return std::string("'") + (path != nullptr ? path : "") + "'";
}

}  // namespace

// Zero means that no errno was recorded; strerror would describe it as a success.
std::string ErrorText(int error) {
    return error != 0 ? std::strerror(error) : "unknown error";
}

std::string OpenFailureReason(const char* path, int error) {
    if (error == EBUSY) {
        // A share-mode conflict; the open that just failed says whose handle it met.
        switch (LastShareConflict()) {
            case ShareConflict::kOtherProcess:
                return "it is in use by another process";
            case ShareConflict::kInProcess:
                return "it is in use";
            case ShareConflict::kNone:
                // With no conflict on record, EBUSY skips the lstat test below and ends as the
                // system's own text.
                break;
        }
    }
    // What the name holds now explains the refusal of a link or a special file better than
    // ELOOP's or EINVAL's own texts; any other error speaks for itself.
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. The name may have changed since
    // the open, so a failed lstat, a regular file or a directory falls back to the errno's text.
    if ((error == ELOOP || error == EINVAL) && path != nullptr && ::lstat(path, &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            return "it is a symbolic link";
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            return "it is not a regular file";
        }
    }
    return ErrorText(error);
}

std::string ReversalFailureLine(const CFileReverser& reverser, const char* source,
                                const char* dest) {
    const ReverseError failure = reverser.LastError();
    const int error = reverser.LastErrno();
    const bool about_dest = reverser.LastErrorFile() == ReverseErrorFile::kDestination;
    const char* path = about_dest ? dest : source;
    std::string why;
    if (error != 0) {
        const bool opening = failure == ReverseError::kSourceAccess ||
                             failure == ReverseError::kSourceOpen ||
                             failure == ReverseError::kDestCreate;
        why = ": " + (opening ? OpenFailureReason(path, error) : ErrorText(error));
    }
    // The line stands under its file's header, so naming the one file concerned is enough.
    switch (failure) {
        case ReverseError::kSourceAccess:
            return "    ERROR: cannot read " + Quoted(source) + why;
        case ReverseError::kSourceOpen:
            return "    ERROR: cannot open " + Quoted(source) + why;
        case ReverseError::kDestCreate:
            return "    ERROR: cannot create " + Quoted(dest) + why;
        case ReverseError::kSourceSize:
            return "    ERROR: cannot take the size of " + Quoted(source) + why;
        case ReverseError::kMapping:
        case ReverseError::kView:
            return "    ERROR: cannot map " + Quoted(source) + why;
        case ReverseError::kWrite:
            return "    ERROR: cannot write " + Quoted(dest) + why;
        case ReverseError::kEmptySource:
            return "    ERROR: " + Quoted(source) + " is empty";
        case ReverseError::kSourceChanged:
            return "    ERROR: " + Quoted(source) + " changed size while it was being reversed";
        case ReverseError::kRecordTooLong:
            return "    ERROR: " + Quoted(source) + " has a record longer than a chunk allows";
        default:
            return "    ERROR: cannot reverse " + Quoted(source) + " into " + Quoted(dest) + ": " +
                   ReverseErrorText(failure) + why;
    }
}

std::string ComparisonFailureLine(const CompareReport& report, const char* first,
                                  const char* second) {
    const char* what = nullptr;
    switch (report.failure) {
        case CompareFailure::kNone:
            return "";
        case CompareFailure::kBadArgument:
            return "    ERROR: cannot compare " + Quoted(first) + " with " + Quoted(second) +
                   ": a path is missing";
        case CompareFailure::kSameFile:
            return "    ERROR: " + Quoted(first) + " and " + Quoted(second) + " are the same file";
        case CompareFailure::kOpen:
            return "    ERROR: cannot open " + Quoted(report.failed_path) +
                   " to compare it: " + OpenFailureReason(report.failed_path, report.error);
        case CompareFailure::kSize:
            what = "take the size of";
            break;
        case CompareFailure::kRead:
            what = "read";
            break;
        case CompareFailure::kIdentity:
            what = "identify";
            break;
    }
    return std::string("    ERROR: cannot ") + what + " " + Quoted(report.failed_path) +
           " to compare it: " + ErrorText(report.error);
}

}  // namespace vandrel
