// The accelerator tables built from the command table: the 3D window's
// one-key shortcuts (the keys the View menu and the view tools' prompts
// name) and the frame's F7 and F8, with the ids the menus give them.

#include <gtest/gtest.h>

#include <Qt>

#include <cstdint>
#include <iterator>

#include "app/AcceleratorTable.h"

namespace app_test::accelerator_table_test_cpp {
namespace {

struct Key {
    Qt::Key key;
    int modifiers;
    uint32_t command;
    const char* what;
};

const Key k3DKeys[] = {
    {Qt::Key_H, 0, 32881, "Go Home"},
    {Qt::Key_S, 0, 32882, "Set Home"},
    {Qt::Key_N, 0, 32885, "Next View"},
    {Qt::Key_P, 0, 32884, "Previous View"},
    {Qt::Key_V, 0, 32883, "View All"},
    {Qt::Key_X, 0, 32886, "Front View"},
    {Qt::Key_X, Qt::ShiftModifier, 32887, "Back View"},
    {Qt::Key_Z, 0, 32888, "Top View"},
    {Qt::Key_Z, Qt::ShiftModifier, 32889, "Bottom View"},
    {Qt::Key_Y, Qt::ShiftModifier, 32891, "Left View"},
    {Qt::Key_Y, 0, 32890, "Right View"},
    {Qt::Key_F2, 0, 32860, "Pan"},
    {Qt::Key_F3, 0, 32922, "Zoom In/Out"},
    {Qt::Key_F4, 0, 32862, "Rotate around"},
    {Qt::Key_F7, 0, 32923, "Join / Create Constraint"},
    {Qt::Key_F8, 0, 32838, "Split"},
};

TEST(AcceleratorTableTest, The3DWindowsKeysCarryTheirCommandsAndNoOthers) {
    const AcceleratorTable& table = Get3DAccelerators();
    EXPECT_EQ(table.id, 133u);
    EXPECT_EQ(table.entries.size(), std::size(k3DKeys));
    for (const Key& key : k3DKeys) {
        EXPECT_EQ(table.Find(key.key, key.modifiers), key.command) << key.what;
        // The keypad does not matter; Control makes another key.
        EXPECT_EQ(table.Find(key.key, key.modifiers | Qt::KeypadModifier), key.command) << key.what;
        EXPECT_EQ(table.Find(key.key, key.modifiers | Qt::ControlModifier), 0u) << key.what;
    }
    EXPECT_EQ(table.Find(Qt::Key_H, Qt::ShiftModifier), 0u);
    EXPECT_EQ(table.Find(Qt::Key_A, 0), 0u);
}

TEST(AcceleratorTableTest, TheFramesTableHoldsJoinAndSplitOnly) {
    const AcceleratorTable& table = GetFrameAccelerators();
    EXPECT_EQ(table.id, 128u);
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.Find(Qt::Key_F7, 0), 32923u);
    EXPECT_EQ(table.Find(Qt::Key_F8, 0), 32838u);
    EXPECT_EQ(table.Find(Qt::Key_H, 0), 0u);
}

}  // namespace
}  // namespace app_test::accelerator_table_test_cpp
