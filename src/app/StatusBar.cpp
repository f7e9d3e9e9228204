// Formatting for the status bar and the lamps' repaint.
#include "app/StatusBar.h"

#include <cstdarg>
#include <cstdio>

namespace tumo {

void StatusBar::setTextf(const char* format, ...)
{
    char text[maxText + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    setText(text);
}

void LedGUI::repaintAll()
{
    for (LedGUI* lamp = first(); lamp; lamp = lamp->next())
        lamp->draw(lamp->state());
}

} // namespace tumo
