// The road view: the background above the road, the road rows, dashes and
// decals, the roadside posts, signs, traffic, police and roadside objects drawn
// back to front through a display list, the rear-view mirror, the overlays and
// the copy of the road buffer to the screen; the dealership ending and the
// wait for the fire button.
//
// The road buffer holds planes 0-2; the screen under it is colour 8, so every
// pixel shows 8 + its value in planes 0-2.
#include <cstdint>

#include "platform/gfx.h"
#include "platform/gfx_internal.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/mem.h"
#include "platform/replay.h"
#include "port/scene.h"
#include "port/sim.h"

namespace {

using gfx_detail::D_CLIP_B;
using gfx_detail::D_CLIP_L;
using gfx_detail::D_CLIP_R;
using gfx_detail::D_CLIP_T;
using gfx_detail::D_ROWS;
using gfx_detail::D_SEG0;

constexpr int ROW_BYTES = 40;
constexpr int16_t MAIN_CLIP_TOP = 19;
constexpr int16_t MAIN_CLIP_BOTTOM = 111;
constexpr int MAIN_LAST_ROW = 110;
constexpr int16_t MIRROR_BYTE = 30;              // the mirror is bytes 30-39
constexpr int16_t MIRROR_ROW = 27;               // buffer row of mirror row 0
constexpr int16_t MIRROR_CLIP_BOTTOM = 44;          // exclusive: mirror rows 0-16 are buffer rows 27-43
constexpr int MIRROR_BESIDE_LAST_ROW = 44;       // the background leaves the mirror's bytes alone up to here
constexpr int MIRROR_LAST_ROW = 16;
constexpr int16_t MIRROR_LEFT_X = 240;
constexpr int16_t NEAR_CAR_Y = 118;              // cars in the nearest segment stand below the window
constexpr int16_t VANISH_Y_MAX = 117;
constexpr int DECAL_LAST_J = 30;
// A decal word whose low byte is 0-5 picks a picture; a larger one draws nothing at its phase.
constexpr uint8_t DECAL_NONE_ABOVE = 5;
constexpr uint16_t FINISH_TEXT_ROW = 80;
constexpr int FINAL_STAGE = 4;

constexpr int PLANE_EDGE = 0;                    // colour 9: edge stripe; all three: dash
constexpr int PLANE_RIGHT_GROUND = 1;            // colour 10
constexpr int PLANE_LEFT_GROUND = 2;             // colour 12, also the background

DrawList g_main_list;
DrawList g_mirror_list;

FarPtr road_buffer() { return far_make(GFX_CODE_SEG, dg_rw(DG_ROAD_BUF)); }
uint16_t buffer_plane(int p) { return mem_rw(GFX_CODE_SEG, uint16_t(dg_rw(DG_ROAD_BUF) + D_SEG0 + 2 * p)); }
uint16_t buffer_row(int y) {
    const uint16_t rows = mem_rw(GFX_CODE_SEG, uint16_t(dg_rw(DG_ROAD_BUF) + D_ROWS));
    return mem_rw(GFX_CODE_SEG, uint16_t(rows + 2 * y));
}
void set_byte(int plane, int row, int col, uint8_t v) {
    const uint16_t seg = buffer_plane(plane);
    if (seg) mem_wb(seg, uint16_t(buffer_row(row) + col), v);
}

// Sets the right and bottom of a descriptor's clip, keeping its left and top.
void set_clip_right_bottom(FarPtr handle, int16_t right, int16_t bottom) {
    const uint16_t d = far_off(handle);
    gfx_set_clip(handle, int16_t(mem_rw(GFX_CODE_SEG, uint16_t(d + D_CLIP_L))), right,
                 int16_t(mem_rw(GFX_CODE_SEG, uint16_t(d + D_CLIP_T))), bottom);
}
int16_t clip_right(FarPtr handle) { return int16_t(mem_rw(GFX_CODE_SEG, uint16_t(far_off(handle) + D_CLIP_R))); }

// Fills one plane from the cursor up to pixel x - 1 and leaves the cursor at x for the next span;
// the bit within the byte is kept in DG_FILL_BIT, not in the cursor. From byte 0, bit 0, an x of
// 13 fills byte 0 and the first five pixels of byte 1, and leaves byte 1 with bit 5 next. A target
// byte left of the cursor changes nothing. True means the row is full.
bool fill_span(SpanCursor& cur, int16_t x) {
    const int last = x - 1;
    const int last_byte = last > 319 ? 39 : last >> 3;
    const int last_bit = last > 319 ? 7 : last & 7;
    if (last_byte < cur.col) return false;
    const uint8_t left = dg_rb(uint16_t(DG_FILL_LEFT_MASKS + (dg_rw(DG_FILL_BIT) & 7)));
    const uint8_t right = dg_rb(uint16_t(DG_FILL_RIGHT_MASKS + last_bit));
    if (last_byte == cur.col) {
        // Start and end share a byte: OR keeps the pixels an earlier span of this plane set there,
        // AND drops those beyond the last one.
        mem_wb(cur.seg, cur.off, uint8_t((left | mem_rb(cur.seg, cur.off)) & right));
    } else {
        mem_wb(cur.seg, cur.off, uint8_t(left | mem_rb(cur.seg, cur.off)));
        ++cur.off;
        ++cur.col;
        for (; cur.col < last_byte; ++cur.col, ++cur.off) mem_wb(cur.seg, cur.off, 0xFF);
        mem_wb(cur.seg, cur.off, right);
    }
    // A span ending on bit 7 has used up its byte, so the cursor goes on to bit 0 of the next;
    // column 40 then reports a full row.
    if (last_bit == 7) {
        ++cur.off;
        ++cur.col;
        dg_ww(DG_FILL_BIT, 0);
    } else {
        dg_ww(DG_FILL_BIT, uint16_t(last_bit + 1));
    }
    return cur.col >= ROW_BYTES;
}

// The far pointer of a shape table entry, pushed segment then offset.
void push_far(DrawList& list, uint16_t table) {
    const FarPtr p = dg_rfar(table);
    list.push(far_seg(p));
    list.push(far_off(p));
}

// Pushes in the reverse of the order draw_list pops: the marker goes last so that it is read
// first. A record that does not fit whole is dropped, since a partial one would shift the words
// read after it.
void push_picture(DrawList& list, int16_t x, int16_t y, uint16_t pic_table) {
    if (list.count + 5 > DrawList::CAPACITY) return;
    list.push(uint16_t(y));
    list.push(uint16_t(x));
    push_far(list, pic_table);
    list.push(LIST_PICTURE_ONLY);
}

// Draws a display list: pops it, farthest first.
void draw_list(const DrawList& list, int16_t clip_left, int16_t clip_top, int16_t row_offset) {
    // Pops through a local index, so the list itself is unchanged. Running out of words reads as
    // LIST_END and ends the loop.
    int i = list.count;
    auto pop = [&]() { return i > 0 ? list.words[--i] : LIST_END; };
    const FarPtr buf = road_buffer();
    for (;;) {
        // The first word of a record tells its type and, for a framed picture, is also its clip
        // row, so a clip row must never equal LIST_END or LIST_PICTURE_ONLY.
        const uint16_t w = pop();
        if (w == LIST_END) break;
        if (w == LIST_PICTURE_ONLY) {
            const uint16_t off = pop();
            const uint16_t seg = pop();
            const int16_t x = int16_t(pop());
            const int16_t y = int16_t(pop());
            blit_or_clip_hot(far_make(seg, off), x, y);
            continue;
        }
        const int16_t clip_row = int16_t(w);
        const int16_t clip_byte = int16_t(pop());
        const uint16_t mask_off = pop();
        const uint16_t mask_seg = pop();
        const int16_t mx = int16_t(pop());
        const int16_t my = int16_t(pop());
        const uint16_t pic_off = pop();
        const uint16_t pic_seg = pop();
        const int16_t px = int16_t(pop());
        const int16_t py = int16_t(pop());
        // Clip rows are stored as rows of the view; row_offset turns them into buffer rows, so a
        // mirror crest of 10 becomes row 37.
        gfx_set_clip(buf, clip_left, clip_byte, clip_top, int16_t(clip_row + row_offset));
        // The mask is ANDed in first to clear the shape's place, then the picture is ORed into the
        // hole. Swapped, the mask would cut into the picture.
        blit_and_clip_hot(far_make(mask_seg, mask_off), mx, my);
        blit_or_clip_hot(far_make(pic_seg, pic_off), px, py);
    }
}

// The arrays of one view, read by segment index j or screen row.
struct View {
    // Addresses of the view's arrays, indexed by the PW_ constants. j is a byte offset, twice the
    // segment number, so segment 5 is j 10; the row and object arrays are read as bytes but use
    // the same stride of two.
    const uint16_t* proj;
    int16_t x(int word, int j) const { return dg_rs(uint16_t(proj[word] + j)); }
    int16_t row(int j) const { return dg_rb(uint16_t(proj[PW_ROW] + j)); }
    uint8_t object(int j) const { return dg_rb(uint16_t(proj[PW_OBJECT] + j)); }
    int16_t var(int word) const { return dg_rs(proj[word]); }
    int16_t row_x(int word, int r) const { return dg_rs(uint16_t(proj[word] + 2 * r)); }
};

// One road row of either view: the ground, edge stripes and lines.
void draw_row(const View& v, int r, int16_t buffer_row_index, int16_t first_col, bool mirror) {
    const int16_t le = v.row_x(PW_ROW_LEFT_EDGE, r);
    const int16_t ll = v.row_x(PW_ROW_LEFT_LINE, r);
    const int16_t rl = v.row_x(PW_ROW_RIGHT_LINE, r);
    const int16_t re = v.row_x(PW_ROW_RIGHT_EDGE, r);
    const uint16_t row_off = buffer_row(buffer_row_index);
    SpanCursor cur{buffer_plane(PLANE_LEFT_GROUND), uint16_t(row_off + first_col), first_col};
    dg_ww(DG_FILL_BIT, 0);
    auto fill = [&](int16_t x) { return mirror ? fill_span_to_mirror(cur, x) : fill_span_to(cur, x); };
    const int16_t min_left = v.var(PW_MIN_LEFT);
    // Where a farther part of the road has swung left of this row's edge, the ground between
    // PW_MIN_LEFT and that edge belongs to the right side. PW_LIMIT_ROW starts out below the
    // view's last row, so this stays off until hide_test records such a swing.
    if (r > v.var(PW_LIMIT_ROW) && min_left < le) {
        if (fill(min_left)) return;
        cur.seg = buffer_plane(PLANE_RIGHT_GROUND);
    }
    if (fill(le)) return;
    cur.seg = buffer_plane(PLANE_EDGE);
    if (fill(ll)) return;
    if (rl > 319) return;
    // The jump to the right line never goes left of the view's first pixel:
    // a line left of it would write into the row before (main) or into the
    // main view beside the mirror.
    const int16_t start = rl < 8 * first_col ? int16_t(8 * first_col) : rl;
    // A jump has to move offset, column and fill bit together, since fill_span takes them to name
    // the same pixel.
    cur.off = uint16_t(row_off + (start >> 3));
    cur.col = int16_t(start >> 3);
    dg_ww(DG_FILL_BIT, uint16_t(start & 7));
    if (fill(re)) return;
    cur.seg = buffer_plane(PLANE_RIGHT_GROUND);
    fill(320);
}

uint16_t level_of(uint16_t levels, int k) { return dg_rb(uint16_t(levels + k)); }
// Maps scale 0-31 to detail level 0-3: 20 gives 2.
int16_t scale_level(int16_t scale) { return int16_t(scale >> 3); }

// The traffic slot record of the snapshot.
struct Slot {
    uint16_t seg;
    uint16_t sub;
    uint16_t kind;
};
Slot snap_slot(int s) {
    const uint16_t base = uint16_t(DG_SNAP_SLOTS + SLOT_SIZE * s);
    return {dg_rw(uint16_t(base + SLOT_SEG)), dg_rw(uint16_t(base + SLOT_SUB)), dg_rw(uint16_t(base + SLOT_KIND))};
}

// x of a car in segment j: halfway between the centre and its lane's line.
int16_t lane_x(const View& v, int j, bool oncoming) {
    return int16_t(int16_t(v.x(PW_CENTRE, j) + v.x(oncoming ? PW_LEFT_LINE : PW_RIGHT_LINE, j)) >> 1);
}

// Starts halfway between the centre and the right line and moves left by lateral/16 of their
// distance: with 160, 200 and a lateral of 4 that is 180 - 10 = 170.
int16_t cop_x(const View& v, int j) {
    const uint16_t c = uint16_t(v.x(PW_CENTRE, j));
    const uint16_t rl = uint16_t(v.x(PW_RIGHT_LINE, j));
    // The shift is unsigned, so a sum slightly below zero gives a value near 32767, which the
    // callers' x <= x_limit test rejects.
    const uint16_t half = uint16_t(uint16_t(c + rl) >> 1);
    const uint16_t product = uint16_t(uint32_t(uint16_t(rl - c)) * dg_rw(DG_SNAP_COP_LATERAL));
    const uint16_t shift = uint16_t(product >> 4);
    return int16_t(half - shift);
}

// The cars beyond the main view's 39 segments, drawn small at its top row.
void push_distant_car(const View& v, int16_t x_limit, uint16_t clip_byte, uint16_t crest) {
    const uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    const int t = v.var(PW_TOP_J);
    const int16_t y = dg_rb(uint16_t(DG_MAIN_ROW + 78));
    for (int list = 0; list < 2; ++list) {
        const bool oncoming = list == 0;
        int n = dg_rb(uint16_t(DG_SNAP_COUNTS + list));
        if (n == 0) continue;
        if (n > ONCOMING_SLOTS) n = ONCOMING_SLOTS;
        const int first = oncoming ? 0 : ONCOMING_SLOTS;
        for (int s = first + n - 1; s >= first; --s) {
            const Slot c = snap_slot(s);
            if (int16_t(c.seg - g) <= 38) continue;
            const int16_t x = lane_x(v, t, oncoming);
            // Compared unsigned, a negative x wraps to a large value, so one test rejects both
            // sides; the walks below use the same form.
            if (uint16_t(x) < uint16_t(x_limit)) {
                fs_push_frame(g_main_list, x, y, uint16_t(DG_CAR_PICS + c.kind),
                              uint16_t(DG_CAR_MASKS + c.kind), clip_byte, crest);
                return;
            }
            break;
        }
    }
}

// The vanishing column from a view's word 17: clip byte 0-40 and x limit.
void vanishing_clip(int16_t min_right, int16_t add, uint16_t& clip_byte, int16_t& x_limit) {
    // Rounds down to a whole byte: a right edge of 100 with 32 added gives byte 16 and a limit of
    // 128. The -33 that hide_test stores becomes byte 0, and its 230 with the mirror's 16 becomes
    // byte 30, the mirror's left side, which leaves no width for farther objects.
    int16_t e = int16_t(int16_t(min_right + add) >> 3);
    if (e < 0) e = 0;
    if (e > 40) e = 40;
    clip_byte = uint16_t(e);
    x_limit = int16_t(8 * e);
}

// The walk over one view's segments, near to far: its display list, crest
// row, phase and the vanishing column's clip.
struct Walk {
    // Has to stay ahead of end, vanish_j and min_right, whose initialisers read it: members are
    // initialised in order of declaration.
    View v;
    DrawList& list;
    // Highest row reached so far, used as an exclusive bottom clip: objects of farther segments
    // are cut off there, as behind a hill.
    uint16_t crest;
    // Its low bits space things along the road: bit 2 clear draws dashes, four segments on and
    // four off, and four low bits of zero put up a post, one in 16 segments.
    uint8_t phase;
    int16_t x_limit = 320;
    uint16_t clip_byte = ROW_BYTES;
    uint16_t g = dg_rw(DG_SNAP_ROAD_SEG2);
    uint16_t player_sub = dg_rw(DG_SNAP_SEG_SUB);
    int end = v.var(PW_END);
    int vanish_j = v.var(PW_MIN_RIGHT_J);
    int16_t min_right = v.var(PW_MIN_RIGHT);
    uint8_t cop_state = dg_rb(DG_SNAP_COP_STATE);

