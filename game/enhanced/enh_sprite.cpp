// Sprites of the enhanced road view: the DOS game's shapes decoded once per
// stage with pre-filtered reduced levels, the Amiga picture cache, the item
// list and its order, the drawing of items into a band with the EGA raster
// operations on material codes, and the cover mask that keeps EGA pixels
// visible over the view.
//
// Caches and items are written on the main thread only; band workers read them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "enhanced/enh_internal.h"
#include "enhanced/enhanced.h"
#include "platform/gfx.h"
#include "port/sim.h"

namespace enh {

// sort_items moves entries about, so a pointer from add_item or add_image refers to its item only
// until the sort.
DrawItem items[ITEMS_MAX];
int nitems = 0;
int ncache = 0;
int nimages = 0;
uint8_t cover[COVER_W * COVER_H];
uint8_t vram_snap[4][PLANE_BYTES];

namespace {

constexpr int SHAPE_HEADER = 16;
constexpr int SHAPE_MAX_WIDTH_BYTES = 40;
constexpr int SHAPE_MAX_HEIGHT = 200;
constexpr int TEXT_CAP = 81;            // a message wider than the screen is cut at 80 characters
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Fixed arrays, so entries do not move as the caches grow and the pointers held by draw items stay
// good until the cache is cleared.
SpriteEntry cache[SHAPES_MAX];
ImageEntry amimg[IMAGES_MAX];

// Rounds up so that a partial cell at the border survives: 17 pixels at level 3 give 3 cells.
int ceil_shift(int v, int k) { return (v + (1 << k) - 1) >> k; }

// Per raster type, every cell of every reduced level: the majority drawn value
// and the coverage 0..255.
bool build_levels(SpriteEntry& e) {
    int total = 0;
    e.nlevels = LEVELS_MAX;
    for (int k = 1; k <= LEVELS_MAX; ++k) {
        e.lw[k] = ceil_shift(e.w, k);
        e.lh[k] = ceil_shift(e.h, k);
        // Offsets count cells, not bytes. Each cell takes two bytes, which is why the allocation
        // and the indexing below double them.
        e.loff[k] = total;
        total += e.lw[k] * e.lh[k];
        if (e.lw[k] == 1 && e.lh[k] == 1) {
            e.nlevels = k;
            break;
        }
    }
    for (int raster = 1; raster <= 3; ++raster) {
        LutEntry lut[16];
        // Which pixel values draw depends on the raster type, so each type needs its own majority
        // and coverage.
        make_lut(e, raster, lut);
        uint8_t* data = new (std::nothrow) uint8_t[size_t(2 * total)];
        // Levels already built for other raster types are left behind here; spr_get discards them
        // all on failure.
        if (!data) return false;
        e.level_data[raster].reset(data);
        for (int k = 1; k <= e.nlevels; ++k) {
            for (int cy = 0; cy < e.lh[k]; ++cy) {
                for (int cx = 0; cx < e.lw[k]; ++cx) {
                    int hist[16] = {};
                    int B = 0, D = 0;
                    // Cells at the right and bottom borders may reach past the shape. Only real
                    // pixels are counted in B, so the overhang does not thin the coverage.
                    const int y1 = std::min(e.h, (cy + 1) << k), x1 = std::min(e.w, (cx + 1) << k);
                    for (int y = cy << k; y < y1; ++y) {
                        for (int x = cx << k; x < x1; ++x) {
                            const uint8_t v = e.pixels[size_t(y) * size_t(e.w) + size_t(x)];
                            B++;
                            if (lut[v].draw) {
                                D++;
                                hist[v]++;
                            }
                        }
                    }
                    // Only drawn values enter the histogram. On a tie the lower value stays, since
                    // the comparison is strict.
                    int best = 0;
                    for (int v = 1; v < 16; ++v)
                        if (hist[v] > hist[best]) best = v;
                    uint8_t* cell = data + 2 * (e.loff[k] + cy * e.lw[k] + cx);
                    cell[0] = uint8_t(D ? best : 0);
                    // Rounded to nearest: 3 drawn pixels out of 4 give (2 + 765) / 4 = 191.
                    cell[1] = uint8_t(B ? ((B >> 1) + 255 * D) / B : 0);
                }
            }
        }
    }
    return true;
}

// The first internal cell whose centre lies at or after v (EGA pixels), kept in lo..hi.
inline int edge(double v, int lo, int hi) {
    // Cell c has its centre at (c + 0.5) / Q. With Q = 2 and v = 10 the result is 20, whose centre
    // is 10.25; cell 19 at 9.75 lies before v. Using the same rule for both ends makes adjoining
    // shapes meet without a gap or overlap. NaN yields lo.
    const double c = std::ceil(v * Q - 0.5);
    if (!(c > lo)) return lo;
    if (c >= hi) return hi;
    return int(c);
}

// The smallest float f with f >= v: for a float depth d, d >= f exactly when d >= v.
inline float depth_floor(double v) {
    if (!(v == v)) return float(v);             // NaN: no depth passes
    float f = float(v);
    // The conversion may round down, which would let a depth slightly below v pass; stepping up
    // one float prevents that.
    if (double(f) < v) f = std::nextafter(f, INFINITY);
    return f;
}

inline int floor_clamp(double v, int hi) {
    // The negated test sends NaN to 0 as well as negatives. Large values are caught before the
    // cast, which would be undefined for them.
    if (!(v >= 0)) return 0;
    if (v >= hi) return hi;
    return int(v);
}

// Writes only rows k0 up to but not including k1, so workers with separate bands do not touch each
// other's cells. Positions are EGA pixels on the screen; rows in the buffers count from win_y0.
void draw_shape(const DrawItem& it, int k0, int k1) {
    const SpriteEntry& s = *it.shape;
    const double t = it.size;
    // For an anchored item x and y are the top left corner; otherwise they are where the shape's
    // hot spot lands, with the hot spot scaled too.
    const double left = it.anchored ? it.x : it.x - s.hot_x * t;
    const double top = it.anchored ? it.y : it.y - s.hot_y * t;
    // Shapes less than three quarters of an internal cell high are dropped; the negated form also
    // drops a NaN size.
    if (!(s.h * t * Q >= 0.75)) return;
    const int c0 = edge(left, 0, RW), c1 = edge(left + s.w * t, 0, RW);
    const int r0 = edge(top - win_y0, k0, k1), r1 = edge(top + s.h * t - win_y0, k0, k1);
    if (c0 >= c1 || r0 >= r1) return;
    // r is the number of shape pixels per output pixel. The loop takes the coarsest level whose
    // cells are no wider than that, as far as levels exist: r = 5 picks level 2, with cells of 4
    // pixels.
    const double r = 1.0 / (OK * t);
    int level = 0;
    while (level < s.nlevels && !(r < double(1 << (level + 1)))) level++;
    const uint8_t* data = s.level_data[it.raster].get();
    if (!data) level = 0;
    const int lw = level ? s.lw[level] : s.w, lh = level ? s.lh[level] : s.h;
    const double qt = Q * t;
    thread_local std::vector<int> scol;
    // The column lookup is the same for every row, so it is worked out once per item. Being
    // thread_local, the vector keeps its capacity between items without being shared by workers.
    scol.resize(size_t(c1 - c0));
    for (int c = c0; c < c1; ++c) {
        // Maps the cell centre back into the full-size shape, then shifts down to the level's
        // cell.
        const int sc = floor_clamp((c + 0.5 - left * Q) / qt, s.w - 1) >> level;
        scol[size_t(c - c0)] = std::min(sc, lw - 1);
    }
    // Depths up to 18 in front of the item still let it through, so an item at 100 shows where the
    // buffer holds 82 or more. Shapes do not write zbuf; which item covers which is settled by
    // drawing order alone.
    const float zmin = depth_floor(it.z - 18);
    const uint8_t* cells = level ? data + 2 * s.loff[level] : nullptr;
    for (int R = r0; R < r1; ++R) {
        const int sr = std::min(floor_clamp((R + 0.5 + (win_y0 - top) * Q) / qt, s.h - 1) >> level, lh - 1);
        const float* zr = zbuf + size_t(R) * RW;
        uint8_t* mr = mat + size_t(R) * RW;
        uint32_t* cr = col + size_t(R) * RW;
        const int* bayer = BAYER[R & 3];
        for (int c = c0; c < c1; ++c) {
            if (!(zr[c] >= zmin)) continue;
            const int sc = scol[size_t(c - c0)];
            LutEntry e;
            if (!level) {
                e = it.lut[s.pixels[size_t(sr) * size_t(s.w) + size_t(sc)]];
                if (!e.draw) continue;
            } else {
                const uint8_t* cell = cells + 2 * (sr * lw + sc);
                const int cov = cell[1];
                if (cov == 0) continue;
                // Partial coverage becomes an ordered dither: a coverage of 128 scales to about
                // 8.03 and passes thresholds 0 to 7, half of the 4 x 4 pattern. The pattern is
                // tied to buffer cells, not to the shape.
                if (cov != 255 && !(cov / 255.0 * 16 > bayer[c & 3] + 0.5)) continue;
                e = it.lut[cell[0] & 15];
            }
            int m = mr[c];
            // A fixed material replaces the cell's own code as input to the raster operation, and
            // the sky is left untouched.
            if (it.material >= 0) {
                if (m == MAT_SKY) continue;
                m = it.material;
            }
            // The operation works on the three-bit material code, and the result is stored for
            // later items to build on. Code 2 with AND mask 5 gives 0, and a following OR with 4
            // gives 4. A mask must therefore be drawn before its picture.
            const int m2 = (((m & e.and_mask) | e.or_mask) ^ e.xor_mask) & 7;
            mr[c] = uint8_t(m2);
            cr[c] = it.alpha < 1 ? blend(cr[c], it.colours[m2], it.alpha) : it.colours[m2];
        }
    }
}

// Same placement and level choice as draw_shape, but real colours replace the raster operations.
void draw_image(const DrawItem& it, int k0, int k1) {
    const ImageEntry& im = *it.image;
    const EnhPicture& p = *im.picture;
    const double t = it.size;
    const double left = it.x - p.ox * t, top = it.y - p.oy * t;
    if (!(p.h * t * Q >= 0.75)) return;
    const int c0 = edge(left, 0, RW), c1 = edge(left + p.w * t, 0, RW);
    const int r0 = edge(top - win_y0, k0, k1);
    // clip_y cuts off the lower part of the picture at that screen row, whatever its full height.
    const int r1 = std::min(edge(top + p.h * t - win_y0, k0, k1), edge(it.clip_y - win_y0, k0, k1));
    if (c0 >= c1 || r0 >= r1) return;
    const double r = 1.0 / (OK * t);
    int level = 0;
    while (level < im.nlevels && !(r < double(1 << (level + 1)))) level++;
    const int lw = im.lw[level], lh = im.lh[level];
    const uint32_t* px = im.level[level].get();
    const double qt = Q * t;
    const float haze = haze_of(it.z);
    const double zmin = it.z - 18;
    for (int R = r0; R < r1; ++R) {
        const int sr = std::min(floor_clamp((R + 0.5 + (win_y0 - top) * Q) / qt, p.h - 1) >> level, lh - 1);
        const float* zr = zbuf + size_t(R) * RW;
        uint8_t* mr = mat + size_t(R) * RW;
        uint32_t* cr = col + size_t(R) * RW;
        for (int c = c0; c < c1; ++c) {
            if (!(double(zr[c]) >= zmin)) continue;
            const int sc = std::min(floor_clamp((c + 0.5 - left * Q) / qt, p.w - 1) >> level, lw - 1);
            const uint32_t v = px[size_t(sr) * size_t(lw) + size_t(sc)];
            const uint32_t a = v >> 24;
            if (a == 0) continue;
            if (a == 255) {
                cr[c] = blend(v & 0xFFFFFF, HAZE_RGB, haze);
            } else {
                // Colour bytes are taken as already scaled by alpha, so they are divided back
                // before the haze is mixed in: a byte of 64 at alpha 128 becomes 127. The cap at
                // 255 stops a byte from spilling into the next channel.
                uint32_t un = 0;
                for (int sh = 0; sh <= 16; sh += 8) un |= std::min(255u, ((v >> sh) & 0xFF) * 255 / a) << sh;
                cr[c] = blend(cr[c], blend(un, HAZE_RGB, haze), a / 255.0);
            }
            // Any pixel that is not fully clear sets the code, so a shape drawn later here
            // combines with MAT_MARK.
            mr[c] = MAT_MARK;
        }
    }
}

// Entries are found by the picture's address, not its content. If the pixels behind an address
// change, the old copy is served until image_cache_clear.
const ImageEntry* image_get(const EnhPicture* pic) {
    for (int i = 0; i < nimages; ++i)
        if (amimg[i].picture == pic) return &amimg[i];
    if (nimages >= IMAGES_MAX || pic->w <= 0 || pic->h <= 0 || !pic->pixels) return nullptr;
    ImageEntry& e = amimg[nimages];
    e = ImageEntry{};
    e.picture = pic;
    const size_t n0 = size_t(pic->w) * size_t(pic->h);
    e.level[0].reset(new (std::nothrow) uint32_t[n0]);
    // nimages has not been raised yet, so the slot stays free and a later call tries again.
    if (!e.level[0]) return nullptr;
    std::memcpy(e.level[0].get(), pic->pixels, n0 * 4);
    e.lw[0] = pic->w;
    e.lh[0] = pic->h;
    for (int j = 1; j <= LEVELS_MAX; ++j) {
        const int pw = e.lw[j - 1], ph = e.lh[j - 1];
        const int w = (pw + 1) / 2, h = (ph + 1) / 2;
        uint32_t* dst = new (std::nothrow) uint32_t[size_t(w) * size_t(h)];
        // Running out of memory here is not fatal: nlevels still names the last finished level,
        // and drawing stops at that one.
        if (!dst) break;
        const uint32_t* src = e.level[j - 1].get();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // With an odd side the last column or row is read twice: width 5 gives 3 cells,
                // and the third averages column 4 with itself.
                const int xa = std::min(2 * x, pw - 1), xb = std::min(2 * x + 1, pw - 1);
                const int ya = std::min(2 * y, ph - 1), yb = std::min(2 * y + 1, ph - 1);
                const uint32_t q[4] = {src[ya * pw + xa], src[ya * pw + xb], src[yb * pw + xa], src[yb * pw + xb]};
                uint32_t v = 0;
                for (int sh = 0; sh <= 24; sh += 8) {
                    uint32_t sum = 0;
                    for (uint32_t c : q) sum += (c >> sh) & 0xFF;
                    // Alpha is averaged along with the colours, so edges fade out in the smaller
                    // levels.
                    v |= (sum / 4) << sh;
                }
                dst[y * w + x] = v;
            }
        }
        e.level[j].reset(dst);
        e.lw[j] = w;
        e.lh[j] = h;
        e.nlevels = j;
        // Sides of at most 2 have just been reduced to 1 x 1, so no further level is useful.
        if (!(pw > 2 || ph > 2)) break;
    }
    nimages++;
    return &e;
}

}  // namespace

