// Numbered slots for copies of a program that run at the same time.
//
// A copy takes the lowest free slot: slot i is held by an exclusive lock on the file
// "<name>-<i>.lock" in a directory of the user's own (the desktop program uses
// $XDG_RUNTIME_DIR). The lock goes with the InstanceSlot object, or with the process however
// it ends, so a crashed copy frees its slot. The files stay; they hold nothing.
//
// Without a directory, or when no file can be opened there, the copy gets slot 0 and holds no
// lock. Symbolic links are not followed.
#pragma once

#include <string>

namespace vandrel {

class InstanceSlot {
  public:
    // Takes the lowest free slot of 0..slotCount-1 in `directory`; when all are held, slot 0
    // without a lock.
    InstanceSlot(const std::string& directory, const std::string& name, int slot_count);
    ~InstanceSlot();

    InstanceSlot(const InstanceSlot&) = delete;
    InstanceSlot& operator=(const InstanceSlot&) = delete;

    int index() const { return index_; }
    bool locked() const { return fd_ >= 0; }

  private:
    int index_ = 0;
    int fd_ = -1;
};

}  // namespace vandrel
