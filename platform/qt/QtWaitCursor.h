#pragma once
// The wait cursor as Qt's application override cursor.

#include "platform/WaitCursor.h"

namespace ui {

class QtWaitCursor : public WaitCursorBackend {
public:
    void Push() override;
    void Pop() override;
};

}  // namespace ui