    Walk(const uint16_t* proj, DrawList& l, uint16_t first_crest, uint8_t first_phase, int16_t clip_left,
         int16_t clip_top, int16_t clip_bottom)
        : v{proj}, list(l), crest(first_crest), phase(first_phase) {
        list.count = 0;
        gfx_set_clip(road_buffer(), clip_left, ROW_BYTES, clip_top, clip_bottom);
        // Goes in first and so comes out last, after the nearest object.
        list.push(LIST_END);
    }
    // The segment's scale index from a half-width (limit: 31 at or above it)
    // and its detail level; the column limit from the vanishing segment on.
    int begin_segment(int j, uint16_t half_width, uint16_t limit, int shift, int16_t vanish_add) {
        // In the main view a half-width of 200 gives 200 >> 4 = 12.
        const int16_t scale = half_width >= limit ? 31 : int16_t(half_width >> shift);
        dg_ww(DG_SCALE_INDEX, uint16_t(scale));
        dg_wb(DG_DRAW_PHASE, phase);
        // vanish_j is 0 if no right edge came in under the starting 321; the walks begin at j 2,
        // so the clip then keeps its full width.
        if (j == vanish_j) vanishing_clip(min_right, vanish_add, clip_byte, x_limit);
        return scale;
    }
};

}  // namespace