// Decodes a shape on first use and returns the stored entry afterwards, found by far pointer
// alone. Null means a zero pointer, a full cache, a size out of range or no memory, so callers
// must check.
const SpriteEntry* spr_get(FarPtr p) {
    if (p == 0) return nullptr;
    for (int i = 0; i < ncache; ++i)
        if (cache[i].key == p) return &cache[i];
    if (ncache >= SHAPES_MAX) return nullptr;
    auto rw = [p](int off) { return far_rw(far_add(p, off)); };
    const int wb = rw(0), h = rw(2);
    // Rejects sizes beyond 320 x 200 before anything is allocated. Nothing is stored for a
    // rejected pointer, so the next request checks it afresh.
    if (wb < 1 || wb > SHAPE_MAX_WIDTH_BYTES || h < 1 || h > SHAPE_MAX_HEIGHT) return nullptr;
    SpriteEntry& e = cache[ncache];
    e = SpriteEntry{};
    e.key = p;
    e.w = 8 * wb;
    e.h = h;
    e.hot_x = int16_t(rw(4));
    e.hot_y = int16_t(rw(6));
    // The column is rounded down to a multiple of 4: 143 becomes 140.
    e.scr_x = rw(8) & ~3;
    e.scr_y = int16_t(rw(10));
    // The low three bits of each byte are the plane's colour bits for make_lut. The first byte
    // with a zero low nibble ends the plane list.
    for (int j = 0; j < 4; ++j) e.planes[j] = far_rb(far_add(p, 12 + j));
    while (e.nplanes < 4 && (e.planes[e.nplanes] & 15)) e.nplanes++;
    // The trailing () zeroes the pixels, which matters because planes are ORed in and empty bytes
    // are skipped.
    e.pixels.reset(new (std::nothrow) uint8_t[size_t(e.w) * size_t(h)]());
    if (!e.pixels) return nullptr;
    // The high nibble of the last plane byte is the number of padding bytes after each plane's
    // data.
    const int pad = e.planes[3] >> 4;
    int off = SHAPE_HEADER;
    for (int j = 0; j < e.nplanes; ++j) {
        for (int y = 0; y < h; ++y) {
            for (int b = 0; b < wb; ++b) {
                const uint8_t bits = far_rb(far_add(p, off + y * wb + b));
                if (!bits) continue;
                uint8_t* px = e.pixels.get() + size_t(y) * size_t(e.w) + size_t(8 * b);
                for (int k = 0; k < 8; ++k)
                    if (bits & (0x80 >> k)) px[k] = uint8_t(px[k] | (1 << j));
            }
        }
        off += h * wb + pad;
    }
    // Without reduced levels the shape stays usable: nlevels = 0 makes draw_shape sample the
    // full-size pixels.
    if (!build_levels(e)) {
        e.nlevels = 0;
        for (auto& d : e.level_data) d.reset();
    }
    ncache++;
    return &e;
}

