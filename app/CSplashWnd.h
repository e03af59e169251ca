#pragma once
// The splash window shown over the main window while the program starts:
// a picture (a 16-colour one on screens of 8 bits or less), for 2.5 seconds
// or until the first key or mouse press anywhere in the program, which it
// takes for itself. A pre-release build writes a warning over the picture.

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "platform/VersionInfo.h"

// What times a splash out: the splash's own single-shot timer, unless a test
// installs another one (CSplashWnd::SetTimeout) to end the wait itself.
class SplashTimeout {
public:
    virtual ~SplashTimeout() = default;
    // Calls `expired` once, `ms` milliseconds from now, unless stopped first.
    virtual void Start(int ms, std::function<void()> expired) = 0;
    virtual void Stop() = 0;
};

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 2500;
    // Picture ids: 219 for deep screens, 220 for 8 bits or less.
    static constexpr int kPicture = 219;
    static constexpr int kPicture16 = 220;

    // Whether ShowSplashScreen shows anything (the command line's choice).
    static void EnableSplashScreen(bool enable);
    static bool IsEnabled();
    // Shows the splash over the parent when enabled and none is shown yet;
    // `depth` is the screen's bits per pixel (0: the parent's screen's).
    static void ShowSplashScreen(QWidget* parent, int depth = 0);
    // The splash shown now, or null.
    static CSplashWnd* GetSplash();
    // Hides the splash at once, if there is one.
    static void HideSplashScreen();
    // Installs what times the next splashes out (null: their own timer) and
    // returns the previous one. Not owned; it must outlive the splashes.
    static SplashTimeout* SetTimeout(SplashTimeout* timeout);

    // The picture for a screen depth, and a picture by id.
    static int PictureFor(int depth);
    static QImage LoadPicture(int id);

    ~CSplashWnd() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CSplashWnd(QWidget* owner);
    bool Create(QWidget* owner, int depth);

    VersionInfo version_;
    QImage picture_;
    QTimer timer_;
    SplashTimeout* timeout_ = nullptr;
    QWidget* owner_;
};
