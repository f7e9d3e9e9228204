// A drag source for the Xvfb drop test: a small window at a given place that,
// pressed with the mouse, starts a drag of the files it was given (as
// text/uri-list, the way a file manager offers them), prints "copy" if the
// target took them and "ignore" if not, and exits once the target is done.
// A press is enough to start: xdotool moves the pointer in jumps, so a drag
// started only after the usual distance may never begin.
// Usage: tumo-drag-source X Y FILE...
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> offered)
        : files(std::move(offered))
    {
        setWindowTitle("Drag source");
        setFixedSize(120, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkCyan); }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* offer = new QMimeData;
        offer->setUrls(files);
        auto* drag = new QDrag(this);
        drag->setMimeData(offer);
        const QPointer<QDrag> guard(drag);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction ? "copy" : "ignore");
        std::fflush(stdout);
        // The drag ends at the release, but a target in another process asks
        // for the files only then: the source must own them until the target
        // says it has finished, which is when the drag is deleted.
        if (action == Qt::CopyAction && guard)
            connect(guard, &QObject::destroyed, qApp, &QApplication::quit, Qt::QueuedConnection);
        else
            QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> files;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: tumo-drag-source X Y FILE...\n");
        return 2;
    }
    QList<QUrl> urls;
    for (const QString& file : arguments.mid(3))
        urls << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    DragSource source(urls);
    source.move(arguments[1].toInt(), arguments[2].toInt());
    source.show();
    return application.exec();
}

// The sanitizer build's leak check: as in the program, fontconfig's caches and
// the X11 platform's D-Bus connection keep what they allocated to the end.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libdbus-1\n";
}
