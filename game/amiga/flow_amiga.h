// The bridge between the DOS game flow and the Amiga side: the screens the
// Amiga features replace, and songs in place of the speaker tunes. Without an
// Amiga feature every hook runs the DOS screen or tune.
#pragma once

#include <cstdint>

// Opens the Amiga side when any Amiga feature is chosen (once, before the first screen).
void flow_amiga_start();
// The intro, the car selection and the play-again menu (results as the DOS screens').
int flow_amiga_intro();
int flow_amiga_car_select();
int flow_amiga_play_again();

// Plays the tune whose far pointer is stored at DGROUP:tune_dg_off.
void flow_song_play(uint16_t tune_dg_off);
void flow_song_stop();
// At the end of a run: the success song (1) or silence (0).
void flow_ending_song(int success);