bool fill_span_to(SpanCursor& cur, int16_t x) {
    // Zero or less lies left of the screen: nothing is filled, the cursor stays and the row counts
    // as unfinished.
    if (x <= 0) return false;
    return fill_span(cur, x);
}

bool fill_span_to_mirror(SpanCursor& cur, int16_t x) {
    if (x - 1 <= MIRROR_LEFT_X - 1) return false;
    return fill_span(cur, x);
}

// Sets the dash mask's bits in planes 0-2, which shows as colour 8 + 7 = 15. row2 is twice the row
// and is halved again here. Nothing is clipped, so callers must keep x within 0-319.
void plot_dash(uint16_t row2, int16_t x) {
    const gfx_detail::Target t = gfx_detail::current_target();
    const uint8_t mask = dg_rb(uint16_t(DG_DASH_MASKS + (x & 7)));
    const uint16_t off = uint16_t(t.row(uint16_t(row2 >> 1)) + (x >> 3));
    for (int p = 2; p >= 0; --p) {
        if (t.card) {
            ega.planes[p][off] |= mask;
            ega.dirty = 1;
        } else if (t.seg[p]) {
            mem_wb(t.seg[p], off, uint8_t(mem_rb(t.seg[p], off) | mask));
        }
    }
}

void fs_push_frame(DrawList& list, int16_t x, int16_t y, uint16_t pic_table, uint16_t mask_table,
                   uint16_t clip_byte, uint16_t clip_row) {
    // Objects arrive near to far, so a full list loses the farther ones, and loses each of them
    // whole.
    if (list.count + 10 > DrawList::CAPACITY) return;
    list.push(uint16_t(y));
    list.push(uint16_t(x));
    push_far(list, pic_table);
    list.push(uint16_t(y));
    list.push(uint16_t(x));
    push_far(list, mask_table);
    list.push(clip_byte);
    list.push(clip_row);
}

