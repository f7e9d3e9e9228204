// The status bar's parts and the lamps painted on it.
#include "app/qt/StatusWindow.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPalette>

namespace tumo {

namespace {

class LampArea final : public QWidget {
public:
    explicit LampArea(QWidget* parent)
        : QWidget(parent)
    {
        setFixedWidth(70);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (LedGUI* lamp = LedGUI::first(); lamp; lamp = lamp->next())
            if (auto* qt = dynamic_cast<LedGUIQt*>(lamp))
                qt->paint(painter);
    }
};

} // namespace

StatusWindow::StatusWindow(QWidget* parent)
    : QStatusBar(parent)
    , speed(new QLabel(this))
    , lamps(new LampArea(this))
    , message(new QLabel(this))
{
    setSizeGripEnabled(false);
    speed->setFixedWidth(70);
    addWidget(speed);
    addWidget(lamps);
    addWidget(message, 1);
}

void StatusWindow::setText(std::string_view text)
{
    const QString shown = QString::fromUtf8(text.substr(0, maxText));
    message->setText(shown);
    message->setToolTip(shown);
}

void StatusWindow::setSpeedText(std::string_view text)
{
    const QString shown = QString::fromUtf8(text);
    speed->setText(shown);
    speed->setToolTip(shown);
}

LedGUIQt::LedGUIQt(StatusWindow& statusWindow, int index)
    : LedGUI(index)
    , bar(statusWindow)
{
    draw(off);
}

void LedGUIQt::draw(int state)
{
    // The tape lamp says what it shows.
    if (id() == 0)
        bar.lampArea()->setToolTip(state == red ? QCoreApplication::translate("StatusBar", "Magnó: felvétel")
                : state == green ? QCoreApplication::translate("StatusBar", "Magnó: lejátszás")
                                 : QCoreApplication::translate("StatusBar", "Magnó: áll"));
    bar.lampArea()->update();
}

void LedGUIQt::setState(int state)
{
    current = state;
    draw(state);
}

void LedGUIQt::paint(QPainter& painter) const
{
    const QWidget* area = bar.lampArea();
    const int half = bar.height() / 2;
    const int x = 80 + 35 * id() - area->x();
    const int y = area->height() / 2 - half / 4 + 1;
    const QRect lamp(x, y, 13, half / 2);
    const QColor colour = current == red ? QColor(255, 0, 0)
        : current == green               ? QColor(0, 255, 0)
                                         : Qt::black;
    painter.fillRect(lamp, colour);
    const QPalette& palette = area->palette();
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(lamp.left() - 1, lamp.bottom() + 1, lamp.left() - 1, lamp.top() - 1);
    painter.drawLine(lamp.left() - 1, lamp.top() - 1, lamp.right() + 1, lamp.top() - 1);
    painter.setPen(palette.color(QPalette::Light));
    painter.drawLine(lamp.right() + 1, lamp.top() - 1, lamp.right() + 1, lamp.bottom() + 1);
    painter.drawLine(lamp.right() + 1, lamp.bottom() + 1, lamp.left() - 2, lamp.bottom() + 1);
}

} // namespace tumo
