// The flow's hooks into the Amiga side. The Amiga side itself (disk, 68000
// program, screens and songs) is not part of this build yet: choosing any Amiga
// feature ends the program at start with a message saying so, and every other
// hook runs the DOS screen or the PC-speaker tune.
#include "amiga/flow_amiga.h"

#include "amiga/amiga_opts.h"
#include "platform/mem.h"
#include "platform/res.h"
#include "platform/timer.h"
#include "port/flow.h"

void flow_amiga_start() {
    if (!amiga_any()) return;
    fatal("%s",
          "The Amiga features are not built into this version of the game yet.\n"
          "Start it without --amiga (or switch the Amiga features off in the launcher).");
}

int flow_amiga_intro() { return run_intro(); }

int flow_amiga_car_select() { return car_select(); }

int flow_amiga_play_again() { return play_again_menu(); }

void flow_song_play(uint16_t tune_dg_off) { snd_play_oneshot(dg_rfar(tune_dg_off)); }

void flow_song_stop() { snd_stop_oneshot(); }

void flow_ending_song(int) {}
