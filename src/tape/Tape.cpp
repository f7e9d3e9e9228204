// The signal-level cassette recorder.
#include "tape/Tape.h"

#include "tape/TapeImage.h"

#include <cstdio>
#include <limits>
#include <utility>

namespace tumo {

Tape::Tape() = default;

Tape::~Tape()
{
    detach();
}

bool Tape::attach(std::unique_ptr<TapeImage> image)
{
    detach();
    tapeImage = std::move(image);
    imageName = tapeImage ? tapeImage->path() : std::string();
    forRecording = false;
    recordingBegins();
    return tapeImage && tapeImage->isOpen();
}

bool Tape::attachForRecording(std::unique_ptr<TapeImage> image)
{
    const bool opened = attach(std::move(image));
    forRecording = true;
    return opened;
}

void Tape::detach()
{
    if (!tapeImage)
        return;
    // Whoever must report a failed recording finishes it first (the machine's
    // finishRecording), and closing writes nothing more; a recording closed
    // unfinished keeps its failure for whoever asks next.
    if (Result written = tapeImage->close(); !written)
        recordingFailed(written.reason());
    tapeImage.reset();
}

std::string Tape::fileName() const
{
    return imageName;
}

Result Tape::finishRecording()
{
    if (tapeImage)
        if (Result written = tapeImage->close(); !written)
            recordingFailed(written.reason());
    return recordingResult();
}

Result Tape::recordingResult() const
{
    return recordingLost() ? Result::failure(recordingFailure) : Result();
}

Result Tape::takeRecordingFailure()
{
    if (untoldFailure.empty())
        return {};
    return Result::failure(std::exchange(untoldFailure, {}));
}

void Tape::recordingFailed(std::string reason)
{
    if (recordingLost())
        return;
    // A failure not taken yet stays the one to tell, even once a new
    // recording began behind it.
    if (untoldFailure.empty())
        untoldFailure = reason;
    recordingFailure = std::move(reason);
}

void Tape::recordingBegins()
{
    recordingFailure.clear();
}

void Tape::setMotor(bool on)
{
    told(TapeControl::motor, on ? 1 : 0);
    running = on;
    if (on)
        startCycle = cycleCount;
}

void Tape::rewind()
{
    told(TapeControl::rewind, 0);
    running = false;
    headPosition = 0;
}

void Tape::setLevel(uint8_t level)
{
    told(TapeControl::level, level);
    comparatorLevel = level;
}

TapeMotion Tape::motion() const
{
    return { running, comparatorLevel, startCycle, headPosition, accessSeen, lastAccessCycle, recordingFailure };
}

void Tape::setMotion(const TapeMotion& motion)
{
    running = motion.running;
    comparatorLevel = motion.level;
    startCycle = motion.startCycle;
    headPosition = motion.headPosition;
    accessSeen = motion.accessSeen;
    lastAccessCycle = motion.lastAccessCycle;
    recordingFailure = motion.recordingFailure;
}

int32_t Tape::sampleIndex() const
{
    // Elapsed time in seconds times the sample rate, truncated. The difference is
    // taken as signed so that a cycle count set back below the start gives 0
    // rather than a huge index; the index is kept within what an image addresses.
    const uint32_t hz = frequency();
    if (hz == 0)
        return 0;
    const double elapsed = static_cast<double>(static_cast<int64_t>(cycleCount - startCycle));
    const double index = elapsed / hz * sampleRate;
    if (!(index > 0))
        return 0;
    if (index >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(index);
}

void Tape::writeBit(int bit)
{
    if (!running || !tapeImage)
        return;
    const int32_t index = sampleIndex();
    // Only the first change within one sample reaches the recording.
    if (index == headPosition)
        return;
    headPosition = index;
    tapeImage->write(index, bit);
    if (!recordingLost())
        if (Result held = tapeImage->recordingResult(); !held)
            recordingFailed(held.reason());
}

int Tape::readBit()
{
    if (running)
        noteAccess();
    const int32_t index = running ? sampleIndex() : headPosition;
    if (!tapeImage)
        return 0;
    return tapeImage->read(index) > comparatorLevel ? 1 : 0;
}

TapeActivity Tape::activity() const
{
    if (!running || !tapeImage)
        return TapeActivity::stopped;
    return forRecording ? TapeActivity::recording : TapeActivity::playing;
}

bool Tape::accessedLately() const
{
    return accessSeen && cycleCount - lastAccessCycle < frequency() / 10;
}

bool Tape::isLoading() const
{
    return activity() == TapeActivity::playing && accessedLately();
}

std::string tapeTime(int32_t seconds)
{
    char text[24];
    std::snprintf(
        text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    return text;
}

TapeCounter Tape::counter() const
{
    return { (running ? sampleIndex() : headPosition) / static_cast<int32_t>(sampleRate), false };
}

} // namespace tumo