// Draw items keep pointers into these entries, so items queued before a clear must not be drawn
// after it.
void cache_clear() {
    for (int i = 0; i < ncache; ++i) cache[i] = SpriteEntry{};
    ncache = 0;
}

void image_cache_clear() {
    for (int i = 0; i < nimages; ++i) amimg[i] = ImageEntry{};
    nimages = 0;
}

// Turns each pixel value into one EGA operation: raster 2 is AND, 1 is OR, and the remaining case
// XOR. For a single plane of colour 7 under AND, value 1 leaves the mask at 7 and keeps the
// background, while value 0 clears it.
void make_lut(const SpriteEntry& e, int raster, LutEntry lut[16]) {
    // These extra bits apply to every pixel value: hi0 is always cleared by AND, and hi1 is always
    // set by OR or flipped by XOR.
    const uint8_t hi0 = (e.planes[0] >> 4) & 7, hi1 = (e.planes[1] >> 4) & 7;
    for (int v = 0; v < 16; ++v) {
        uint8_t andm = 7, orv = 0, xorv = 0;
        for (int j = 0; j < e.nplanes; ++j) {
            const uint8_t c = e.planes[j] & 7;
            if (v & (1 << j)) {
                orv |= c;
                // A colour bit shared by two set planes cancels out under XOR, while OR keeps it.
                xorv ^= c;
            } else {
                andm = uint8_t(andm & ~c);
            }
        }
        LutEntry& l = lut[v];
        l = LutEntry{};
        if (raster == 2) {
            l.and_mask = uint8_t(andm & ~hi0 & 7);
            // A mask of 7 changes no bit, so such a value counts as transparent for drawing and
            // for coverage.
            l.draw = l.and_mask != 7;
        } else if (raster == 1) {
            l.or_mask = uint8_t(orv | hi1);
            l.draw = l.or_mask != 0;
        } else {
            l.xor_mask = uint8_t(hi1 ^ xorv);
            l.draw = l.xor_mask != 0;
        }
    }
}