void select_screen() { gfx_select_target(GFX_SCREEN); }

// Also restores the clip, which the walks narrow to their crest and draw_list sets anew for each
// framed object.
void select_road_buffer() {
    gfx_select_target(road_buffer());
    gfx_set_clip(road_buffer(), 0, ROW_BYTES, MAIN_CLIP_TOP, MAIN_CLIP_BOTTOM);
}

void present_road_buffer() {
    select_screen();
    set_clip_right_bottom(GFX_SCREEN, clip_right(GFX_SCREEN), MAIN_CLIP_BOTTOM);
    blit_copy_clip_own(dg_rfar(DG_ROAD_BUF_HDR));
}

void fill_scenery_above_road() {
    // The split in steps of 16 pixels: a smallest right edge of 100 gives 132 >> 4 = 8, so bytes
    // 0-15 are left ground and the rest right ground. The starting value 321 gives 22, all left.
    const int16_t s = int16_t(int16_t(dg_rw(DG_MAIN_MIN_RIGHT) + 32) >> 4);
    const int top = dg_rb(DG_MAIN_TOP);
    for (int row = MAIN_CLIP_TOP; row < top; ++row) {
        const bool beside_mirror = row >= MIRROR_ROW && row <= MIRROR_BESIDE_LAST_ROW;
        const int n = beside_mirror ? MIRROR_BYTE : ROW_BYTES;
        int split;                                   // bytes before it are plane 2
        if (s >= 20 || (beside_mirror && s >= 15)) split = n;
        else if (s <= 0) split = 0;
        else split = 2 * s;
        for (int col = 0; col < n; ++col)
            set_byte(col < split ? PLANE_LEFT_GROUND : PLANE_RIGHT_GROUND, row, col, 0xFF);
    }
}

