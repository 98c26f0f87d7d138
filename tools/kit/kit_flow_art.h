// The flow's pictures, all of our own drawing: the publisher scene of our
// invented studio, the title car driving off, the bouncing logo, each car's
// showroom with its drive-away frames, the name-entry and small-car pictures.
#pragma once

#include <string>
#include <vector>

#include "kit/kit_art.h"

// The publisher scene: three backgrounds and the emblem that slides in.
std::vector<KitArt> kit_art_publisher_backs();
KitArt kit_art_publisher_emblem();

// The title car scene: the background, the car's 33 frames (14 slices of the
// car appearing, then its lights), 5 wheel pictures and 5 dust clouds.
KitArt kit_art_title_back();
KitArt kit_art_title_car_frame(int k);
KitArt kit_art_title_wheels(int phase);
KitArt kit_art_title_dust(int phase);
constexpr int KIT_TITLE_CAR_FRAMES = 33;
constexpr int KIT_TITLE_PHASES = 5;

// The logo scene: the logo and the two pictures added when it has settled.
KitArt kit_art_logo();
KitArt kit_art_logo_badge();
KitArt kit_art_logo_flag();

// The showroom of car i (0..2) and its drive-away.
KitArt kit_art_showroom_back();
KitArt kit_art_showroom_panel(int car, const std::string& name, int top_gear, int red_line);
KitArt kit_art_showroom_car(int car);
KitArt kit_art_showroom_frame(int car, int k);
KitArt kit_art_showroom_wheels(int car, int phase);
KitArt kit_art_showroom_exhaust(int phase);
// The car's postcard on the results screen, beside the stage's.
KitArt kit_art_results_car(int car, const std::string& name);
constexpr int KIT_SHOWROOM_FRAMES = 20;
constexpr int KIT_SHOWROOM_PHASES = 3;

// The name-entry picture and the small picture of the high-score table.
KitArt kit_art_name_car(int car);
KitArt kit_art_small_car(int car);
