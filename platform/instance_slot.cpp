/*
 * Claims a slot by trying the lock files from 0 upward and keeping the first descriptor that gets
 * its lock; closing it gives the slot back.
 */
#include "platform/instance_slot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vandrel {

InstanceSlot::InstanceSlot(const std::string& directory, const std::string& name, int slot_count) {
    if (directory.empty()) {
        return;
    }
    const std::string prefix = directory + "/" + name + "-";
    for (int i = 0; i < slot_count; ++i) {
        const std::string path = prefix + std::to_string(i) + ".lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            continue;
        }
        // The lock belongs to this one open of the file, so a second object in the same process is
        // refused too.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            index_ = i;
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

InstanceSlot::~InstanceSlot() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace vandrel
