// The desktop's status bar: the speed figures, the painted lamps and the
// messages, in three parts as the window's status bar has them.
#pragma once

#include "app/StatusBar.h"

#include <QLabel>
#include <QStatusBar>

#include <string_view>

class QPainter;

namespace tumo {

// The status bar: the speed figures in a part 70 pixels wide, the lamps in the
// next 70, the messages in the rest.
class StatusWindow final : public QStatusBar, public StatusBar {
public:
    explicit StatusWindow(QWidget* parent);
    void setText(std::string_view text) override;
    void setSpeedText(std::string_view text) override;
    QString messageText() const { return message->text(); }
    QString speedText() const { return speed->text(); }
    QWidget* lampArea() const { return lamps; }

private:
    QLabel* speed;
    QWidget* lamps;
    QLabel* message;
};

// A lamp painted on the status bar's lamp part: 13 pixels wide, half the bar's
// height, sunken, at x = 80 + 35 x index from the bar's left edge.
class LedGUIQt final : public LedGUI {
public:
    LedGUIQt(StatusWindow& bar, int index);
    void draw(int state) override;
    void setState(int state) override;
    // Paints the lamp in its state with a painter on the lamp part.
    void paint(QPainter& painter) const;

private:
    StatusWindow& bar;
};

} // namespace tumo
