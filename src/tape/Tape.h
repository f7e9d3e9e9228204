// The cassette recorder at signal level. While the motor runs, the machine's
// cycle count is turned into an index into the recorded signal (one sample per
// 1/44,100 s from the moment the motor started): the machine's tape input reads
// the sample there against a comparator level, and a change of the machine's
// tape output is recorded there. Decoding the pulses is left to the machine's ROM.
#pragma once

#include "core/Clock.h"
#include "core/Result.h"
#include "core/Singleton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tumo {

class TapeImage;

// What the recorder is doing, for its lamp.
enum class TapeActivity { stopped, playing, recording };

// Where a tape stands: seconds into a signal, or bytes into a file of bytes.
struct TapeCounter {
    int32_t value = 0;
    bool bytes = false;
};

// The controls of the recorder a user works: the motor, rewinding, the
// comparator level. A machine that keeps its inputs is told of each.
enum class TapeControl : uint8_t { motor, rewind, level };

// What moves as the tape plays, for a machine state: the motor, the head, the
// level and the machine's last use of the tape.
struct TapeMotion {
    bool running = false;
    uint8_t level = 128;
    uint64_t startCycle = 0;
    int32_t headPosition = 0;
    bool accessSeen = false;
    uint64_t lastAccessCycle = 0;
    std::string recordingFailure; // what the recording lost, which a byte recorded is told
};

// Seconds as the counter shows them, "mm:ss".
std::string tapeTime(int32_t seconds);

// The one tape device of the process. The machine builds a new one for every
// tape it attaches or creates.
class Tape : public Singleton<Tape>, public virtual Clock {
public:
    Tape();
    ~Tape() override;

    // Takes the image over (closing any earlier one) and reports whether it opened.
    [[nodiscard]] virtual bool attach(std::unique_ptr<TapeImage> image);
    [[nodiscard]] virtual bool attachForRecording(std::unique_ptr<TapeImage> image);
    // Closes the image, which writes a changed recording to its file, and drops it.
    virtual void detach();
    virtual void setMotor(bool on);
    virtual void play() { setMotor(true); }
    virtual void record() { setMotor(true); }
    virtual void stop() { setMotor(false); }
    virtual void rewind();
    // The machine's tape output changed to bit.
    virtual void writeBit(int bit);
    // The machine's tape input: 0 or 1.
    virtual int readBit();
    virtual int32_t position() const { return headPosition; }
    virtual void setPosition(int32_t position) { headPosition = position; }

    bool isRunning() const { return running; }
    // Stopped, playing or recording: an image attached for recording records.
    virtual TapeActivity activity() const;
    // Whether the machine is loading from the tape: the motor runs on a signal
    // it plays, and the machine has read the input within the last tenth of a
    // second of machine time. Fast loading runs while this holds.
    virtual bool isLoading() const;
    // Whether there is a tape to count on: an image, or a file.
    virtual bool hasMedium() const { return tapeImage != nullptr; }
    // The counter: the head's place in the signal in seconds.
    virtual TapeCounter counter() const;
    // The file the tape plays or records: the image's, or the last one's
    // once it is detached (a failure of its recording may be told later);
    // empty for none.
    virtual std::string fileName() const;
    // Writes the recording made so far to its file (a signal image writes
    // when it closes, which empties it) and answers recordingResult().
    virtual Result finishRecording();
    // How the last recording fared so far, without writing anything: a
    // failure, with the first reason, once any of it was lost (a byte the
    // tape did not take, a signal past the longest an image holds, a file
    // that could not be written), until the next recording begins.
    Result recordingResult() const;
    // A recording's failure once: whoever asks first gets it, and success
    // comes after until a recording fails again. The places that tell the
    // user take it from here, so a failure is said once however many look.
    Result takeRecordingFailure();
    TapeImage* image() const { return tapeImage.get(); }
    // A sample reads as 1 when it is above this level.
    uint8_t level() const { return comparatorLevel; }
    void setLevel(uint8_t level);
    bool attachedForRecording() const { return forRecording; }

    TapeMotion motion() const;
    void setMotion(const TapeMotion& motion);
    // A number no other device of the process had: a state names the device
    // it was taken with, and a device put back in its place takes its number.
    uint64_t serial() const { return number; }
    void setSerial(uint64_t serial) { number = serial; }
    // Told of every control worked, before it takes effect.
    std::function<void(TapeControl, int)> onControl;

    static constexpr uint32_t sampleRate = 44100;

protected:
    // The sample under the head while the motor runs.
    int32_t sampleIndex() const;
    // The machine used the tape now; and whether it did lately.
    void noteAccess() { lastAccessCycle = cycleCount, accessSeen = true; }
    bool accessedLately() const;
    void told(TapeControl control, int value) const
    {
        if (onControl)
            onControl(control, value);
    }
    // The recording lost something, for reason; the first reason stays.
    void recordingFailed(std::string reason);
    // A new recording, with nothing lost yet.
    void recordingBegins();
    bool recordingLost() const { return !recordingFailure.empty(); }

private:
    static inline uint64_t nextSerial = 0;
    uint64_t number = ++nextSerial;
    bool running = false;
    std::unique_ptr<TapeImage> tapeImage;
    std::string imageName; // the path of the image attached last
    uint8_t comparatorLevel = 128;
    uint64_t startCycle = 0;
    int32_t headPosition = 0; // index of the last recorded change; the read index while stopped
    bool forRecording = false;
    bool accessSeen = false;
    uint64_t lastAccessCycle = 0;
    std::string recordingFailure; // why the recording lost something; empty while nothing was lost
    std::string untoldFailure; // the first failure takeRecordingFailure has not given yet
};

} // namespace tumo
