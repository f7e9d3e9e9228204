// The SDL 2 sound drivers. Only the audio subsystem is initialised; SDL counts
// the references, so each driver takes one and gives it back.
#include "sound/sdl/SoundDriverSdl.h"

#include "core/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tumo {

namespace {

// Frames the device asks for at a time: about 12 ms at 44,100 Hz, well below
// the fragment, so the device's own buffer adds little to the latency.
constexpr Uint16 deviceFrames = 512;

SDL_AudioSpec monoSpec(uint32_t rate, SDL_AudioCallback callback, void* user)
{
    SDL_AudioSpec spec {};
    spec.freq = static_cast<int>(rate);
    spec.format = AUDIO_S16SYS;
    spec.channels = 1;
    spec.samples = deviceFrames;
    spec.callback = callback;
    spec.userdata = user;
    return spec;
}

// SDL converts to whatever the hardware plays, so the format asked for is the
// format the driver writes.
SDL_AudioDeviceID openDevice(uint32_t rate, SDL_AudioCallback callback, void* user)
{
    SDL_AudioSpec wanted = monoSpec(rate, callback, user);
    return SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
}

// "call failed: SDL's reason", logged too.
Result failure(const char* call)
{
    const std::string message = std::string(call) + " failed: " + SDL_GetError();
    Log::write("%s", message.c_str());
    return Result::failure(message);
}

// Takes a reference on SDL's audio subsystem. SDL is to leave SIGINT and
// SIGTERM alone: they belong to the program, which runs no SDL event loop.
bool initAudio()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void ringCallback(void* user, Uint8* stream, int length)
{
    auto* driver = static_cast<SoundDriverSdlRing*>(user);
    driver->play({ reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 2 });
}

} // namespace

SoundDriverSdlQueue::SoundDriverSdlQueue(uint32_t rate, int fragmentMs)
{
    setFragmentDuration(fragmentMs);
    setRingGeometry(rate);
    ring = std::make_unique<int16_t[]>(ringSize / 2);
}

Result SoundDriverSdlQueue::start()
{
    Log::write("SDL audio queue driver init.");
    return open(hostRate);
}