// Dashes, decals and the roadside object go straight into the buffer during the walk from near to
// far; posts, signs, cars and the vanishing picture wait in the list and are drawn over them,
// farthest first.
void draw_road_main() {
    const View v{PROJ_MAIN};
    const int top = dg_rb(DG_MAIN_TOP);
    for (int r = top; r <= MAIN_LAST_ROW; ++r) draw_row(v, r, int16_t(r), 0, false);

    // The objects, near to far.
    const FarPtr buf = road_buffer();
    Walk w(PROJ_MAIN, g_main_list, MAIN_CLIP_BOTTOM, dg_rb(DG_SEG_COUNTER), 0, MAIN_CLIP_TOP, MAIN_CLIP_BOTTOM);
    for (int j = 2; j < w.end; j += 2) {
        const int k = j / 2;
        const int16_t scale = int16_t(w.begin_segment(j, dg_rw(uint16_t(DG_HALF_WIDTH + j + 2)), 512, 4, 32));
        const int f = scale_level(scale);
        const int16_t r = v.row(j);
        const int16_t centre = v.x(PW_CENTRE, j);
        // A segment no higher on the screen than a nearer one draws no dash, yet its objects are
        // still pushed, cut at the crest, since they may stand up above it.
        if (r < int16_t(w.crest)) {
            w.crest = uint16_t(r);
            set_clip_right_bottom(buf, clip_right(buf), r);
            if ((w.phase & 4) == 0 && uint16_t(centre) < uint16_t(w.x_limit)) plot_dash(uint16_t(2 * r), centre);
        }
        const int16_t le = v.x(PW_LEFT_EDGE, j);
        if ((w.phase & 15) == 0 && uint16_t(le) < uint16_t(w.x_limit))
            fs_push_frame(w.list, le, int16_t(uint8_t(r - scale)), uint16_t(DG_POST_PIC + 4 * f),
                          uint16_t(DG_POST_MASK + 4 * f), w.clip_byte, w.crest);
        if (j <= DECAL_LAST_J && j <= w.vanish_j) {
            // One word for each of 16 phases. The low byte is the picture, the high byte lifts it
            // in steps of half the scale: a word of 0x0203 at scale 20 takes picture 3 at level 2
            // and lifts it by 10 * 2 = 20 rows.
            const uint16_t decal = dg_rw(uint16_t(DG_DECALS + 2 * (w.phase & 15)));
            const uint8_t d = uint8_t(decal);
            const int16_t re = v.x(PW_RIGHT_EDGE, j);
            if (d <= DECAL_NONE_ABOVE && re >= 0 && re <= 319)
                blit_xor_clip_hot(dg_rfar(uint16_t(DG_DECAL_PICS + 16 * d + 4 * f)), re,
                                  int16_t(r - (scale >> 1) * (decal >> 8)));
        }
        const uint8_t o = v.object(j);
        // Low six bits of 2-8 are a sign, numbered 0-6, and bit 7 moves it to the left line: 0x85
        // is sign 3 on the left.
        if ((o & 0x3F) >= 2 && (o & 0x3F) <= 8) {
            const int s = (o & 0x3F) - 2;
            const int16_t x = v.x((o & 0x80) ? PW_LEFT_LINE : PW_RIGHT_LINE, j);
            if (uint16_t(x) < uint16_t(w.x_limit)) {
                const int16_t y = int16_t(r - scale);
                // Pushed before the sign and so popped after it: the pole is drawn over the sign,
                // under the clip that the sign's record has just set.
                push_picture(w.list, x, y, uint16_t(DG_POLE_PICS + 4 * f));
                fs_push_frame(w.list, x, y, uint16_t(DG_SIGN_PICS + 32 * s + 8 * f),
                              uint16_t(DG_SIGN_MASKS + 32 * s + 8 * f), w.clip_byte, w.crest);
            }
        }
        const uint16_t level = level_of(DG_MAIN_LEVELS, k);
        const bool nearest = j == 2;
        const int16_t near_y = nearest ? NEAR_CAR_Y : r;
        // At j 2 the clip is the whole window instead of the crest, so the nearest cars are not
        // cut at their own segment's row.
        const uint16_t near_clip = nearest ? MAIN_CLIP_BOTTOM : w.crest;
        for (int s = 0; s < 10; ++s) {
            const Slot c = snap_slot(s);
            if (c.seg == 0) continue;
            const int m = int16_t(2 * (c.seg - w.g));
            // A car matches one j. Five segments ahead, m is 10: with a sub of at least the
            // player's it is drawn at j 10, otherwise at j 12.
            if (!((j == m && c.sub >= w.player_sub) || (j == m + 2 && c.sub < w.player_sub))) continue;
            const int16_t x = lane_x(v, j, s < ONCOMING_SLOTS);
            if (uint16_t(x) < uint16_t(w.x_limit))
                fs_push_frame(w.list, x, near_y, uint16_t(DG_CAR_PICS + c.kind + level),
                              uint16_t(DG_CAR_MASKS + c.kind + level), w.clip_byte, near_clip);
        }
        if (w.cop_state != COP_NONE && w.cop_state != COP_TRIPPED) {
            const uint16_t q = dg_rw(DG_SNAP_COP_SEG);
            const uint16_t u = dg_rw(DG_SNAP_COP_SUB);
            const int m = int16_t(2 * (q - w.g));
            if ((j == m && u <= w.player_sub) || (j == m + 2 && u > w.player_sub)) {
                const int16_t x = cop_x(v, j);
                if (x <= w.x_limit) {
                    // The index that picks the size lags behind the position: a stored 10 stays
                    // for j 12 and changes at j 14, so a cop hovering at a segment boundary does
                    // not flicker between sizes. Alongside, it follows at once.
                    const int16_t drawn = dg_rs(DG_COP_DRAW_INDEX);
                    if (w.cop_state == COP_ALONGSIDE || drawn - j > 2 || j - drawn > 2)
                        dg_ww(DG_COP_DRAW_INDEX, uint16_t(j));
                    const uint16_t l = level_of(DG_MAIN_LEVELS, dg_rw(DG_COP_DRAW_INDEX) / 2);
                    // Pushed extra, bar, body and hence drawn body, bar, extra, with the extra
                    // picture on top.
                    if (l == 32)
                        fs_push_frame(w.list, x, near_y, DG_COP_EXTRA_PIC,
                                      DG_COP_EXTRA_PIC + SHAPE_MASK_AFTER_PIC, w.clip_byte, near_clip);
                    if ((dg_rw(DG_ELAPSED) & 8) == 0)
                        fs_push_frame(w.list, x, near_y, uint16_t(DG_COP_BAR_PICS + l),
                                      uint16_t(DG_COP_BAR_PICS + l + SHAPE_MASK_AFTER_PIC), w.clip_byte, near_clip);
                    fs_push_frame(w.list, x, near_y, uint16_t(DG_COP_PICS + l),
                                  uint16_t(DG_COP_PICS + l + SHAPE_MASK_AFTER_PIC), w.clip_byte, near_clip);
                }
            }
        }
        if (j == int16_t(2 * (dg_rw(DG_SNAP_ROADSIDE_SEG) - w.g))) {
            const uint16_t kind = dg_rw(DG_SNAP_ROADSIDE_KIND);
            const uint16_t lane = uint16_t(v.x(PW_RIGHT_LINE, j) - centre);
            const int lateral_slot = kind >> 8;
            int16_t x;
            // Slots 0, 1, 2 and 3 stand 1, 3, 5 and 7 eighths of the lane from the centre: for a
            // lane of 80 pixels at 10, 30, 50 and 70.
            if (lateral_slot == 0) x = int16_t(centre + (lane >> 3));
            else x = int16_t(centre + (lane >> 2) + (lane >> 3) + (lateral_slot - 1) * (lane >> 2));
            if (uint16_t(x) < uint16_t(w.x_limit))
                blit_or_clip_hot(dg_rfar(uint16_t(DG_ROADSIDE_PICS + 4 * f + (kind & 0xFF))), x, r);
        }
        // The unsigned test leaves out both 321, where no edge came in, and the -33 of a road gone
        // off to the left.
        if (uint16_t(w.min_right) <= 319 && j == w.vanish_j) {
            const int16_t row = v.var(PW_MIN_RIGHT_ROW);
            fs_push_frame(w.list, w.min_right, row < VANISH_Y_MAX ? row : VANISH_Y_MAX, DG_VANISH_PIC, DG_VANISH_MASK,
                          w.clip_byte, w.crest);
        }
        w.phase = uint8_t(w.phase + 1);
    }
    dg_ww(DG_ROW_CURSOR, w.crest);
    dg_ww(DG_X_LIMIT, uint16_t(w.x_limit));
    dg_ww(DG_CLIP_BYTE, w.clip_byte);
    // A road that hide_test ended early has nothing to show beyond its last segment.
    if (w.end == PROJ_MAIN_STEPS) push_distant_car(v, w.x_limit, w.clip_byte, w.crest);
    draw_list(w.list, 0, MAIN_CLIP_TOP, 0);
}

