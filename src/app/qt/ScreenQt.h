// The window renderers. Each shows the pixel buffer through a QImage laid over
// it (no copy per frame) on a ScreenView widget, the main window's central
// widget: ScreenQtFixed at 1:1, centred; ScreenQtScaled stretched to the view;
// ScreenQtFullScreen stretched over the whole display with the window shown
// full screen, scaled by nearest neighbour as a full-screen surface is.
#pragma once

#include "video/Screen.h"

#include <QImage>
#include <QWidget>

namespace tumo {

class ScreenQt;

class ScreenView final : public QWidget {
public:
    explicit ScreenView(QWidget* parent);
    void setRenderer(ScreenQt* renderer) { screen = renderer; }
    // Frames painted, for the tests and the start-up measurement.
    int paintCount() const { return painted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScreenQt* screen = nullptr;
    int painted = 0;
};

class ScreenQt : public Screen {
public:
    ~ScreenQt() override;
    void present() override;
    void refresh() override;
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

class ScreenQtFullScreen final : public ScreenQt {
public:
    ScreenQtFullScreen(ScreenView& view, int width, int height);
    bool scalesItself() const override { return true; }

protected:
    void draw(QPainter& painter, const QRect& area) override;

private:
    std::vector<uint8_t> surface;
};

} // namespace tumo
