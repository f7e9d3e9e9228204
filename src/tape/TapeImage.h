// Tape images: the recorded tape signal as one unsigned 8-bit level per
// 1/44,100 s, held in memory while the tape is attached. A raw image file is the
// bare sequence of levels; a WAV image is a RIFF/WAVE file, read from PCM of any
// common shape and written as 8-bit mono at 44,100 Hz. Recording stores the
// machine's output bit as the level 64 (low) or 192 (high).
#pragma once

#include "core/Result.h"
#include "tape/RiffFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tumo {

class TapeImage {
public:
    // Longest recording an image holds, in samples: about 100 minutes, more
    // than a cassette's side. Longer files do not open; recording stops there.
    static constexpr size_t sampleLimit = size_t { 1 } << 28;

    virtual ~TapeImage() = default;

    // Whether the last opening succeeded.
    virtual bool isOpen() const = 0;
    // The level at index; 0 outside the recording.
    virtual int read(int32_t index) const = 0;
    // The output changed to bit at index: the stretch recorded since the last
    // change, up to index, takes bit's level.
    virtual void write(int32_t index, int bit) = 0;
    virtual Result openForReading(const std::string& path) = 0;
    virtual Result openForWriting(const std::string& path) = 0;
    // Finishes the image, writing the file when the recording changed, and
    // empties it. A failure when a changed recording could not be written (the
    // file on disk is then as it was).
    virtual Result close() = 0;

    const std::string& path() const { return imagePath; }

protected:
    std::string imagePath;
};

class TapeImageRaw : public TapeImage {
public:
    // The low level sits well below the comparator's default of 128, so a copy that
    // is resampled, filtered or AC-coupled still reads as the same bits.
    static constexpr uint8_t lowLevel = 64;
    static constexpr uint8_t highLevel = 192;
    // A recording grows by this many samples (about 24 s) whenever it runs full.
    static constexpr size_t growth = size_t { 1 } << 20;

    // An empty image; openForReading or openForWriting follows.
    TapeImageRaw() = default;
    // Opens path for writing or for reading; isOpen reports the outcome.
    TapeImageRaw(const std::string& path, bool forWriting);

    bool isOpen() const override { return opened; }
    int read(int32_t index) const override
    {
        return index >= 0 && static_cast<size_t>(index) < samples.size() ? samples[static_cast<size_t>(index)]
                                                                         : 0;
    }
    void write(int32_t index, int bit) override;
    Result openForReading(const std::string& path) override;
    // Nothing reaches the disk before close.
    Result openForWriting(const std::string& path) override;
    Result close() override;

    // Samples in the recording, and samples the image has room for.
    uint32_t length() const { return count; }
    size_t capacity() const { return samples.size(); }
    // How far a recording has got, for a machine state; put back, the samples
    // after it are recorded anew.
    uint32_t recordedUpTo() const { return writtenUpTo; }
    bool changed() const { return dirty; }
    void setRecorded(uint32_t length, uint32_t upTo, bool changedSince);

protected:
    void clear();

    bool dirty = false;
    bool opened = false;
    std::vector<uint8_t> samples;
    uint32_t writtenUpTo = 0; // samples set by recording so far
    uint32_t count = 0;
};

class TapeImageWav final : public TapeImageRaw {
public:
    // An empty image; openForReading or openForWriting follows.
    TapeImageWav();
    ~TapeImageWav() override;

    // Loads 8-bit unsigned or 16-bit signed PCM with any number of channels
    // (mixed to one) at any common rate (converted to 44,100 Hz). Other formats
    // do not open; the result says why.
    Result openForReading(const std::string& path) override;
    Result openForWriting(const std::string& path) override;
    // Only an image opened for writing writes its file.
    Result close() override;

    const WaveFormat& waveFormat() const { return format; }

private:
    WaveFormat format;
    std::unique_ptr<RiffFile> riffFile;
};

} // namespace tumo
