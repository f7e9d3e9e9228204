// Machine base: registry enrolment and the frame loop shared by every machine.
#include "machines/Machine.h"

namespace tumo {

Machine::Machine() : Debuggable(0) {}

Machine::~Machine() = default;

void Machine::runFrames(int count)
{
    for (int frame = 0; frame < count; ++frame)
        runFrame(true);
}

} // namespace tumo