// Runs after the main view, whose rows and objects reach into bytes 30-39, and before the mirror's
// road, since it clears the mirror's window.
void draw_mirror_background() {
    const FarPtr buf = road_buffer();
    gfx_select_target(buf);
    gfx_set_clip(buf, MIRROR_BYTE, ROW_BYTES, MIRROR_ROW, MIRROR_CLIP_BOTTOM);
    gfx_clear_clip(8);
    const int top = dg_rb(DG_MIRROR_TOP);
    const int crest = top + MIRROR_ROW;
    dg_ww(DG_ROW_CURSOR, uint16_t(crest));
    // The split in bytes: a smallest right edge of 280 gives 37, so bytes 30-36 are left ground
    // and 37-39 right ground.
    const int16_t s = int16_t(int16_t(dg_rw(DG_MIRROR_MIN_RIGHT) + 16) >> 3);
    if (top == 0) return;
    for (int row = MIRROR_ROW; row < crest; ++row) {
        for (int col = MIRROR_BYTE; col < ROW_BYTES; ++col) {
            const bool left = s >= 40 || (s > 30 && col < s);
            set_byte(left ? PLANE_LEFT_GROUND : PLANE_RIGHT_GROUND, row, col, 0xFF);
        }
    }
}

void draw_road_mirror() {
    const View v{PROJ_MIRROR};
    const int top = dg_rb(DG_MIRROR_TOP);
    // Rows count 0-16 inside the mirror, and 27 is added at the point of drawing; the crest stays
    // in mirror rows and draw_list adds the offset.
    for (int r = top; r <= MIRROR_LAST_ROW; ++r) draw_row(v, r, int16_t(r + MIRROR_ROW), MIRROR_BYTE, true);

    const FarPtr buf = road_buffer();
    Walk w(PROJ_MIRROR, g_mirror_list, MIRROR_LAST_ROW + 1, uint8_t(dg_rb(DG_SEG_COUNTER) - 2), MIRROR_BYTE,
           MIRROR_ROW, MIRROR_CLIP_BOTTOM);
    auto in_mirror = [&](int16_t x) { return x > MIRROR_LEFT_X - 1 && x < w.x_limit; };
    for (int j = 2; j < w.end; j += 2) {
        const int k = j / 2;
        // The mirror sizes its objects by the half-width two segments on.
        const int16_t scale = int16_t(w.begin_segment(j, dg_rw(uint16_t(DG_HALF_WIDTH + j + 6)), 1024, 5, 16));
        const int f = scale_level(scale);
        const int16_t r = v.row(j);
        const int16_t centre = v.x(PW_CENTRE, j);
        if (r < int16_t(w.crest)) {
            w.crest = uint16_t(r);
            set_clip_right_bottom(buf, clip_right(buf), int16_t(r + MIRROR_ROW));
            // A dash at x 320 would land in the first byte of the next row.
            if ((w.phase & 4) == 0 && centre > MIRROR_LEFT_X - 1 && centre <= w.x_limit && centre < GFX_W)
                plot_dash(uint16_t(2 * (r + MIRROR_ROW)), centre);
        }
        const int16_t le = v.x(PW_LEFT_EDGE, j);
        if ((w.phase & 15) == 0 && in_mirror(le))
            fs_push_frame(w.list, le, int16_t(uint8_t(r - scale + MIRROR_ROW)), uint16_t(DG_POST_PIC + 4 * f),
                          uint16_t(DG_POST_MASK + 4 * f), w.clip_byte, w.crest);
        const uint8_t o = v.object(j);
        if ((o & 0x3F) >= 2 && (o & 0x3F) <= 8) {
            const int16_t x = v.x((o & 0x80) ? PW_LEFT_LINE : PW_RIGHT_LINE, j);
            if (in_mirror(x))
                fs_push_frame(w.list, x, int16_t(r - scale + MIRROR_ROW), uint16_t(DG_POLE_PICS + 4 * f),
                              uint16_t(DG_SIGN_MASKS + 8 * f), w.clip_byte, w.crest);
        }
        const uint16_t level = level_of(DG_MIRROR_LEVELS, k);
        const int16_t y = int16_t(r + MIRROR_ROW);
        for (int s = 0; s < 10; ++s) {
            const Slot c = snap_slot(s);
            if (c.seg == 0) continue;
            const int m = int16_t(2 * (c.seg - w.g));
            // The forward test reversed: five segments back, m is -10, and the car falls to j 10
            // if its sub is at most the player's, otherwise to j 12.
            if (!((j == -m && c.sub <= w.player_sub) || (j == 2 - m && c.sub > w.player_sub))) continue;
            const bool oncoming = s < ONCOMING_SLOTS;
            const int16_t x = lane_x(v, j, oncoming);
            // Behind the player each car shows the other direction's picture.
            const uint16_t pics = oncoming ? DG_MIRROR_ONCOMING_PICS : DG_MIRROR_AHEAD_PICS;
            if (uint16_t(x) < uint16_t(w.x_limit))
                fs_push_frame(w.list, x, y, uint16_t(pics + c.kind + level),
                              uint16_t(pics + c.kind + level + SHAPE_MASK_AFTER_PIC), w.clip_byte, w.crest);
        }
        if (w.cop_state != COP_NONE && w.cop_state != COP_TRIPPED) {
            const uint16_t q = dg_rw(DG_SNAP_COP_SEG);
            const uint16_t u = dg_rw(DG_SNAP_COP_SUB);
            const int m = int16_t(2 * (w.g - q));
            if ((j == m && u >= w.player_sub) || (j == m + 2 && u < w.player_sub)) {
                const int16_t x = cop_x(v, j);
                if (x <= w.x_limit) {
                    // Uses the index as the main view last stored it and does not change it, so
                    // draw_road_main has to run first.
                    const uint16_t l = level_of(DG_MIRROR_LEVELS, dg_rw(DG_COP_DRAW_INDEX) / 2);
                    if ((dg_rw(DG_ELAPSED) & 8) == 0)
                        fs_push_frame(w.list, x, y, uint16_t(DG_COP_BAR_PICS + l),
                                      uint16_t(DG_COP_BAR_PICS + l + SHAPE_MASK_AFTER_PIC), w.clip_byte, w.crest);
                    fs_push_frame(w.list, x, y, uint16_t(DG_MIRROR_COP_PICS + l),
                                  uint16_t(DG_MIRROR_COP_PICS + l + SHAPE_MASK_AFTER_PIC), w.clip_byte, w.crest);
                }
            }
        }
        if (w.min_right >= MIRROR_LEFT_X && w.min_right <= 319 && j == w.vanish_j) {
            const int16_t row = v.var(PW_MIN_RIGHT_ROW);
            fs_push_frame(w.list, w.min_right, row < 15 ? int16_t(row + MIRROR_ROW) : int16_t(42),
                          DG_MIRROR_VANISH_PIC, DG_MIRROR_VANISH_MASK, w.clip_byte, w.crest);
        }
        w.phase = uint8_t(w.phase - 1);
    }
    draw_list(w.list, MIRROR_BYTE, MIRROR_ROW, MIRROR_ROW);
}

