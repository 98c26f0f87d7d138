// The flow's hooks into the Amiga side: songs in place of the speaker tunes.
#pragma once

#include <cstdint>

// Plays the tune whose far pointer is stored at DGROUP:tune_dg_off.
void flow_song_play(uint16_t tune_dg_off);
void flow_song_stop();
// At the end of a run: the success song (1) or silence (0).
void flow_ending_song(int success);