// table_off is the DGROUP offset of a far pointer to the shape. The result is null when the list
// is full or the shape cannot be had.
DrawItem* add_item(uint16_t table_off, int raster, int group, int priority, int anchored, double x, double y,
                   double size, double z, float alpha) {
    if (nitems >= ITEMS_MAX) return nullptr;
    const SpriteEntry* s = spr_get(dg_rfar(table_off));
    if (!s) return nullptr;
    DrawItem& it = items[nitems];
    it = DrawItem{};
    it.shape = s;
    it.raster = raster;
    it.group = group;
    it.priority = priority;
    it.seq = nitems;
    it.anchored = uint8_t(anchored);
    it.x = x;
    it.y = y;
    it.size = size;
    it.z = z;
    it.alpha = alpha;
    make_lut(*s, raster, it.lut);
    const float h = haze_of(z);
    // Setting bit 3 turns a material code back into its EGA colour index. Haze is mixed in once
    // here for the item's distance, so the band loop only looks colours up.
    for (int i = 0; i < 8; ++i) it.colours[i] = blend(gfx_palette_rgb(i | 8), HAZE_RGB, h);
    nitems++;
    return &it;
}

DrawItem* add_image(const EnhPicture* pic, int priority, double x, double y, double size, double z, double clip_y) {
    if (!pic || nitems >= ITEMS_MAX) return nullptr;
    const ImageEntry* e = image_get(pic);
    if (!e) return nullptr;
    DrawItem& it = items[nitems];
    it = DrawItem{};
    it.image = e;
    it.group = 1;
    it.raster = 1;
    it.priority = priority;
    it.seq = nitems;
    it.x = x;
    it.y = y;
    it.size = size;
    it.z = z;
    it.clip_y = clip_y;
    nitems++;
    return &it;
}