void draw_buffer_overlays() {
    select_road_buffer();
    // ANDed over both finished views; the messages follow it and so are not cut by it.
    blit_and_own(dg_rfar(DG_ROAD_WINDOW_MASK));
    if (dg_rb(DG_COP_STATE) == COP_LEAVING && dg_rb(DG_COP_TIMER) == 0) blit_copy_own(dg_rfar(DG_PULLED_OVER_PIC));
    // dealership_ending sets DG_ENDING_DONE to 1, which takes the text away.
    if (dg_rb(DG_DRIVE_STATE) == DRIVE_FINISHING && dg_rb(DG_ENDING_DONE) != 1) {
        char text[64];
        dg_text(dg_rw(DG_STAGE) == FINAL_STAGE ? DG_FINISH_TEXT_LAST : DG_FINISH_TEXT, text, sizeof text);
        gfx_set_text_colours(3, 0);
        draw_text_centered(text, FINISH_TEXT_ROW);
    }
}

// project_road_main and project_road_mirror must have filled the projection arrays beforehand.
// Everything is composed in the buffer, and the screen gets the finished picture in one copy at
// the end.
void draw_road_frame() {
    select_road_buffer();
    // Empties planes 0-2 in the window: the ground and stripe fills set single planes, and bits
    // left from the last frame would mix into other colours.
    gfx_clear_clip(8);
    fill_scenery_above_road();
    draw_road_main();
    draw_mirror_background();
    draw_road_mirror();
    draw_buffer_overlays();
    present_road_buffer();
}

