#pragma once
// One pane of the main window's status bar. A tab in the text splits it into
// a left, a centred and a right part, as the coordinate read-outs use it
// ("X=10\tY=2\tZ=-30\t").

#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;

class StatusPane : public QWidget {
    Q_OBJECT
public:
    // The pane is as wide as `sizingText` shows.
    StatusPane(uint32_t id, const std::string& sizingText, QWidget* parent = nullptr);

    uint32_t GetId() const { return id_; }
    void SetText(const std::string& text);
    const std::string& GetText() const { return text_; }
    // The shown parts, for tests: left, centre, right.
    QString PartText(int part) const;

private:
    uint32_t id_;
    std::string text_;
    QLabel* parts_[3];
};