SoundDriverSdlQueue::~SoundDriverSdlQueue()
{
    close();
    if (subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundDriverSdlQueue::close()
{
    if (device != 0)
        SDL_CloseAudioDevice(device);
    device = 0;
    active = false;
}

void SoundDriverSdlQueue::setSampleRate(uint32_t rate)
{
    static_cast<void>(open(rate)); // an inactive driver plays nothing; the log says why
}

Result SoundDriverSdlQueue::open(uint32_t rate)
{
    setRingGeometry(rate);
    close();
    ring = std::make_unique<int16_t[]>(ringSize / 2);
    if (!subsystem)
        subsystem = initAudio();
    if (!subsystem)
        return failure("SDL_InitSubSystem");
    device = openDevice(rate, nullptr, nullptr);
    if (device == 0)
        return failure("SDL_OpenAudioDevice");
    nextWrite = 0;
    active = true;
    SDL_PauseAudioDevice(device, 0);
    return {};
}

uint32_t SoundDriverSdlQueue::queuedBytes() const
{
    return active ? SDL_GetQueuedAudioSize(device) : 0;
}

void SoundDriverSdlQueue::write(std::span<const int32_t> samples)
{
    if (!active)
        return;
    const uint32_t bytes = 2 * samplesPerFragment;
    // The device never holds more than one ring: while it still holds sound
    // from the ring's slot at the write offset, the fragment is dropped.
    if (SDL_GetQueuedAudioSize(device) + bytes > ringSize)
        return;
    int16_t* target = ring.get() + nextWrite / 2;
    resampler.resample(
        static_cast<uint32_t>(samples.size()), samplesPerFragment, samples, { target, samplesPerFragment });
    if (SDL_QueueAudio(device, target, bytes) == 0)
        advanceWriteOffset();
}

// Everything written since the last reset went through the ring in order, so
// the device has reached the write offset less what SDL still holds.
int32_t SoundDriverSdlQueue::position()
{
    if (!active)
        return -1;
    const uint32_t queued = SDL_GetQueuedAudioSize(device) % ringSize;
    return static_cast<int32_t>((ringSize + nextWrite - queued) % ringSize);
}

void SoundDriverSdlQueue::reset()
{
    nextWrite = 0;
    if (active)
        SDL_ClearQueuedAudio(device);
}

void SoundDriverSdlQueue::pause()
{
    if (active)
        SDL_PauseAudioDevice(device, 1);
}

void SoundDriverSdlQueue::resume()
{
    if (active)
        SDL_PauseAudioDevice(device, 0);
    reset();
}

SoundDriverSdlRing::SoundDriverSdlRing(SoundDriverSdlHost* application, uint32_t rate, int fragmentMs)
    : host(application)
{
    setFragmentDuration(fragmentMs);
    setRingGeometry(rate);
    ring = std::make_unique<int16_t[]>(ringSize / 2);
    globalFocus = playInBackground.value() != 0 || (host && host->alwaysOnTop());
    updateFocus();
}

Result SoundDriverSdlRing::start()
{
    if (Result opened = open(); !opened)
        return opened;
    active = true;
    Log::write("SDL audio ring driver init success.");
    resume();
    return {};
}

SoundDriverSdlRing::~SoundDriverSdlRing()
{
    if (device != 0)
        SDL_CloseAudioDevice(device);
    if (subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Result SoundDriverSdlRing::open()
{
    subsystem = initAudio();
    if (!subsystem)
        return failure("SDL_InitSubSystem");
    device = openDevice(hostRate, ringCallback, this);
    if (device == 0)
        return failure("SDL_OpenAudioDevice");
    return {};
}

void SoundDriverSdlRing::updateFocus()
{
    silent.store(!globalFocus && host && host->inBackground(), std::memory_order_relaxed);
}

void SoundDriverSdlRing::setGlobalFocus(bool on)
{
    globalFocus = on;
    updateFocus();
}

void SoundDriverSdlRing::play(std::span<int16_t> out)
{
    const uint32_t length = ringSize / 2;
    uint32_t index = readOffset / 2;
    const bool quiet = muted();
    size_t done = 0;
    while (done < out.size()) {
        const size_t chunk = std::min<size_t>(out.size() - done, length - index);
        if (quiet)
            std::fill_n(out.data() + done, chunk, int16_t(0));
        else
            std::memcpy(out.data() + done, ring.get() + index, chunk * sizeof(int16_t));
        done += chunk;
        index = static_cast<uint32_t>((index + chunk) % length);
    }
    readOffset = index * 2;
}

void SoundDriverSdlRing::pause()
{
    if (device != 0)
        SDL_PauseAudioDevice(device, 1);
}

void SoundDriverSdlRing::resume()
{
    if (device == 0)
        return;
    updateFocus();
    SDL_LockAudioDevice(device);
    readOffset = 0;
    SDL_UnlockAudioDevice(device);
    SDL_PauseAudioDevice(device, 0);
}

// The fragment goes in under the device lock: the callback may be reading the
// ring at that moment, if the latency control has let the writer fall behind.
void SoundDriverSdlRing::write(std::span<const int32_t> samples)
{
    if (!active)
        return;
    updateFocus();
    SDL_LockAudioDevice(device);
    resampler.resample(static_cast<uint32_t>(samples.size()), samplesPerFragment, samples,
        { ring.get() + nextWrite / 2, samplesPerFragment });
    SDL_UnlockAudioDevice(device);
    SDL_PauseAudioDevice(device, 0);
    advanceWriteOffset();
}

int32_t SoundDriverSdlRing::position()
{
    if (!active)
        return -1;
    SDL_LockAudioDevice(device);
    const uint32_t offset = readOffset;
    SDL_UnlockAudioDevice(device);
    return static_cast<int32_t>(offset);
}

} // namespace tumo
