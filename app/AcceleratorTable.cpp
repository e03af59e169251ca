#include "app/AcceleratorTable.h"

#include <Qt>

uint32_t AcceleratorTable::Find(int key, int modifiers) const {
    const int relevant = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const Accelerator& entry : entries)
        if (entry.key == key && entry.modifiers == relevant) return entry.commandId;
    return 0;
}

const AcceleratorTable& Get3DAccelerators() {
    static const AcceleratorTable table{
        133,
        {
            {Qt::Key_H, 0, 32881},                 // Go Home
            {Qt::Key_X, 0, 32886},                 // Front View
            {Qt::Key_Z, 0, 32888},                 // Top View
            {Qt::Key_X, Qt::ShiftModifier, 32887}, // Back View
            {Qt::Key_Z, Qt::ShiftModifier, 32889}, // Bottom View
            {Qt::Key_Y, Qt::ShiftModifier, 32891}, // Left View
            {Qt::Key_Y, 0, 32890},                 // Right View
            {Qt::Key_S, 0, 32882},                 // Set Home
            {Qt::Key_N, 0, 32885},                 // Next View
            {Qt::Key_P, 0, 32884},                 // Previous View
            {Qt::Key_V, 0, 32883},                 // View All
            {Qt::Key_F2, 0, 32860},                // Pan
            {Qt::Key_F3, 0, 32922},                // Zoom In/Out
            {Qt::Key_F4, 0, 32862},                // Rotate around
            {Qt::Key_F7, 0, 32923},
            {Qt::Key_F8, 0, 32838},
        }};
    return table;
}

const AcceleratorTable& GetFrameAccelerators() {
    static const AcceleratorTable table{
        128,
        {
            {Qt::Key_F7, 0, 32923},  // Join / Create Constraint
            {Qt::Key_F8, 0, 32838},  // Split
        }};
    return table;
}
