// Tape images: the recorded tape signal as one unsigned 8-bit level per
// 1/44,100 s, held in memory while the tape is attached. A raw image file is the
// bare sequence of levels; a WAV image is a RIFF/WAVE file, read from PCM of any
// common shape and written as 8-bit mono at 44,100 Hz. Recording stores the
// machine's output bit as the level 64 (low) or 192 (high).
//
// Memory follows what a file holds, whatever its header claims: levels live in
// pages that are added as they fill, and a WAV file's frames are kept at their
// own rate, one level each, and converted as they are read.
#pragma once

#include "core/Result.h"
#include "tape/RiffFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tumo {

// Levels in pages of a fixed size, so that a recording grows, and a source of
// unknown length is read, without ever moving what is held already: memory
// stays within one page of what is there.
class TapeLevelPages {
public:
    static constexpr unsigned pageBits = 20;
    static constexpr size_t pageSize = size_t { 1 } << pageBits;

    // Levels there is room for: whole pages.
    size_t capacity() const { return pages.size() * pageSize; }
    // index below capacity().
    uint8_t at(size_t index) const { return pages[index >> pageBits][index & (pageSize - 1)]; }
    // Adds pages until there is room for size levels; new room holds 0.
    void reserve(size_t size);
    // Sets the levels from..to (to excluded, within capacity) to level.
    void fill(size_t from, size_t to, uint8_t level);
    // Room from index to the end of its page, reserved first.
    std::span<uint8_t> roomAt(size_t index);
    // The first count levels, page by page.
    std::vector<std::span<const uint8_t>> parts(size_t count) const;
    void clear() { std::vector<std::unique_ptr<uint8_t[]>>().swap(pages); }

private:
    std::vector<std::unique_ptr<uint8_t[]>> pages;
};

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
    // empties it; its path stays, to name it. A failure when a changed
    // recording could not be written (the file on disk is then as it was).
    virtual Result close() = 0;
    // Whether everything recorded so far is in the image: a failure once the
    // recording ran past the longest the image holds.
    virtual Result recordingResult() const { return {}; }

    const std::string& path() const { return imagePath; }
    // From now on closing writes no file: the recording stays in memory and
    // goes with the image (a replay's tape).
    void keepInMemory() { keptInMemory = true; }

protected:
    std::string imagePath;
    bool keptInMemory = false;
};

class TapeImageRaw : public TapeImage {
public:
    // The low level sits well below the comparator's default of 128, so a copy that
    // is resampled, filtered or AC-coupled still reads as the same bits.
    static constexpr uint8_t lowLevel = 64;
    static constexpr uint8_t highLevel = 192;
    // A recording grows by this many samples (about 24 s), a page, whenever it runs full.
    static constexpr size_t growth = TapeLevelPages::pageSize;

    // An empty image; openForReading or openForWriting follows.
    TapeImageRaw() = default;
    // Opens path for writing or for reading; isOpen reports the outcome.
    TapeImageRaw(const std::string& path, bool forWriting);

    bool isOpen() const override { return opened; }
    int read(int32_t index) const override
    {
        return index >= 0 && static_cast<size_t>(index) < samples.capacity()
            ? samples.at(static_cast<size_t>(index))
            : 0;
    }
    void write(int32_t index, int bit) override;
    Result openForReading(const std::string& path) override;
    // Nothing reaches the disk before close.
    Result openForWriting(const std::string& path) override;
    Result close() override;
    Result recordingResult() const override;

    // Samples in the recording, and samples the image has room for.
    uint32_t length() const { return count; }
    size_t capacity() const { return samples.capacity(); }
    // How far a recording has got, for a machine state; put back, the samples
    // after it are recorded anew.
    uint32_t recordedUpTo() const { return writtenUpTo; }
    bool changed() const { return dirty; }
    void setRecorded(uint32_t length, uint32_t upTo, bool changedSince);
    // Lowers the longest recording below sampleLimit, so that a test can
    // reach it in a few frames.
    void limitRecording(size_t samplesHeld) { recordLimit = std::min(samplesHeld, sampleLimit); }

protected:
    void clear();

    size_t recordLimit = sampleLimit;
    bool overran = false; // a change came at or past recordLimit, where nothing is held
    bool dirty = false;
    bool opened = false;
    TapeLevelPages samples;
    uint32_t writtenUpTo = 0; // samples set by recording so far
    uint32_t count = 0;
};

class TapeImageWav final : public TapeImageRaw {
public:
    // An empty image; openForReading or openForWriting follows.
    TapeImageWav();
    ~TapeImageWav() override;

    // Loads 8-bit unsigned or 16-bit signed PCM with any number of channels
    // (mixed to one) at any common rate (converted to 44,100 Hz as it is read).
    // Other formats do not open; the result says why.
    Result openForReading(const std::string& path) override;
    int read(int32_t index) const override;
    Result openForWriting(const std::string& path) override;
    // Only an image opened for writing writes its file.
    Result close() override;

    const WaveFormat& waveFormat() const { return format; }
    // Bytes the frames of a file opened for reading take.
    size_t framesHeld() const { return frames.capacity(); }

private:
    // Frame i's level on a 16-bit scale.
    uint32_t frameLevel(uint64_t i) const
    {
        return frameWidth == 1 ? uint32_t { frames[i] } << 8
                               : frames[2 * i] | uint32_t { frames[2 * i + 1] } << 8;
    }

    WaveFormat format;
    std::unique_ptr<RiffFile> riffFile;
    // The file's frames, mixed: one byte each where that loses nothing (8-bit
    // mono), else two (little-endian); frameWidth 0 while none are held.
    std::vector<uint8_t> frames;
    unsigned frameWidth = 0;
    uint64_t frameCount = 0;
    uint32_t frameRate = 0;
};

} // namespace tumo
