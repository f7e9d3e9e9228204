// The console window.
#include "app/qt/ConsoleQt.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tumo {

// Shows a separate window with an output pane and an entry field, and hands typed lines to a
// caller that blocks in readLine. Enter echoes the text and stores it in pending; closing the
// window only sets closedByUser, and the nested event loop in readLine watches both. open must
// come first, since it clears closedByUser and shows the frame, without which readLine gives up at
// once unless a line is already pending.
class ConsoleQt::Frame final : public QWidget {
public:
    std::function<void()> closing;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (closing)
            closing();
        event->accept();
    }
};

ConsoleQt::ConsoleQt(std::function<void(bool)> held)
    : frame(new Frame)
    , pane(new QPlainTextEdit(frame))
    , entry(new QLineEdit(frame))
    , onHeld(std::move(held))
{
    frame->setWindowTitle("Monitor");
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    pane->setReadOnly(true);
    pane->setFont(fixed);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    entry->setFont(fixed);
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(pane);
    layout->addWidget(entry);
    frame->resize(QFontMetrics(fixed).horizontalAdvance('0') * 82, QFontMetrics(fixed).lineSpacing() * 24);
    QObject::connect(entry, &QLineEdit::returnPressed, frame, [this] {
        const std::string text = entry->text().toStdString();
        entry->clear();
        write(text + "\n");
        // One too long reaches the monitor as one, to be refused whole.
        std::string line = text + "\n";
        cutOverlong(line);
        pending = std::move(line);
    });
    frame->closing = [this] { closedByUser = true; };
}

QWidget* ConsoleQt::window() const
{
    return frame;
}

ConsoleQt::~ConsoleQt()
{
    // The frame has no parent widget, so it is deleted here; the pane and the entry are its
    // children and go with it.
    delete frame;
}

void ConsoleQt::open()
{
    closedByUser = false;
    frame->show();
    frame->raise();
    frame->activateWindow();
    entry->setFocus();
    if (onHeld)
        onHeld(true);
}

void ConsoleQt::close()
{
    frame->hide();
    if (onHeld)
        onHeld(false);
}

bool ConsoleQt::readLine(std::string& line)
{
    // Events handled in the nested loop may call back in here; the inner call fails instead of
    // competing for the same line.
    if (waiting)
        return false;
    waiting = true;
    QEventLoop loop;
    while (!pending && !closedByUser && frame->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    waiting = false;
    if (!pending)
        return false;
    line = *pending;
    pending.reset();
    return true;
}

void ConsoleQt::write(std::string_view text)
{
    pane->moveCursor(QTextCursor::End);
    pane->insertPlainText(QString::fromUtf8(text));
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
}

} // namespace tumo