// Earlier means drawn sooner and so covered by what follows. The group outweighs distance. NaN
// gets a place of its own because comparing it directly would break the ordering std::sort
// requires.
bool item_cmp(const DrawItem& a, const DrawItem& b) {
    if (a.group != b.group) return a.group < b.group;
    const bool an = std::isnan(a.z), bn = std::isnan(b.z);
    if (an != bn) return bn;                     // an unordered distance sorts after
    if (!an && a.z != b.z) return a.z > b.z;     // farther first
    if (a.priority != b.priority) return a.priority < b.priority;
    // std::sort is not stable, so the insertion number keeps equal items in the order they were
    // added.
    return a.seq < b.seq;
}

void sort_items() { std::sort(items, items + nitems, item_cmp); }

// Expects a sorted list. Every band walks all of it, and each draw function clips to the band's
// rows.
void draw_items(int k0, int k1) {
    for (int i = 0; i < nitems; ++i) {
        const DrawItem& it = items[i];
        if (it.shape) draw_shape(it, k0, k1);
        else if (it.image) draw_image(it, k0, k1);
    }
}

// Marks the pixels that the AND mask would change, with x and y as the top left corner. It only
// sets marks, so calls add up until update_cover clears them.
void cover_mask(FarPtr p, int x, int y) {
    const SpriteEntry* e = spr_get(p);
    if (!e) return;
    LutEntry lut[16];
    make_lut(*e, 2, lut);
    for (int r = 0; r < e->h; ++r) {
        const int cy = y + r;
        if (cy < 0 || cy >= COVER_H) continue;
        for (int c = 0; c < e->w; ++c) {
            const int cx = x + c;
            if (cx < 0 || cx >= COVER_W) continue;
            const LutEntry& l = lut[e->pixels[size_t(r) * size_t(e->w) + size_t(c)]];
            if (l.and_mask != 7 || l.or_mask != 0) cover[cy * COVER_W + cx] = 1;
        }
    }
}

