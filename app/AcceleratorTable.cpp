/*
 * Turns the compiled-in key lists into lookup tables and matches key presses against them. Each
 * getter builds its table on the first call and returns that same object afterwards, so references
 * to it stay valid while the program runs.
 */
#include "app/AcceleratorTable.h"

#include <QKeySequence>
#include <QString>
#include <Qt>

#include "resources/CommandTableData.h"

uint32_t AcceleratorTable::Find(int key, int modifiers) const {
    // Only the press is masked, not the entry. The four remaining bits must match exactly: Shift+V
    // does not find an entry for plain V.
    const int relevant = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const Accelerator& entry : entries)
        if (entry.key == key && entry.modifiers == relevant) return entry.commandId;
    // Zero means no match, so a table entry cannot use 0 as its command.
    return 0;
}

namespace accelerator_table_cpp {

// The keys of the command table, read once: "Shift+X" becomes Qt's key and
// modifiers.
AcceleratorTable FromKeys(uint32_t id, const pd3res::CommandKeyData* keys, std::size_t count) {
    AcceleratorTable table{id, {}};
    for (std::size_t i = 0; i < count; ++i) {
        const QKeySequence sequence(QString::fromLatin1(keys[i].key), QKeySequence::PortableText);
        // Only the first chord counts: "Ctrl+K, Ctrl+C" would be stored as Ctrl+K.
        const QKeyCombination combination = sequence[0];
        table.entries.push_back({combination.key(), static_cast<int>(combination.keyboardModifiers().toInt()),
                                 keys[i].command});
    }
    return table;
}

}  // namespace accelerator_table_cpp

const AcceleratorTable& Get3DAccelerators() {
    static const AcceleratorTable table =
        accelerator_table_cpp::FromKeys(133, pd3res::kViewKeys, pd3res::kViewKeyCount);
    return table;
}

const AcceleratorTable& GetFrameAccelerators() {
    static const AcceleratorTable table =
        accelerator_table_cpp::FromKeys(128, pd3res::kFrameKeys, pd3res::kFrameKeyCount);
    return table;
}
