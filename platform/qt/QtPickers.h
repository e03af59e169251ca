#pragma once
// The file and colour pickers as Qt dialogs. The file dialog is Qt's own
// (not the desktop's), so that panels can be added to it and tests can run
// it offscreen.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/FilePicker.h"

class QFileDialog;
class QColorDialog;

namespace ui {

// The filters for a QFileDialog: "Name (*.a *.b)". Patterns of the form
// "*.*" become "*" (a Linux file name need not have a dot), also in the
// shown name.
QStringList QtNameFilters(const std::vector<FileFilter>& filters);

class QtFilePicker : public FilePicker {
public:
    explicit QtFilePicker(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    // The dialog for a request, set up but not shown; a request's panel is
    // built into it and loaded.
    static std::unique_ptr<QFileDialog> BuildDialog(const FileRequest& request, QWidget* parent = nullptr);

protected:
    std::optional<std::string> Choose(const FileRequest& request) override;

private:
    QPointer<QWidget> parent_;
};

class QtColorPicker : public ColorPicker {
public:
    explicit QtColorPicker(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    // The dialog for a request, set up but not shown; the custom colours are
    // the dialog's (application-wide) custom colours.
    static std::unique_ptr<QColorDialog> BuildDialog(const ColorRequest& request, QWidget* parent = nullptr);
    std::optional<uint32_t> Pick(const ColorRequest& request) override;

private:
    QPointer<QWidget> parent_;
};

// 0x00BBGGRR words and Qt colours.
QColor ColorOfWord(uint32_t word);
uint32_t WordOfColor(const QColor& color);

}  // namespace ui
