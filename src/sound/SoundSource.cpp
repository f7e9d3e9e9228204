// The lazy catch-up of the sound line and the latency control.
#include "sound/SoundSource.h"

#include <algorithm>

namespace tumo {

SoundSource::SoundSource(SoundDriver* driver, uint32_t clockRate)
    : lastFlush(cycleCount)
    , rate(clockRate)
    , lowPassFilter(hostRate, clockRate / 8, filterTaps)
{
    setDriver(driver);
}

SoundSource::~SoundSource() = default;

void SoundSource::setClockRate(uint32_t clock)
{
    rate = clock;
    filled = 0;
    lastFlush = cycleCount;
    allocateFragment();
}

void SoundSource::setDriver(SoundDriver* driver)
{
    if (!driver) {
        // The new silent driver registers itself before the old one goes, so
        // the old one leaves the singleton pointer alone.
        auto silent = std::make_unique<SoundDriverNull>();
        driver = silent.get();
        ownDriver = std::move(silent);
    } else if (driver != ownDriver.get()) {
        ownDriver.reset();
    }
    output = driver;
    allocateFragment();
    lastFlush = cycleCount;
}

void SoundSource::allocateFragment()
{
    const int count = output->fragmentCount();
    fragment.reset();
    fragmentSize = 0;
    filled = 0;
    if (count <= 0)
        return;
    // A clock slower than 8 Hz per fragment would give empty fragments; keep none.
    const uint32_t length = frequency() / static_cast<uint32_t>(count) / 8;
    if (length == 0)
        return;
    fragmentSize = length;
    fragment = std::make_unique<int32_t[]>(2 * size_t(length));
}

// The stream advances by whole samples of 8 cycles; the cycles left over below
// a multiple of 8 stay due for the next call, so the stream keeps step with the
// machine clock however finely the line is toggled. Only the low 32 bits of
// the cycle counts take part: a call is never more than 2^31 cycles late.
void SoundSource::flush()
{
    const auto elapsed
        = static_cast<int32_t>(static_cast<uint32_t>(cycleCount) - static_cast<uint32_t>(lastFlush));
    const int32_t due = elapsed / 8;
    if (due <= 0 || !fragment)
        return;
    const auto n = static_cast<uint32_t>(due);
    int32_t* samples = fragment.get();
    if (filled + n < fragmentSize) {
        render({ samples + filled, n });
        filled += n;
    } else {
        render({ samples + filled, fragmentSize - filled });
        completeFragment();
        // At most one fragment completes per call; a longer gap skips the samples in between.
        const uint32_t rest = (filled + n) % fragmentSize;
        if (rest > 0)
            render({ samples, rest });
        filled = rest;
    }
    lastFlush += uint64_t(n) * 8;
}

// The distance of the writer ahead of the device, in whole fragments at the
// host rate, is averaged over the last five fragments. Each correction shifts
// the whole history by one fragment, so that it is not repeated on the next
// four measurements; the effect is to hold the writer one to two fragments
// (20 to 40 ms) ahead.
void SoundSource::completeFragment()
{
    const std::span<int32_t> completed { fragment.get(), fragmentSize };
    const int32_t position = output->position();
    if (position == -1) {
        send(completed);
        return;
    }

    const auto ring = static_cast<int64_t>(output->ringBytes());
    int64_t ahead = (ring + output->writeOffset() - position) % ring;
    if (ahead >= ring / 2)
        ahead -= ring; // the writer is behind the device
    const int64_t fragmentBytes = 2 * (int64_t(hostRate) / output->fragmentCount());
    distances[historySlot] = static_cast<int32_t>(ahead / fragmentBytes);
    historySlot = (historySlot + 1) % int(distances.size());

    int32_t sum = 0;
    for (int32_t distance : distances)
        sum += distance;
    const int32_t average = sum / int32_t(distances.size());

    if (average > 2) {
        for (int32_t& distance : distances)
            --distance;
        return; // dropped: neither filtered nor sent
    }
    send(completed);
    if (average < 1) {
        for (int32_t& distance : distances)
            ++distance;
        const std::span<int32_t> extra { fragment.get() + fragmentSize, fragmentSize };
        render(extra);
        send(extra);
    }
}

void SoundSource::send(std::span<int32_t> samples)
{
    lowPassFilter.filter(samples);
    output->write(samples);
}

Beeper::Beeper()
    : SoundSource(nullptr, clockFrequency)
{
}

uint32_t Beeper::render(std::span<int32_t> samples)
{
    std::fill(samples.begin(), samples.end(), level);
    return static_cast<uint32_t>(samples.size());
}

void Beeper::write(int, int value)
{
    flush();
    level = value * highLevel;
}

} // namespace tumo