// Rebuilds the cover mask from the current game state, dropping anything enh_cover_sprite added
// before.
void update_cover() {
    std::memset(cover, 0, sizeof cover);
    for (int y = 27; y <= 43; ++y) std::memset(cover + y * COVER_W + 240, 1, 80);
    if (const SpriteEntry* e = spr_get(dg_rfar(DG_ROAD_WINDOW_MASK))) cover_mask(e->key, e->scr_x, e->scr_y);
    if (dg_rb(DG_COP_STATE) == COP_LEAVING && dg_rb(DG_COP_TIMER) == 0) {
        // The whole rectangle is protected here, not just the drawn pixels.
        if (const SpriteEntry* e = spr_get(dg_rfar(DG_PULLED_OVER))) {
            for (int y = std::max(0, e->scr_y); y < std::min(COVER_H, e->scr_y + e->h); ++y)
                for (int x = std::max(0, e->scr_x); x < std::min(COVER_W, e->scr_x + e->w); ++x)
                    cover[y * COVER_W + x] = 1;
        }
    }
    if (dg_rb(DG_DRIVE_STATE) == DRIVE_FINISHING) {
        bool has_text = true;
        uint16_t at = DG_FINISH_TEXT;
        if (dg_rw(DG_STAGE) == 4) {
            if (dg_rb(DG_ENDING_DONE) == 1) has_text = false;
            else at = DG_FINISH_TEXT_LAST;
        }
        const int n = dg_rw(DG_GLYPH_HEIGHT);
        if (has_text && n > 0) {
            char text[TEXT_CAP];
            const int len = int(dg_text(at, text, sizeof text));
            // Centres the text on column 160 at 8 pixels a character: 10 characters cover columns
            // 120 to 199.
            const int x0 = std::max(0, 160 - 4 * len), x1 = std::min(COVER_W - 1, 159 + 4 * len);
            for (int y = 80; y <= std::min(COVER_H - 1, 79 + n); ++y)
                for (int x = x0; x <= x1; ++x) cover[y * COVER_W + x] = 1;
        }
    }
    // From here on, any pixel the game changes differs from the snapshot, and paste_road keeps it
    // within the DOS road rows.
    for (int p = 0; p < 4; ++p) std::memcpy(vram_snap[p], gfx_ega_plane(p), PLANE_BYTES);
}

}  // namespace enh

// Adds one shape at its own screen position to the present mask. dirty is set even when the shape
// cannot be loaded.
void enh_cover_sprite(FarPtr shape) {
    if (const enh::SpriteEntry* e = enh::spr_get(shape)) enh::cover_mask(shape, e->scr_x, e->scr_y);
    enh::dirty = true;
}
