// The EGA road scene: the projection of the main road and the mirror, the road
// and scenery drawing into the road buffer, and the cockpit instruments.
#pragma once

// Projection, once per frame after the snapshot, main view first.
void project_road_main();
void project_road_mirror();

// Targets.
void select_screen();
// Selects the road buffer with its clip at bytes 0-40, rows 19-111.
void select_road_buffer();
// Copies the road buffer to the screen (the screen stays current, clip bottom 111).
void present_road_buffer();

// The road buffer's drawing, in the stage loop's order.
void fill_scenery_above_road();
void draw_road_main();
void draw_mirror_background();
void draw_road_mirror();
void draw_buffer_overlays();

// The cockpit: the radar detector, the wheel and its marker, the instruments.
void draw_dashboard_dynamic();
void draw_gear_box();

// The ending of the last stage, and the wait for fire, a key or Esc (returns at
// once in demo mode).
void dealership_ending();
void wait_fire_button();
