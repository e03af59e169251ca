#pragma once
// A list pane of the 3D window. The object and connection lists fill these
// panes in; until then a pane is an empty list that still joins its
// document, takes the focus and the commands routed to it, and keeps its
// place in the window.

#include <QListView>

#include "document/DocumentWindows.h"
#include "platform/CommandTarget.h"

class CPaneView : public QListView, public ui::CommandTarget, public DocumentView {
    Q_OBJECT
public:
    explicit CPaneView(QWidget* parent = nullptr);

    DocumentFrame* GetParentFrame() const override { return frame_; }
    void SetParentFrame(DocumentFrame* frame) { frame_ = frame; }
    bool IsVisible() const override { return isVisible(); }

signals:
    void focusEntered();

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    DocumentFrame* frame_ = nullptr;
};
