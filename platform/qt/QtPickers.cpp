/*
 * Builds Qt's file and colour dialogs from toolkit-neutral requests, runs them modally and turns
 * the result back into a path or a colour word. BuildDialog only sets a dialog up; Choose and Pick
 * run it through RunModal and answer nullopt when it isn't accepted. A request's panel is hosted
 * by PanelFileDialog, which adds its data exchange to the dialog's accept step.
 */
#include "platform/qt/QtPickers.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>

#include "platform/Dialog.h"
#include "platform/Guard.h"
#include "platform/Loop.h"
#include "platform/qt/QtDialogView.h"

namespace ui {
namespace {

// The modal scope covers exec's nested loop and ends after exec has returned; without a current
// loop the dialog simply runs.
int RunModal(QDialog& dialog) {
    if (Loop* loop = Loop::Current()) {
        Loop::ModalScope modal(*loop);
        return dialog.exec();
    }
    return dialog.exec();
}

// Drops a closing parenthesised part, since QtNameFilters appends its own: "Text (*.txt)" has its
// "(" at 5 and becomes "Text". A name that is nothing but "(*.txt)" has it at 0 and is kept, so
// the name doesn't end up empty.
QString WithoutPatternPart(const std::string& name) {
    QString shown = QString::fromStdString(name).trimmed();
    if (shown.endsWith(')')) {
        qsizetype open = shown.lastIndexOf('(');
        if (open > 0) shown = shown.left(open).trimmed();
    }
    return shown;
}

// A file dialog with a panel of extra controls below its own: accepting a
// name first runs the panel's data exchange, and a failed check keeps the
// dialog open.
class PanelFileDialog : public QFileDialog {
public:
    // The panel is not owned and must outlive the dialog.
    PanelFileDialog(QWidget* parent, Dialog* panel) : QFileDialog(parent), panel_(panel) {
        if (!panel_) return;
        // Must come before layout() is asked for: the grid belongs to Qt's own dialog, and a
        // native one has no place for the panel.
        setOption(QFileDialog::DontUseNativeDialog);
        view_ = std::make_unique<QtDialogView>(*panel_, this);
        // rowCount() is the index just past the last row, so the panel gets a new row across the
        // full width.
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addWidget(view_->GetWidget(), grid->rowCount(), 0, 1, grid->columnCount());
        CallGuarded([&] { panel_->InitDialog(); });
    }

protected:
    // The panel's exchange comes before QFileDialog's own checks. If those then refuse the name,
    // the dialog stays open and the next attempt runs UpdateData again, so it has to bear
    // repeating.
    void accept() override {
        bool checked = true;
        // A call that CallGuarded reports as failed counts as a failed check.
        if (panel_ && !CallGuarded([&] { checked = panel_->UpdateData(true); })) checked = false;
        if (checked) QFileDialog::accept();
    }

private:
    Dialog* panel_;
    std::unique_ptr<QtDialogView> view_;
};

}  // namespace

// An "Images" filter with "*.bmp" and "*.png" becomes "Images (*.bmp *.png)"; one without patterns
// matches all files.
QStringList QtNameFilters(const std::vector<FileFilter>& filters) {
    QStringList result;
    for (const FileFilter& filter : filters) {
        QStringList patterns;
        for (const std::string& pattern : filter.patterns) patterns << (pattern == "*.*" ? QString("*") : QString::fromStdString(pattern));
        if (patterns.isEmpty()) patterns << "*";
        result << WithoutPatternPart(filter.name) + " (" + patterns.join(' ') + ")";
    }
    return result;
}

std::unique_ptr<QFileDialog> QtFilePicker::BuildDialog(const FileRequest& request, QWidget* parent) {
    std::unique_ptr<QFileDialog> dialog = std::make_unique<PanelFileDialog>(parent, request.panel);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (!request.title.empty()) dialog->setWindowTitle(QString::fromStdString(request.title));
    const bool save = request.mode == FileRequest::Mode::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // fileMustExist counts only when opening; a save dialog must accept new names.
    dialog->setFileMode(!save && request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !(save && request.promptOverwrite));
    QStringList filters = QtNameFilters(ParseFileFilter(request.filter));
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    // Given to the dialog too, so that its overwrite question sees the full name.
    std::string extension = request.defaultExtension;
    // Takes off one leading dot: ".txt" and "txt" both give "txt".
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    if (!extension.empty()) dialog->setDefaultSuffix(QString::fromStdString(extension));
    if (!request.initialName.empty()) dialog->selectFile(QString::fromStdString(request.initialName));
    return dialog;
}

std::optional<std::string> QtFilePicker::Choose(const FileRequest& request) {
    std::unique_ptr<QFileDialog> dialog = BuildDialog(request, parent_.data());
    if (RunModal(*dialog) != QDialog::Accepted) return std::nullopt;
    QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front().toStdString();
}

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored.
QColor ColorOfWord(uint32_t word) {
    return QColor(static_cast<int>(word & 0xFF), static_cast<int>((word >> 8) & 0xFF),
                  static_cast<int>((word >> 16) & 0xFF));
}

// The reverse of ColorOfWord; alpha is dropped and the top byte is 0.
uint32_t WordOfColor(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
           (static_cast<uint32_t>(color.blue()) << 16);
}

std::unique_ptr<QColorDialog> QtColorPicker::BuildDialog(const ColorRequest& request, QWidget* parent) {
    // Reads up to 16 entries of request.custom, fewer if Qt has fewer slots.
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, ColorOfWord(request.custom[static_cast<std::size_t>(i)]));
    auto dialog = std::make_unique<QColorDialog>(parent);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setCurrentColor(ColorOfWord(request.initial));
    return dialog;
}

std::optional<uint32_t> QtColorPicker::Pick(const ColorRequest& request) {
    std::unique_ptr<QColorDialog> dialog = BuildDialog(request, parent_.data());
    if (RunModal(*dialog) != QDialog::Accepted) return std::nullopt;
    return WordOfColor(dialog->currentColor());
}

}  // namespace ui
