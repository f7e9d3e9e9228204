// Lookups in the character set's code table.
#include "firmware/Firmware.h"

namespace tumo::firmware {

char32_t characterOf(uint8_t code)
{
    return characterCodes[code];
}

int codeOf(char32_t character)
{
    if (character == 0)
        return -1;
    for (size_t code = 0; code < characterCodes.size(); ++code)
        if (characterCodes[code] == character)
            return static_cast<int>(code);
    return -1;
}

} // namespace tumo::firmware
