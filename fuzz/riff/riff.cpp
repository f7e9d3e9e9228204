// Fuzzes the RIFF chunk walk and the PCM decoding of WAV tape images: any bytes
// as a .wav file must load or be refused without crashing, hanging or taking
// memory out of proportion to the file (the frames held never pass its size;
// the levels read from them come to at most 44.1 per byte, at the lowest
// accepted sample rate).
#include "../FuzzFile.h"
#include "tape/RiffFile.h"
#include "tape/TapeImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

using namespace tumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::FuzzFile file("riff");
    if (!file.write(data, size))
        return 0;

    RiffFile riff(file.path());
    WaveFormat format;
    if (riff.parse(format)) {
        std::vector<uint8_t> bytes;
        if (riff.readData(bytes) && bytes.size() != riff.dataLength())
            std::abort();
    }

    TapeImageWav image;
    if (image.openForReading(file.path())) {
        if (!image.isOpen() || image.length() > size * 45 || image.framesHeld() > size)
            std::abort();
        for (int32_t index :
            { 0, 1, static_cast<int32_t>(image.length()) - 1, static_cast<int32_t>(image.length()) })
            if (image.read(index) < 0 || image.read(index) > 255)
                std::abort();
    } else if (image.isOpen() || image.read(0) != 0) {
        std::abort();
    }
    return 0;
}
