// The window renderers. Each shows the pixel buffer through a QImage laid over
// it (no copy per frame) on a ScreenView widget, the main window's central
// widget: ScreenQtFixed at 1:1, centred; ScreenQtScaled stretched to the view;
// ScreenQtFullScreen over the whole display with the window shown full
// screen, at the picture's aspect, scaled by nearest neighbour as a
// full-screen surface is.
// With vertical-blank sync on, the view paints through an OpenGL surface whose
// buffer swap waits for the display's refresh.
#pragma once

#include "video/Screen.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace tumo {

class ScreenQt;
class ScreenSurfaceGl;

class ScreenView final : public QWidget {
public:
    explicit ScreenView(QWidget* parent);
    void setRenderer(ScreenQt* renderer) { screen = renderer; }
    // Asked before each new picture whether it goes out in step with the
    // display's refresh.
    void setVblankSync(std::function<bool()> wanted) { vblankWanted = std::move(wanted); }
    // Schedules the picture's repaint, on the OpenGL surface when in step.
    void showPicture();
    bool paintsThroughOpenGl() const { return surface != nullptr; }
    // Frames painted, for the tests and the start-up measurement.
    int paintCount() const { return painted; }
    void paintPicture(QPainter& painter, const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followVblankSetting();

    ScreenQt* screen = nullptr;
    ScreenSurfaceGl* surface = nullptr; // a child covering the view, or none
    std::function<bool()> vblankWanted;
    bool openGlFailed = false;
    int painted = 0;
};

class ScreenQt : public Screen {
public:
    ~ScreenQt() override;
    void present() override;
    void refresh() override;
    // The image only reads the buffer and the full-screen renderer scales into
    // a surface of its own; resizing and zooming repaint from the buffer, and a
    // new depth or kind of renderer is a new renderer: so the picture stays
    // from frame to frame and the machine draws only what changed.
    bool keepsBuffer() const override { return true; }
    void paint(QPainter& painter, const QRect& area);

protected:
    ScreenQt(std::string rendererName, ScreenView& view, int depth, int width, int height);
    virtual void draw(QPainter& painter, const QRect& area) = 0;

    ScreenView& view;
    QImage image;
    std::vector<uint8_t> shown; // the picture last handed to the view
};

class ScreenQtFixed final : public ScreenQt {
public:
    ScreenQtFixed(ScreenView& view, int depth, int width, int height);
    bool scalesItself() const override { return false; }

protected:
    void draw(QPainter& painter, const QRect& area) override;
};

class ScreenQtScaled final : public ScreenQt {
public:
    ScreenQtScaled(ScreenView& view, int depth, int width, int height);
    bool scalesItself() const override { return true; }
    // Bilinear instead of nearest-neighbour scaling.
    void setSmooth(bool on) { smooth = on; }
    bool isSmooth() const { return smooth; }

protected:
    void draw(QPainter& painter, const QRect& area) override;

private:
    bool smooth = false;
};

// The picture of width x height shown at the aspect of aspectWidth x
// aspectHeight (the machine's output picture), as large as the display takes
// it, centred between black bars.
class ScreenQtFullScreen final : public ScreenQt {
public:
    ScreenQtFullScreen(ScreenView& view, int width, int height, int aspectWidth, int aspectHeight);
    bool scalesItself() const override { return true; }
    // Where the picture goes in a display area of that size.
    QRect pictureArea(const QSize& display) const;

protected:
    void draw(QPainter& painter, const QRect& area) override;

private:
    std::vector<uint8_t> surface;
    int aspectWidth;
    int aspectHeight;
};

} // namespace tumo
