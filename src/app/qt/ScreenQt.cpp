// The window renderers over QPainter.
#include "app/qt/ScreenQt.h"

#include "core/Log.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSurfaceFormat>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tumo {

// The OpenGL surface of a view in step with the display: Qt swaps its buffers
// with an interval of one refresh, so a new picture waits for the next one.
class ScreenSurfaceGl final : public QOpenGLWidget {
public:
    explicit ScreenSurfaceGl(ScreenView& owner)
        : QOpenGLWidget(&owner)
        , view(owner)
    {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setSwapInterval(1);
        setFormat(format);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintGL() override
    {
        QPainter painter(this);
        view.paintPicture(painter, rect());
    }

private:
    ScreenView& view;
};

namespace {

// Whether this display gives an OpenGL context at all; without one the view
// keeps painting through the window's own surface.
bool openGlAvailable()
{
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create())
        return false;
    QOffscreenSurface probe;
    probe.setFormat(context.format());
    probe.create();
    return probe.isValid() && context.makeCurrent(&probe);
}

} // namespace

ScreenView::ScreenView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void ScreenView::followVblankSetting()
{
    const bool wanted = vblankWanted && vblankWanted();
    if (wanted == (surface != nullptr) || (wanted && openGlFailed))
        return;
    if (!wanted) {
        delete surface;
        surface = nullptr;
        update();
        return;
    }
    if (!openGlAvailable()) {
        openGlFailed = true;
        Log::write(
            "No OpenGL context on this display; the picture is shown without waiting for its refresh.");
        return;
    }
    surface = new ScreenSurfaceGl(*this);
    surface->setGeometry(rect());
    surface->show();
    // The window is made anew for its OpenGL surface; it keeps the focus.
    if (window()->isVisible())
        window()->activateWindow();
}

void ScreenView::showPicture()
{
    followVblankSetting();
    if (surface)
        surface->update();
    else
        update();
}

void ScreenView::resizeEvent(QResizeEvent*)
{
    if (surface)
        surface->setGeometry(rect());
}

void ScreenView::paintEvent(QPaintEvent*)
{
    if (surface)
        return;
    QPainter painter(this);
    paintPicture(painter, rect());
}

void ScreenView::paintPicture(QPainter& painter, const QRect& area)
{
    if (screen)
        screen->paint(painter, area);
    else
        painter.fillRect(area, Qt::black);
    // The start-up benchmark takes the wall clock of the first machine picture.
    if (screen && painted++ == 0 && std::getenv("TUMO_FIRST_FRAME"))
        std::fprintf(stderr, "tumo: first frame at %lld ns\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                                       .count()));
}

ScreenQt::ScreenQt(std::string rendererName, ScreenView& target, int depth, int width, int height)
    : Screen(std::move(rendererName), depth, width, height)
    , view(target)
{
    if (pixels.empty())
        return;
    if (depth == 1) {
        image = QImage(pixels.data(), width, height, rowBytes(width, 1), QImage::Format_Mono);
        image.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    } else {
        image = QImage(pixels.data(), width, height, width, QImage::Format_Indexed8);
        QList<QRgb> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i] = qRgb(i, i, i);
        image.setColorTable(grey);
    }
    view.setRenderer(this);
    ready = true;
}

ScreenQt::~ScreenQt()
{
    view.setRenderer(nullptr);
}

void ScreenQt::present()
{
    // Most frames repeat the last picture (only a cursor blinks now and then):
    // those cost neither a repaint nor the trip to the display server.
    if (!ready)
        return;
    const size_t bytes = static_cast<size_t>(image.sizeInBytes());
    if (shown.size() == bytes && std::equal(shown.begin(), shown.end(), pixels.begin()))
        return;
    shown.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(bytes));
    // The image lies over the buffer, so nothing tells it the pixels changed:
    // asking for its bits (no copy, it owns nothing) gives it a new cache key,
    // and the OpenGL surface uploads the picture again instead of reusing the
    // texture of the first one.
    (void)image.bits();
    view.showPicture();
}

void ScreenQt::refresh()
{
    shown.clear();
    present();
}

void ScreenQt::paint(QPainter& painter, const QRect& area)
{
    painter.fillRect(area, Qt::black);
    if (ready)
        draw(painter, area);
}

ScreenQtFixed::ScreenQtFixed(ScreenView& target, int depth, int width, int height)
    : ScreenQt("Fixed", target, depth, width, height)
{
}

void ScreenQtFixed::draw(QPainter& painter, const QRect&)
{
    painter.drawImage(QPoint(dstX, dstY), image);
}

ScreenQtScaled::ScreenQtScaled(ScreenView& target, int depth, int width, int height)
    : ScreenQt("Scaled", target, depth, width, height)
{
}

void ScreenQtScaled::draw(QPainter& painter, const QRect& area)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(area, image);
}

ScreenQtFullScreen::ScreenQtFullScreen(ScreenView& target, int width, int height, int aspectX, int aspectY)
    : ScreenQt("FullScreen", target, 8, width, height)
    , aspectWidth(aspectX > 0 ? aspectX : width)
    , aspectHeight(aspectY > 0 ? aspectY : height)
{
    Log::write("ScreenQtFullScreen - picture %dx%d at depth 8.", width, height);
}

QRect ScreenQtFullScreen::pictureArea(const QSize& display) const
{
    // The wider of the two fits the height, the other the width.
    const int64_t width = display.width();
    const int64_t height = display.height();
    QSize fitted;
    if (width * aspectHeight > height * aspectWidth)
        fitted = QSize(static_cast<int>(height * aspectWidth / aspectHeight), static_cast<int>(height));
    else
        fitted = QSize(static_cast<int>(width), static_cast<int>(width * aspectHeight / aspectWidth));
    return QRect(
        QPoint((display.width() - fitted.width()) / 2, (display.height() - fitted.height()) / 2), fitted);
}

void ScreenQtFullScreen::draw(QPainter& painter, const QRect& area)
{
    const QRect picture = pictureArea(area.size()).translated(area.topLeft());
    if (picture.isEmpty())
        return;
    const SurfaceLayout layout { picture.width(), picture.height(), 0, 0 };
    surface.resize(static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height()));
    if (!scaleFullScreen(pixels, srcWidth, srcHeight, surface, layout))
        return;
    QImage scaled(
        surface.data(), picture.width(), picture.height(), picture.width(), QImage::Format_Indexed8);
    scaled.setColorTable(image.colorTable());
    painter.drawImage(picture.topLeft(), scaled);
}

} // namespace tumo
