// Ring geometry shared by the drivers.
#include "sound/SoundDriver.h"

namespace tumo {

void SoundDriver::setRingGeometry(uint32_t rate)
{
    hostRate = rate;
    samplesPerFragment = rate / static_cast<uint32_t>(fragments);
    ringSize = static_cast<uint32_t>(fragments) * samplesPerFragment * 2;
}

} // namespace tumo
