#include "platform/instance_slot.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

class InstanceSlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vandrel-slot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) {
            std::remove((dir_ + "/copy-" + std::to_string(i) + ".lock").c_str());
        }
        std::remove((dir_ + "/elsewhere").c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
};

// Copies running at once take the lowest free slots; a slot given up is taken again first.
TEST_F(InstanceSlotTest, CopiesTakeTheLowestFreeSlot) {
    auto first = std::make_unique<vandrel::InstanceSlot>(dir_, "copy", 3);
    auto second = std::make_unique<vandrel::InstanceSlot>(dir_, "copy", 3);
    auto third = std::make_unique<vandrel::InstanceSlot>(dir_, "copy", 3);
    EXPECT_EQ(first->index(), 0);
    EXPECT_EQ(second->index(), 1);
    EXPECT_EQ(third->index(), 2);
    EXPECT_TRUE(third->locked());

    // All held: slot 0 without a lock.
    vandrel::InstanceSlot fourth(dir_, "copy", 3);
    EXPECT_EQ(fourth.index(), 0);
    EXPECT_FALSE(fourth.locked());

    second.reset();
    vandrel::InstanceSlot again(dir_, "copy", 3);
    EXPECT_EQ(again.index(), 1);
}

// No directory, or a slot file that is a symbolic link: no lock is taken through it.
TEST_F(InstanceSlotTest, NoDirectoryAndSymbolicLinks) {
    vandrel::InstanceSlot none("", "copy", 3);
    EXPECT_EQ(none.index(), 0);
    EXPECT_FALSE(none.locked());

    ASSERT_EQ(symlink((dir_ + "/elsewhere").c_str(), (dir_ + "/copy-0.lock").c_str()), 0);
    vandrel::InstanceSlot slot(dir_, "copy", 3);
    EXPECT_EQ(slot.index(), 1);
    struct stat st;
    EXPECT_NE(stat((dir_ + "/elsewhere").c_str(), &st), 0);  // nothing created through the link
}

}  // namespace
