// The host's PC speaker: a square wave at the timer clock over the divisor,
// rendered one timer tick at a time into a mono stream of 44100 Hz.
#include "platform/host_speaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr int SPEAKER_CHANNELS = 1;
constexpr size_t AUDIO_CUSHION_BYTES = 4410;     // 50 ms of silence before the first tick

bool g_audio = false;
HostSpeakerState g_speaker;

}  // namespace

void host_speaker_start(bool audio_subsystem) {
    if (audio_subsystem) {
        if (plat().audio_open(SPEAKER_CHANNELS)) {
            g_audio = true;
            // These are 2205 zero samples of 16 bits, which play while the first tick is still to
            // come.
            std::vector<uint8_t> silence(AUDIO_CUSHION_BYTES, 0);
            plat().audio_put(SPEAKER_CHANNELS, silence.data(), silence.size());
        } else {
            std::fprintf(stderr, "audio unavailable: %s\n", plat().error());
        }
    }
    g_speaker = HostSpeakerState{};
}

void host_speaker_tick() {
    if (!g_audio) return;
    int16_t samples[HOST_SPEAKER_MAX_SAMPLES];
    const int n = host_speaker_render(&g_speaker, plat().audio_queued(SPEAKER_CHANNELS), samples);
    if (n > 0) plat().audio_put(SPEAKER_CHANNELS, samples, size_t(n) * sizeof(int16_t));
}

void host_speaker_stop() {
    if (g_audio) plat().audio_close(SPEAKER_CHANNELS);
    g_audio = false;
}

bool host_audio_open() { return g_audio; }

// Only stores the note for the next rendered tick; phase stays, so the wave continues across a
// change of note.
void host_speaker(uint16_t divisor, bool on) {
    g_speaker.divisor = divisor;
    g_speaker.on = on;
}

int host_speaker_render(HostSpeakerState* st, size_t queued_bytes, int16_t* out) {
    st->carry += HOST_SAMPLES_PER_TICK;
    const double whole = std::floor(st->carry);
    // A carry of 100.6 gives 100 samples now and leaves 0.6, so fractions add up over later ticks.
    st->carry -= whole;
    // The carry has already advanced, so a skipped tick's whole samples are dropped, not made up
    // later.
    if (queued_bytes > HOST_AUDIO_MAX_QUEUED_BYTES) return 0;
    const int n = std::min(int(whole), HOST_SPEAKER_MAX_SAMPLES);
    // Silence is written as samples too, which keeps the queue fed between notes.
    if (!st->on) {
        std::fill(out, out + n, int16_t(0));
        return n;
    }
    // Divisor 0 counts as 65536, as in the timer chip, and avoids a division by zero.
    const double divisor = st->divisor ? double(st->divisor) : 65536.0;
    const double step = double(HOST_PIT_HZ) / divisor / double(HOST_AUDIO_RATE);
    double phase = st->phase;
    for (int i = 0; i < n; ++i) {
        out[i] = int16_t(phase < 0.5 ? HOST_SPEAKER_AMPLITUDE : -HOST_SPEAKER_AMPLITUDE);
        phase += step;
        // Keeps phase below 1 even when a small divisor makes step exceed 1.
        phase -= std::floor(phase);
    }
    st->phase = phase;
    return n;
}
