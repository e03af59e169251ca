/*
 * Shows one status text in three equally stretched labels. The constructor fixes the width from a
 * sample text and then shows that sample through SetText, which splits at tabs and remembers the
 * whole string.
 */
#include "app/StatusPane.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

StatusPane::StatusPane(uint32_t id, const std::string& sizingText, QWidget* parent) : QWidget(parent), id_(id) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    const Qt::Alignment alignments[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i) {
        parts_[i] = new QLabel(this);
        parts_[i]->setAlignment(alignments[i] | Qt::AlignVCenter);
        layout->addWidget(parts_[i], 1);
    }
    QString sizing = QString::fromStdString(sizingText);
    sizing.replace('\t', "  ");
    // The margins (2 + 2) and the two gaps (4 + 4) take 12 of the 16 added pixels.
    setFixedWidth(QFontMetrics(font()).horizontalAdvance(sizing) + 16);
    SetText(sizingText);
}

void StatusPane::SetText(const std::string& text) {
    if (text == text_ && !text.empty()) return;
    text_ = text;
    QStringList split = QString::fromStdString(text).split('\t');
    for (int i = 0; i < 3; ++i) {
        // Whatever follows a third tab stays in the right part.
        QString part = i < split.size() ? split[i] : QString();
        // "X=10\tY=2\tZ=-30\t" splits into four pieces, the last empty; joining gives "Z=-30 " and
        // trimming removes the blank.
        if (i == 2 && split.size() > 3) part = split.mid(2).join(' ').trimmed();
        parts_[i]->setText(part);
    }
}

QString StatusPane::PartText(int part) const { return part >= 0 && part < 3 ? parts_[part]->text() : QString(); }
