// The host's PC speaker: the square-wave renderer and the pump's queueing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/host.h"
#include "platform/host_speaker.h"
#include "platform/platform_headless.h"

// Checks the square-wave renderer on its own, tick by tick, and then the pump that queues its
// output. The state passed to each host_speaker_render call carries the wave's phase and the
// fraction of a sample left over, so calls in a row must share one state. The second argument is
// the number of bytes already queued, which decides whether anything is rendered.
TEST(HostSpeaker, DivisorOf1193SoundsAtAboutOneKilohertz) {
    HostSpeakerState st;
    st.divisor = 1193;
    st.on = true;
    std::vector<int16_t> all;
    int16_t buf[HOST_SPEAKER_MAX_SAMPLES];
    for (int t = 0; t < 100; ++t) {   // ~1 s
        const int n = host_speaker_render(&st, 0, buf);
        all.insert(all.end(), buf, buf + n);
    }
    int crossings = 0;
    for (size_t i = 1; i < all.size(); ++i) {
        ASSERT_TRUE(all[i] == 5000 || all[i] == -5000);
        if ((all[i] > 0) != (all[i - 1] > 0)) ++crossings;
    }
    const double seconds = double(all.size()) / 44100.0;
    // A cycle crosses zero twice, hence the halving. The target is 1193182 / 1193, about 1000.15
    // Hz.
    const double hz = crossings / 2.0 / seconds;
    EXPECT_NEAR(hz, 1193182.0 / 1193.0, 2.0);
}

TEST(HostSpeaker, PhaseCarriesAcrossTicksAndSilenceIsZero) {
    // Rendering in ticks gives the same wave as one continuous run.
    HostSpeakerState st;
    st.divisor = 2711;   // about 440 Hz
    st.on = true;
    std::vector<int16_t> ticks;
    int16_t buf[HOST_SPEAKER_MAX_SAMPLES];
    for (int t = 0; t < 10; ++t) {
        const int n = host_speaker_render(&st, 0, buf);
        ticks.insert(ticks.end(), buf, buf + n);
    }
    double phase = 0;
    const double step = 1193182.0 / 2711.0 / 44100.0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        // The sample is compared before the phase moves on, so the wave starts with the high half.
        // A phase restarted at a tick would differ soon after the first 441 samples.
        ASSERT_EQ(ticks[i], phase < 0.5 ? 5000 : -5000) << i;
        phase += step;
        phase -= std::floor(phase);
    }
    st.on = false;
    const int n = host_speaker_render(&st, 0, buf);
    for (int i = 0; i < n; ++i) EXPECT_EQ(buf[i], 0);
}

TEST(HostSpeaker, LongRunSampleCountIsExact) {
    HostSpeakerState st;
    int16_t buf[HOST_SPEAKER_MAX_SAMPLES];
    uint64_t total = 0;
    const int ticks = 1000000;
    // A tick is about 440.82 samples long, so calls return 440 or 441. Dropping the fraction would
    // lose some 820000 samples over this run.
    for (int t = 0; t < ticks; ++t) total += uint64_t(host_speaker_render(&st, 0, buf));
    const double want = HOST_SAMPLES_PER_TICK * ticks;
    EXPECT_NEAR(double(total), std::floor(want), 1.0);
}

TEST(HostSpeaker, NothingIsProducedAboveAQuarterSecondQueued) {
    HostSpeakerState st;
    st.on = true;
    st.divisor = 1193;
    int16_t buf[HOST_SPEAKER_MAX_SAMPLES];
    // 22050 bytes are 11025 samples of 2 bytes, a quarter of a second at 44100 Hz. That amount
    // still allows a tick, one byte more does not.
    EXPECT_GT(host_speaker_render(&st, 22050, buf), 0);
    EXPECT_EQ(host_speaker_render(&st, 22051, buf), 0);
    // The carry still advanced: two ticks' worth do not pile up.
    EXPECT_LE(host_speaker_render(&st, 0, buf), 441);
}

TEST(HostSpeaker, ThePumpStopsQueueingAboveAQuarterSecond) {
    headless_reset();
    plat_select(plat_headless());
    headless_set_sleep_advances(false);
    // Nothing plays the queue, so it fills up. The loop offers 2 s of sound, far more than the
    // limit.
    headless_set_audio_autodrain(false);
    ASSERT_TRUE(host_init("g", 1));
    host_speaker(1193, true);
    for (int i = 0; i < 200; ++i) {
        headless_advance_ns(10000000);
        host_pump();
    }
    const size_t bytes = headless_audio(1).size() * 2;
    EXPECT_GT(bytes, 22050u);
    // The limit is checked before a tick is rendered, so the queue may pass it by one tick: 22050
    // + 882 = 22932 bytes.
    EXPECT_LE(bytes, 22050u + 441u * 2u);
    host_shutdown();
}
