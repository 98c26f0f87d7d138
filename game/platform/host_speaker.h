// The host's PC speaker: the sequencer sets the divisor and the gate, and the
// pump renders one timer tick of square wave per tick into the mono stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host.h"

constexpr int HOST_AUDIO_RATE = 44100;
constexpr size_t HOST_AUDIO_MAX_QUEUED_BYTES = 22050;   // a quarter second
constexpr int HOST_SPEAKER_MAX_SAMPLES = 1024;
constexpr int HOST_SPEAKER_AMPLITUDE = 5000;
// Samples per timer tick (not a whole number; the renderer carries the rest).
constexpr double HOST_SAMPLES_PER_TICK =
    double(HOST_AUDIO_RATE) * double(HOST_TICK_PERIODS) / double(HOST_PIT_HZ);

// PC speaker (the sequencer sets it; the pump renders one tick of audio per tick).
void host_speaker(uint16_t divisor, bool on);
bool host_audio_open();

// The speaker's square-wave renderer as a pure function: the state it carries
// across ticks, and one tick of samples.
struct HostSpeakerState {
    uint16_t divisor = 0;
    bool on = false;
    double phase = 0.0;      // 0 <= phase < 1, kept across ticks and notes
    double carry = 0.0;      // fractional samples carried to the next tick
};
// Renders one tick: advances the carry; returns the number of samples written to
// out (room for HOST_SPEAKER_MAX_SAMPLES), 0 when more than 22050 bytes are queued.
int host_speaker_render(HostSpeakerState* st, size_t queued_bytes, int16_t* out);

// The host's calls: start (silent; the stream opens when the audio subsystem
// is up), one tick of audio, and stop.
void host_speaker_start(bool audio_subsystem);
void host_speaker_tick();
void host_speaker_stop();
