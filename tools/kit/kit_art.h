// The kit's pictures of the road scene, all of our own drawing: roadside posts,
// signs and poles, road decals, trees, bushes and buildings, the traffic and
// the police car, the ending, game-over and pulled-over pictures
// (kit_art_road.cpp), and each car's cockpit (kit_art_cockpit.cpp).
//
// Road-view pictures are drawn into the road buffer, which has planes 0-2 only:
// they show palette entries 8-15, so they are drawn in those colours.
#pragma once

#include <string>
#include <vector>

#include "kit/kit_shape.h"

// The game palette's colours as the kit uses them.
enum KitColour : int {
    KC_BLACK = 0, KC_BLUE = 1, KC_GREEN = 2, KC_CYAN = 3, KC_RED = 4, KC_MAGENTA = 5, KC_BROWN = 6,
    KC_LGREY = 7, KC_DGREY = 8, KC_LCYAN = 9, KC_GRASS = 10, KC_LGREEN = 11, KC_LBLUE = 12,
    KC_LRED = 13, KC_YELLOW = 14, KC_WHITE = 15,
};

// A picture with where it goes.
struct KitArt {
    KitPicture pic;
    KitShapePlace place;
};

// ---- Drawing helpers (kit_art_road.cpp) ---------------------------------------
void kit_art_ellipse(KitPicture& p, double cx, double cy, double rx, double ry, int c);
void kit_art_polygon(KitPicture& p, const std::vector<std::pair<double, double>>& pts, int c);
void kit_art_thick_line(KitPicture& p, double x0, double y0, double x1, double y1, double w, int c);
// Outlines every opaque pixel that touches a transparent one (or the border) in c.
void kit_art_outline(KitPicture& p, int c);
// Blocky lettering of our own (capitals, digits and a few signs) at scale s.
void kit_art_text(KitPicture& p, int x, int y, const std::string& text, int s, int c);
int kit_art_text_width(const std::string& text, int s);
// Copies src onto dst at (x, y), transparent pixels skipped.
void kit_art_paste(KitPicture& dst, const KitPicture& src, int x, int y);

// ---- Road view (kit_art_road.cpp) ----------------------------------------------
// Detail level f = 0-3 for posts, poles, signs, decals and roadside objects;
// level index l = 0-4 (level offset 8 l) for cars and the police.
KitArt kit_art_post(int f);
KitArt kit_art_pole(int f);
KitArt kit_art_sign(int sign, int f);            // signs 0-6: right turn, left turn, twisty, 25, 50, 60, gas
KitArt kit_art_decal(int decal, int f);          // XOR values
KitArt kit_art_vanish(bool mirror);
KitArt kit_art_roadside(int variant, int f);     // 0 tree, 1 bush, 2 house, 3 pine
KitArt kit_art_car(int model, bool rear, int l); // models 0-4; front view (oncoming) or rear view
KitArt kit_art_police(bool rear, int l);
KitArt kit_art_police_bar(int l);
KitArt kit_art_police_extra();
KitArt kit_art_game_over();
KitArt kit_art_ending(int n);                    // 1: the dealership, 2: the congratulations
KitArt kit_art_pulled_over();

// ---- Cockpit (kit_art_cockpit.cpp) ----------------------------------------------
struct KitCockpitArt {
    KitArt dash;                 // the dashboard, drawn at stage start
    KitArt roof;                 // roof and windscreen frame, drawn at stage start
    KitArt window_mask;          // AND mask of the windscreen frame (a picture: opaque = frame)
    KitArt marker;               // wheel marker (mask from its opaque pixels)
    KitArt gearbox_cover, gearbox_back, stick;
    KitArt needle_caps[3];       // needle dashboard: by wheel state
    KitArt instruments;          // instrument background
    KitArt radar_idle, radar_near[5], radar_dark;
    KitArt wheel_xor[2];         // XOR pictures for wheel states 0 and 2
    int wheel_lost = 0;          // pixels where the turned wheel differs outside their rectangle
    KitArt digits[10], speed_bar, engine_bars[4];
};
KitCockpitArt kit_art_cockpit(int car);