namespace {


bool is_key_code(uint16_t code) { return (code & 0xFF) == 0xFF || (code >> 8) == 0xFF; }

void wait_loop() {
    if (dg_rw(DG_DEMO_MODE) != 0) return;
    for (;;) {
        host_pump();
        const uint16_t code = input_poll_drive();
        if (is_key_code(code) || (code & DRIVE_FIRE)) return;
    }
}

}  // namespace

void wait_fire_button() { wait_loop(); }

void dealership_ending() {
    dg_wb(DG_ENDING_DONE, 1);
    select_screen();
    blit_copy_clip_own(dg_rfar(DG_ENDING_PIC1));
    blit_and_own(dg_rfar(DG_ROAD_WINDOW_MASK));
    if (dg_rw(DG_DEMO_MODE) == 0) replay_event("ending");
    wait_loop();
    blit_copy_own(dg_rfar(DG_ENDING_PIC2));
    // Waits until fire is let go, so that the press that ended the first picture does not also end
    // the second; a key code ends this wait too.
    for (;;) {
        const uint16_t code = input_poll_drive();
        if (is_key_code(code) || !(code & DRIVE_FIRE)) break;
        host_pump();
    }
    if (dg_rw(DG_DEMO_MODE) != 0) return;
    wait_loop();
}

const DrawList& scene_main_list() { return g_main_list; }
const DrawList& scene_mirror_list() { return g_mirror_list; }
