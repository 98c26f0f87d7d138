// The band rasterizer of the enhanced road view: one call draws one band of
// output rows into the supersampled buffers, front to back with a depth buffer
// (a pixel is written only while it is empty), then downsamples it in linear
// light; a second pass sharpens it. Bands run on the worker pool and write only
// their own rows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "enhanced/enh_internal.h"

namespace enh {

namespace {

// Turns the projected road rows into pixels. render_band resets its rows, draws road, cliff and
// drop for each pair of neighbouring road rows from near to far, lets sky_pass colour what stayed
// empty, then draws the items and averages the result into soft. The strips share three values per
// internal row: row_filled counts painted pixels, row_suffix is a column from which everything to
// the right is painted, and row_claimed says that the ground on the right has been laid.
// sharpen_band reads soft one row beyond its own band, so all bands must be rendered before it
// runs.
constexpr uint32_t MARK_RGB = 0xF2F2F2;
constexpr uint32_t ROAD_RGB[2] = {0x1E1E22, 0x27272C};
constexpr uint32_t EDGE_RGB[2] = {0x5C5C5C, 0x4C4C4C};
constexpr uint32_t DIRT_RGB = 0x241C16;
constexpr uint32_t GRASS_FAR_RGB = 0x5F6A3A;
constexpr uint32_t MOUNTAIN_FAR_RGB = 0x99B5CA;
constexpr uint32_t SNOW_RGB = 0xEAF1F6;
constexpr uint32_t MOUNTAIN_NEAR_RGB = 0x6A8599;
// Screen pixels the slope moves left for each pixel it goes down.
constexpr double HILL_LEAN = 0.8333333333333334;
constexpr double WIDE_ROAD = 1.2232142857142858;
// Height of each cloud layer's anchor above the horizon, in screen pixels.
constexpr double CLOUD_DY[4] = {17, 20, 35, 38};

uint32_t hash32(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}
// Takes the low 24 bits of the hash, so the result lies in [0, 1) and 1 itself is not reached.
double hash_value(uint32_t n) { return double(hash32(n) & 0xFFFFFF) / 16777216.0; }
// Eases 0 to 1 with zero slope at both ends, which hides the joints between noise cells.
double smooth(double t) { return t * t * (3 - 2 * t); }

// The first internal column (or row offset) whose centre lies at or after v.
inline int cell_at(double v) {
    // Cell c has its centre at (c + 0.5) / Q. With Q = 4, v = 1.0 gives ceil(3.5) = 4, whose
    // centre is 1.125, while cell 3 lies at 0.875. Using this for both ends of a half-open range
    // lets adjoining shapes meet without a gap or a shared pixel.
    const double c = std::ceil(v * Q - 0.5);
    // Limited before the cast, because converting a double outside the range of int is undefined.
    if (c < -1e9) return -1000000000;
    if (c > 1e9) return 1000000000;
    return int(c);
}
inline int row_at(double y) { return cell_at(y - win_y0); }
inline double row_y(int k) { return (k + 0.5) / Q + win_y0; }

// Paints the empty pixels of internal row k in columns [c0, c1); returns how many.
int fill_empty(int k, int c0, int c1, uint32_t colour, uint8_t code, float depth) {
    // Columns are not clipped here: callers must keep them within 0 and RW, and an empty range
    // paints nothing. Callers add the returned count to row_filled, which is how full rows come to
    // be skipped later.
    float* zr = zbuf + size_t(k) * RW;
    uint32_t* cr = col + size_t(k) * RW;
    uint8_t* mr = mat + size_t(k) * RW;
    int filled = 0;
    for (int c = c0; c < c1; ++c) {
        if (zr[c] != EMPTY_DEPTH) continue;
        zr[c] = depth;
        cr[c] = colour;
        mr[c] = code;
        filled++;
    }
    return filled;
}
// On screen 1/z is linear, not z. Halfway between depths 100 and 300 this gives 150 rather than
// 200. A is the end where u is 0, so the argument order must match the caller's u.
inline float inv_lerp_z(double invA, double invB, double u) { return float(1.0 / (invA + u * (invB - invA))); }

// One road strip between the near row N and the far row F (step 2a).
void road_strip(const RoadRow& N, const RoadRow& F, int k0, int k1) {
    // Screen y grows downwards, so a far row that is not above the near one shows no road surface.
    // The test also keeps the division by N.sy - F.sy away from zero.
    if (!(F.sy + 1e-9 < N.sy)) return;
    const int a = std::max(k0, row_at(F.sy)), b = std::min(k1, row_at(N.sy));
    // Phases 4 to 7 are the gaps of the broken line, and bit 1 picks the shade of road and edge.
    // On a normal road the broken line is at x; on a wide one the line at x is continuous and the
    // broken line runs at x + K.
    const bool dashed = (F.phase & 4) != 0;
    const int alt = (F.phase >> 1) & 1;
    const bool wide = F.width > WIDE_ROAD;
    const double invN = 1 / N.z, invF = 1 / F.z;
    for (int k = a; k < b; ++k) {
        if (row_filled[k] == RW) continue;
        const double y = row_y(k);
        // Here u is 0 at the far row and 1 at the near one, the reverse of the cliff and drop
        // strips, hence invF comes first below.
        const double u = (y - F.sy) / (N.sy - F.sy);
        const double x = F.sx + (N.sx - F.sx) * u;
        const double K = F.scale + (N.scale - F.scale) * u;
        const double w = F.width + (N.width - F.width) * u;
        const float z = inv_lerp_z(invF, invN, u);
        const float h = haze_of(z);
        const double hm = 0.65 * h;
        // The half width is at least half an internal pixel, so a distant line still covers one
        // pixel centre instead of flickering away.
        const double mark = std::max(0.5 / Q, 0.03 * K);
        const uint32_t mark_c = blend(MARK_RGB, HAZE_RGB, hm);
        // Marks go down before the road, because the road fills just the pixels that are still
        // empty and would otherwise hide them.
        if (!dashed || wide) span(k, x - mark, x + mark, mark_c, MAT_MARK, z);
        if (!dashed && wide) span(k, x + K - mark, x + K + mark, mark_c, MAT_MARK, z);
        const uint32_t edge_c = blend(EDGE_RGB[alt], HAZE_RGB, hm);
        span(k, x - 1.25 * K, x - K, edge_c, MAT_EDGE, z);
        span(k, x - K, x + w * K, blend(ROAD_RGB[alt], HAZE_RGB, hm), MAT_ROAD, z);
        span(k, x + w * K, x + w * K + 0.25 * K, edge_c, MAT_EDGE, z);
        // The nearest strip on a row lays the ground out to the right border. A farther strip seen
        // on the same row, say beyond a crest, must not do so, or its ground would cover
        // everything still empty to its right.
        if (!row_claimed[k]) {
            row_claimed[k] = 1;
            span(k, x + w * K + 0.25 * K, 1e6, blend(cliff_colour, HAZE_RGB, h), MAT_GROUND, z);
        }
    }
}

inline double jitter(double J, double d) {
    // The outline starts flush with the road edge and reaches the full offset J after 6 pixels; at
    // d = 3 it is J / 2.
    if (d <= 0) return 0;
    if (d < 6) return J * smooth(d / 6);
    return J;
}

// The cliff rising on the right of the strip (step 2b).
void cliff_strip(int j, const RoadRow& N, const RoadRow& F, int k0, int k1) {
    // Outer border of the right-hand road edge, the same x at which road_strip starts the ground.
    const double eN = N.sx + (N.width + 0.25) * N.scale, eF = F.sx + (F.width + 0.25) * F.scale;
    const int lim = std::min(k1, row_at(std::max(N.sy, F.sy)));
    if (lim <= k0) return;
    // The nearest strip is exempt because it is filled to the right border, beyond the shape this
    // test looks at.
    if (j > 0 && strip_offscreen(eN, N.sy, eF, F.sy, cliff_lean, k0, lim)) return;
    const double invN = 1 / N.z, invF = 1 / F.z;
    const double top = std::min(N.sy, F.sy);
    for (int k = lim - 1; k >= k0; --k) {
        const double y = row_y(k);
        const double dN = N.sy - y, dF = F.sy - y;
        const double J = cliff_jag[k];
        const double xN = eN + dN * cliff_lean + jitter(J, dN);
        const double xF = eF + dF * cliff_lean + jitter(J, dF);
        int c0, c1;
        const bool flat = std::fabs(xF - xN) < 1e-9;
        if (j == 0) {
            if (row_filled[k] == RW) continue;
            c0 = cell_at(std::min(xN, xF));
            c1 = RW;
        } else {
            // Rows are walked upwards and the break drops the rest of the strip, counting on the
            // lean to carry the face further right with height. It comes before the filled-row
            // test so that full rows can end the walk too.
            if (xN > 320 && xF > 320) break;
            if (row_filled[k] == RW || flat) continue;
            c0 = cell_at(std::min(xN, xF));
            c1 = std::min(RW, cell_at(std::max(xN, xF)));
        }
        // Columns from the suffix on are already painted, so the run can stop there.
        const int suffix = row_suffix[k];
        const int from = std::max(0, c0), to = std::min(c1, suffix);
        if (from >= to) continue;
        float* zr = zbuf + size_t(k) * RW;
        uint32_t* cr = col + size_t(k) * RW;
        uint8_t* mr = mat + size_t(k) * RW;
        const double dQ = (xF - xN) * Q;
        const double xNQ = xN * Q;
        const bool whole = y <= top;        // every pixel of the run is cliff
        bool all_cliff = true;
        int filled = 0;
        if (whole && !tuning.cliff_direct_depth && !flat) {
            // u is monotonic in the column: find where its clamps start and end,
            // fill the clamped ends with their one depth, and step 1/z (linear in
            // u) along the columns between them.
            const double span_u = invF - invN;
            // Sorts a column into left clamp (0), middle (1) or right clamp (2). When the far line
            // is on the left, dQ is negative and u falls with the column, so the result is
            // mirrored to keep it from decreasing, as first_key needs.
            auto key = [&](int c) {
                const double u = (c + 0.5 - xNQ) / dQ;
                const int r = u <= 0 ? 0 : u >= 1 ? 2 : 1;
                return dQ > 0 ? r : 2 - r;
            };
            // The first column with key >= want: start where the line says and
            // step to the exact column (key is monotonic).
            auto first_key = [&](int want, double guess) {
                // The guess is clamped to the run before the cast, since it can lie far outside
                // it. The two loops then correct any rounding in the guess.
                int c = guess < from ? from : guess > to ? to : int(std::ceil(guess));
                while (c > from && key(c - 1) >= want) --c;
                while (c < to && key(c) < want) ++c;
                return c;
            };
            // Column c has its centre at c + 0.5, hence the half subtracted from both crossings.
            const double at0 = xNQ - 0.5, at1 = xNQ + dQ - 0.5;   // where u is 0 and 1
            const int b1 = first_key(1, dQ > 0 ? at0 : at1);
            const int b2 = std::max(b1, first_key(2, dQ > 0 ? at1 : at0));
            // Written with u as 0.0 and 1.0 to follow inv_lerp_z step by step: invN + (invF -
            // invN) can differ from invF in its last bits, and the depths should match those of
            // the per-pixel branch.
            const float z_lo = float(1.0 / (invN + 0.0 * span_u)), z_hi = float(1.0 / (invN + 1.0 * span_u));
            auto fill_const = [&](int c0, int c1, float z) {
                filled += fill_empty(k, c0, c1, cliff_tab[haze_index(z)], MAT_GROUND, z);
            };
            fill_const(from, b1, dQ > 0 ? z_lo : z_hi);
            // Blocks of columns: 1/z steps in BLOCK lanes at once, so the
            // divisions of a block do not wait on each other.
            constexpr int BLOCK = 8;
            // Value of 1/z at the centre of column b1; lane q starts q columns further on, and
            // each block moves all lanes by 8 columns.
            const double inv0 = invN + ((b1 + 0.5 - xNQ) / dQ) * span_u;
            const double dinv = span_u / dQ;
            double lane[BLOCK];
            for (int q = 0; q < BLOCK; ++q) lane[q] = inv0 + q * dinv;
            for (int c = b1; c < b2; c += BLOCK) {
                float zs[BLOCK];
                for (int q = 0; q < BLOCK; ++q) zs[q] = float(1.0 / lane[q]);
                for (int q = 0; q < BLOCK; ++q) lane[q] += BLOCK * dinv;
                // The last block may be partial. Its spare lanes are computed but not stored.
                const int n = std::min(BLOCK, b2 - c);
                for (int q = 0; q < n; ++q) {
                    if (zr[c + q] != EMPTY_DEPTH) continue;
                    zr[c + q] = zs[q];
                    cr[c + q] = cliff_tab[haze_index(zs[q])];
                    mr[c + q] = MAT_GROUND;
                    filled++;
                }
            }
            fill_const(b2, to, dQ > 0 ? z_hi : z_lo);
        } else {
            for (int c = from; c < to; ++c) {
                if (zr[c] != EMPTY_DEPTH) continue;
                // A flat strip gets here only as the nearest one; u = 0 gives it the near depth
                // and avoids dividing by zero.
                const double u = flat ? 0.0 : std::clamp((c + 0.5 - xNQ) / dQ, 0.0, 1.0);
                // The row crosses the slanted foot of the cliff, and pixels below that line are
                // left empty for later strips or the sky.
                if (!whole && !(y <= N.sy + (F.sy - N.sy) * u)) {
                    all_cliff = false;
                    continue;
                }
                const float z = inv_lerp_z(invN, invF, u);
                zr[c] = z;
                cr[c] = cliff_tab[haze_index(z)];
                mr[c] = MAT_GROUND;
                filled++;
            }
        }
        row_filled[k] += filled;
        // The suffix may move left only if the run reached the old one and left no hole. With a
        // suffix of 900, a run over 600 to 1000 paints up to 900 and moves it to 600.
        if (all_cliff && c1 >= suffix && from < suffix) row_suffix[k] = from;
    }
}

uint32_t slope_colour(double d) {
    if (d < 7) return DIRT_RGB;
    if (d > 60) return GRASS_FAR_RGB;
    // Fixed-point fade in 256 steps. At d = 30, g is 128 and the colour 0x545835; at d = 60, g is
    // 256 and the sum is exactly GRASS_FAR_RGB, so there is no seam at the upper limit.
    const int g = int(float(d / 60) * 256);
    const uint32_t r = 0x4A + ((21 * g) >> 8), gg = 0x46 + ((36 * g) >> 8), b = 0x30 + ((10 * g) >> 8);
    return r << 16 | gg << 8 | b;
}

// The drop falling on the left of the strip, its face and the slope below (step 2c).
void drop_strip(const RoadRow& N, const RoadRow& F, int k0b, int k1) {
    // Outer border of the left-hand road edge, where the drop begins. The strip covers rows below
    // this line, whereas the cliff covers rows above its own.
    const double lN = N.sx - 1.25 * N.scale, lF = F.sx - 1.25 * F.scale;
    const int k0 = std::max(k0b, row_at(std::min(N.sy, F.sy)));
    if (k0 >= k1) return;
    if (strip_offscreen(lN, N.sy, lF, F.sy, HILL_LEAN, k0, k1)) return;
    // The face ends at a drop of 7, and drop is pixels * z / 180, so it reaches 7 * 180 / z = 1260
    // / z pixels down. At z = 126 that is 10 pixels. The smaller z gives the longer reach, so no
    // face pixel lies past kend.
    const int kend = row_at(std::max(N.sy, F.sy) + 1260 / std::min(N.z, F.z));
    const double invN = 1 / N.z, invF = 1 / F.z;
    const bool face_flat = std::fabs(lF - lN) <= 1e-9;
    for (int k = k0; k < k1; ++k) {
        const double y = row_y(k);
        const double dN = y - N.sy, dF = y - F.sy;
        const double sN = lN - HILL_LEAN * dN, sF = lF - HILL_LEAN * dF;
        bool face = true;
        if (k > kend || face_flat) {
            // Both slope lines move left going down, so once they are off screen the strip is
            // finished. The margin of 2.5 pixels is there because sN and sF do not include the
            // jitter. While a face is possible the loop must go on, as the face stays between lN
            // and lF.
            if (sN + 2.5 < 0 && sF + 2.5 < 0) break;
            face = false;
        }
        if (row_filled[k] == RW) continue;
        const double J = hill_jag[k];
        const double a = sN + jitter(J, dN), b = sF + jitter(J, dF);
        const int suffix = row_suffix[k];
        float* zr = zbuf + size_t(k) * RW;
        uint32_t* cr = col + size_t(k) * RW;
        uint8_t* mr = mat + size_t(k) * RW;
        int filled = 0;
        if (face) {
            const int from = std::max(0, cell_at(std::min(lN, lF)));
            const int to = std::min(suffix, cell_at(std::max(lN, lF)));
            for (int c = from; c < to; ++c) {
                if (zr[c] != EMPTY_DEPTH) continue;
                const double x = (c + 0.5) / Q;
                const double u = (x - lN) / (lF - lN);
                const float z = inv_lerp_z(invN, invF, u);
                const double d = (y - (N.sy + (F.sy - N.sy) * u)) * z / 180;
                // Pixels above the road edge or more than 7 below it are not face; the slope pass
                // that follows may still take the latter.
                if (d < 0 || d > 7) continue;
                zr[c] = z;
                cr[c] = blend(DIRT_RGB, HAZE_RGB, haze_of(z));
                mr[c] = MAT_GROUND;
                filled++;
            }
        }
        if (std::fabs(b - a) >= 1e-9) {
            const int from = std::max(0, cell_at(std::min(a, b)));
            const int to = std::min(suffix, cell_at(std::max(a, b)));
            for (int c = from; c < to; ++c) {
                if (zr[c] != EMPTY_DEPTH) continue;
                const double x = (c + 0.5) / Q;
                const double u = std::clamp((x - a) / (b - a), 0.0, 1.0);
                const double e = N.sy + (F.sy - N.sy) * u;
                // Above the strip's edge line there is no slope, so the pixel stays empty.
                if (e > y) continue;
                const float z = inv_lerp_z(invN, invF, u);
                const double d = z * (y - e) / 180;
                zr[c] = z;
                cr[c] = blend(slope_colour(d), HAZE_RGB, haze_of(z));
                mr[c] = MAT_GROUND;
                filled++;
            }
        }
        row_filled[k] += filled;
    }
}

// The valley terrain colour of output pixel (i, j) below the horizon.
uint32_t valley_pixel(int i, int j) {
    const int L = OK;
    const double y = (i + 0.5) / L + win_y0;
    // Ground distance for this row: 10800 at 10 pixels below the horizon, 1080 at 100. The row
    // must lie below the horizon, which below_horizon checks with the same y.
    const double t = 108000 / (y - HORIZON_Y);
    const float a = float((1 - std::exp(-t / 45000)) * 0.6);
    const double v = std::exp(-t / 30000);
    const double u = ((j + 0.5) / L - 120) * t / 150;
    // Turns the view offset into world coordinates, so the pattern stays fixed to the ground as
    // the camera moves and turns.
    const double X = cam_x + bg_sv * t + bg_cv * u;
    const double Z = cam_z + bg_cv * t - bg_sv * u;
    // With distance v goes to 0 and n to 0.5, so the pattern fades to a plain colour instead of
    // shimmering. The two colour ramps below meet at n = 0.5.
    const double n = 0.5 + v * (0.6 * noise2(X / 2600, Z / 2600, 11) + 0.4 * noise2(X / 800, Z / 800, 23) - 0.5);
    float r, g, b;
    if (n < 0.5) {
        const float s = float(2 * n);
        r = 0.30980393f + 0.18823528f * s;
        g = 0.47843137f + 0.12549022f * s;
        b = 0.22745098f + 0.070588246f * s;
    } else {
        const float s = float(2 * (n - 0.5));
        r = 0.49803922f + 0.10588238f * s;
        g = 0.6039216f - 0.04705882f * s;
        b = 0.29803923f + 0.04705882f * s;
    }
    // Dark patches appear where the noise exceeds 0.62 and, close to the camera, are at full
    // strength from about 0.95.
    const double w = v * 3 * (noise2(X / 420, Z / 420, 37) - 0.62);
    if (w > 0) {
        const float f = float(std::min(1.0, w));
        r += f * (0.18431373f - r);
        g += f * (0.33333334f - g);
        b += f * (0.1882353f - b);
    }
    r += a * (0.7764706f - r);
    g += a * (0.8862745f - g);
    b += a * (0.9254902f - b);
    return pack(r, g, b);
}

bool below_horizon(int i) { return (i + 0.5) / OK + win_y0 > HORIZON_Y; }

// The colour of an empty pixel above the horizon (step 4).
uint32_t sky_pixel(int k, int c, double y, uint32_t near_c, uint32_t far_c, uint32_t snow_c) {
    // Tested from front to back: near mountains, far mountains with their snow, cloud layers 3
    // down to 0, then plain sky.
    if (y >= near_top[c]) return near_c;
    if (y >= far_top[c]) return y < snow[c] ? snow_c : far_c;
    for (int l = 3; l >= 0; --l) {
        const EnhPicture* p = clouds[l];
        if (!p) continue;
        const double x = (c + 0.5) / Q;
        const int px = int(std::floor(x - (cloud_x[l] - p->ox)));
        const int py = int(std::floor(y - (HORIZON_Y - CLOUD_DY[l] - p->oy)));
        if (px < 0 || py < 0 || px >= p->w || py >= p->h) continue;
        const uint32_t v = p->pixels[size_t(py) * size_t(p->w) + size_t(px)];
        // A zero top byte lets the next layer show through. An opaque pixel with colour zero takes
        // the sky colour instead and still hides the layers behind it.
        if (!(v >> 24)) continue;
        return (v & 0xFFFFFF) ? (v & 0xFFFFFF) : sky[k];
    }
    return sky[k];
}

void sky_pass(int o0, int o1) {
    std::vector<uint8_t> done;
    for (int i = o0; i < o1; ++i) {
        const bool low = below_horizon(i);
        uint32_t* vrow = valley + size_t(i) * OW;
        if (low) {
            if (tuning.valley_everywhere) {
                for (int j = 0; j < OW; ++j) vrow[j] = valley_pixel(i, j);
            } else {
                // Marks which entries of vrow are current. Each valley colour is worked out at its
                // first use and shared by the internal pixels of that output pixel, so fully
                // covered pixels cost no noise.
                done.assign(size_t(OW), 0);
            }
        }
        for (int k = i * SSF; k < (i + 1) * SSF; ++k) {
            if (row_filled[k] == RW) continue;
            const float* zr = zbuf + size_t(k) * RW;
            uint32_t* cr = col + size_t(k) * RW;
            uint8_t* mr = mat + size_t(k) * RW;
            const int suffix = row_suffix[k];
            if (low) {
                for (int c = 0; c < suffix; ++c) {
                    if (zr[c] != EMPTY_DEPTH) continue;
                    const int j = c / SSF;
                    if (!tuning.valley_everywhere && !done[size_t(j)]) {
                        vrow[j] = valley_pixel(i, j);
                        done[size_t(j)] = 1;
                    }
                    cr[c] = vrow[j];
                    mr[c] = MAT_SKY;
                }
                continue;
            }
            const double y = row_y(k);
            const uint32_t near_c = blend(MOUNTAIN_NEAR_RGB, HAZE_RGB, 0.05 + 0.55 * mist[k]);
            const uint32_t far_c = blend(MOUNTAIN_FAR_RGB, HAZE_RGB, 0.05 + 0.45 * mist[k]);
            const uint32_t snow_c = blend(SNOW_RGB, HAZE_RGB, 0.05 + 0.45 * mist[k]);
            for (int c = 0; c < suffix; ++c) {
                if (zr[c] != EMPTY_DEPTH) continue;
                // Depth and row_filled are left alone: a sky pixel keeps EMPTY_DEPTH when
                // draw_items runs, and the material code alone tells it apart.
                cr[c] = sky_pixel(k, c, y, near_c, far_c, snow_c);
                mr[c] = MAT_SKY;
            }
        }
    }
}

}  // namespace

// Output row i from 2 x 2 blocks; as below, with the block compares unrolled.
static void downsample_row2(int i) {
    uint32_t* dst = soft + size_t(i) * OW;
    const uint32_t* top = col + size_t(2 * i) * RW;
    const uint32_t* bottom = top + RW;
    uint32_t p0 = 0, p1 = 0, p2 = 0, p3 = 0, prev_out = 0;
    bool have_prev = false;
    for (int j = 0; j < OW; ++j) {
        const uint32_t a = top[2 * j], b = top[2 * j + 1], c = bottom[2 * j], d = bottom[2 * j + 1];
        if (a == b && a == c && a == d) {
            dst[j] = a & 0xFFFFFF;
            continue;
        }
        // Compares with the last block that was averaged; uniform blocks in between do not replace
        // it.
        if (have_prev && a == p0 && b == p1 && c == p2 && d == p3) {
            dst[j] = prev_out;
            continue;
        }
        // Starting at 2 rounds the division by 4 to nearest: linear values 10, 10, 11 and 12 give
        // 45 >> 2 = 11.
        uint32_t r = 2, g = 2, bl = 2;
        for (uint32_t v : {a, b, c, d}) {
            r += to_linear[(v >> 16) & 0xFF];
            g += to_linear[(v >> 8) & 0xFF];
            bl += to_linear[v & 0xFF];
        }
        prev_out = uint32_t(to_srgb[r >> 2]) << 16 | uint32_t(to_srgb[g >> 2]) << 8 | to_srgb[bl >> 2];
        p0 = a, p1 = b, p2 = c, p3 = d;
        have_prev = true;
        dst[j] = prev_out;
    }
}

void downsample(int o0, int o1) {
    const int n = SSF * SSF;
    const uint32_t half = uint32_t(n / 2);
    for (int i = o0; i < o1; ++i) {
        uint32_t* dst = soft + size_t(i) * OW;
        // Sixteen entries hold a block of 4 x 4, so SSF must not exceed 4.
        uint32_t prev[16] = {};                 // the last averaged block and its result
        uint32_t prev_out = 0;
        bool have_prev = false;
        if (SSF == 2) {
            downsample_row2(i);
            continue;
        }
        for (int j = 0; j < OW; ++j) {
            // A uniform block maps to itself: the tables invert each other.
            const uint32_t* first = col + size_t(i * SSF) * RW + size_t(j) * SSF;
            bool uniform = true;
            for (int dy = 0; dy < SSF && uniform; ++dy)
                for (int dx = 0; dx < SSF; ++dx)
                    if (first[size_t(dy) * RW + size_t(dx)] != first[0]) {
                        uniform = false;
                        break;
                    }
            if (uniform) {
                dst[j] = first[0] & 0xFFFFFF;
                continue;
            }
            // Runs of equal blocks (a sky gradient, a flat strip) repeat their result.
            bool same = have_prev;
            for (int dy = 0; dy < SSF && same; ++dy)
                for (int dx = 0; dx < SSF; ++dx)
                    if (first[size_t(dy) * RW + size_t(dx)] != prev[dy * SSF + dx]) {
                        same = false;
                        break;
                    }
            if (same) {
                dst[j] = prev_out;
                continue;
            }
            for (int dy = 0; dy < SSF; ++dy)
                for (int dx = 0; dx < SSF; ++dx) prev[dy * SSF + dx] = first[size_t(dy) * RW + size_t(dx)];
            have_prev = true;
            // Half the divisor is added first so that the division rounds to nearest.
            uint32_t r = half, g = half, b = half;
            for (int dy = 0; dy < SSF; ++dy) {
                const uint32_t* src = col + size_t(i * SSF + dy) * RW + size_t(j) * SSF;
                for (int dx = 0; dx < SSF; ++dx) {
                    const uint32_t v = src[dx];
                    r += to_linear[(v >> 16) & 0xFF];
                    g += to_linear[(v >> 8) & 0xFF];
                    b += to_linear[v & 0xFF];
                }
            }
            r /= uint32_t(n);
            g /= uint32_t(n);
            b /= uint32_t(n);
            prev_out = uint32_t(to_srgb[r]) << 16 | uint32_t(to_srgb[g]) << 8 | to_srgb[b];
            dst[j] = prev_out;
        }
    }
}

uint32_t blend(uint32_t a, uint32_t b, double t) {
    // t must stay within 0 and 1, since channels are masked and not clamped. At 256 steps the
    // result is exactly b. The shift rounds down for negative differences too: from 10 to 9 at t =
    // 0.5 gives 9, and from 9 to 10 also gives 9.
    const int c = int(t * 256);
    uint32_t r = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
        const int ca = int((a >> sh) & 0xFF), cb = int((b >> sh) & 0xFF);
        r |= uint32_t((ca + (((cb - ca) * c) >> 8)) & 0xFF) << sh;
    }
    return r;
}

uint32_t pack(float r, float g, float b) {
    auto ch = [](float v) {
        // Rounds to nearest before clamping, so 0.5 becomes 128; values outside 0 to 1 end at 0 or
        // 255.
        const int i = int(v * 255.0f + 0.5f);
        return uint32_t(std::clamp(i, 0, 255));
    };
    return ch(r) << 16 | ch(g) << 8 | ch(b);
}

double noise1(double x, int period, uint32_t seed) {
    const double fi = std::floor(x);
    const double t = x - fi;
    const long long i = (long long)fi;
    // The remainder of a negative number is negative in C++, so it is folded back into 0 to period
    // - 1. For x = -0.25 and period 8 the cell is 7, t is 0.75 and the right neighbour wraps to 0.
    // The period must be positive.
    const long long e = ((i % period) + period) % period;
    const double lo = hash_value(seed + uint32_t(e) * 0x9E3779B1u);
    const double hi = hash_value(seed + uint32_t((e + 1) % period) * 0x9E3779B1u);
    return lo + (hi - lo) * smooth(t);
}

double noise2(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    // Multiplication wraps modulo 2^32, so adding the constant once more gives the product for the
    // next cell. Neighbouring cells thus hash the same corners and the noise has no seams.
    const uint32_t A = uint32_t(int32_t((long long)fx)) * 0x9E3779B1u;
    const uint32_t B = uint32_t(int32_t((long long)fy)) * 0x85EBCA77u;
    const double c00 = hash_value(seed ^ A ^ B);
    const double c10 = hash_value(seed ^ (A + 0x9E3779B1u) ^ B);
    const double c01 = hash_value(seed ^ A ^ (B + 0x85EBCA77u));
    const double c11 = hash_value(seed ^ (A + 0x9E3779B1u) ^ (B + 0x85EBCA77u));
    const double sx = smooth(x - fx), sy = smooth(y - fy);
    const double top = c00 + (c10 - c00) * sx, bottom = c01 + (c11 - c01) * sx;
    return top + (bottom - top) * sy;
}

void span(int row, double a, double b, uint32_t colour, uint8_t code, float depth) {
    const int x0 = std::max(0, cell_at(a));
    const int x1 = std::min(RW, cell_at(b));
    if (x0 >= x1) return;
    int& suffix = row_suffix[row];
    const int lim = std::min(x1, suffix);
    row_filled[row] += fill_empty(row, x0, lim, colour, code, depth);
    // If the span reaches the suffix, everything from x0 on is now painted. With a suffix of 1280,
    // a span over 800 to 1280 moves it to 800, and one over 500 to 800 then moves it to 500.
    // Columns before the suffix may be painted as well; it is a bound, not an exact count.
    if (x0 < suffix && suffix <= x1) suffix = x0;
}

bool strip_offscreen(double eN, double yN, double eF, double yF, double lean, int k0, int k1) {
    // The strip's sides are straight, so their extremes lie on the first and last row. The range
    // must not be empty; both callers return before this if it is.
    const double yt = row_y(k0), yb = row_y(k1 - 1);
    const double v[4] = {eN + (yN - yt) * lean, eN + (yN - yb) * lean, eF + (yF - yt) * lean, eF + (yF - yb) * lean};
    const double lo = std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
    const double hi = std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
    return hi + 2.5 < 0 || lo > 320;
}

void render_band(int index) {
    const int o0 = band_edge[index], o1 = band_edge[index + 1];
    const int k0 = SSF * o0, k1 = SSF * o1;
    if (k0 >= k1) return;
    // Only depth is cleared. Colour and material need no reset, because sky_pass writes each pixel
    // the strips left empty.
    std::fill(zbuf + size_t(k0) * RW, zbuf + size_t(k1) * RW, EMPTY_DEPTH);
    for (int k = k0; k < k1; ++k) {
        row_claimed[k] = 0;
        row_filled[k] = 0;
        row_suffix[k] = RW;
    }
    for (int j = 0; j < nrows; ++j) {
        const RoadRow& N = rows[j];
        // Reads one entry past the strip index, so rows must hold nrows + 1 valid entries, nearest
        // first.
        const RoadRow& F = rows[j + 1];
        road_strip(N, F, k0, k1);
        cliff_strip(j, N, F, k0, k1);
        drop_strip(N, F, k0, k1);
    }
    sky_pass(o0, o1);
    draw_items(k0, k1);
    downsample(o0, o1);
}

void sharpen_band(int index) {
    const int o0 = band_edge[index], o1 = band_edge[index + 1];
    // The factor 256 here and the shift by 10 below add sharpen times a quarter of the Laplacian.
    // With sharpen 0.5, a centre of 100 and four neighbours of 80, lap is 80 and the result is 100
    // + (80 * 128 >> 10) = 110.
    const int m = int(256 * sharpen);
    for (int i = o0; i < o1; ++i) {
        const uint32_t* row = soft + size_t(i) * OW;
        // At the frame's borders the pixel itself stands in for the missing neighbour. The result
        // goes to out, so neighbouring rows still read unsharpened values from soft.
        const uint32_t* up = i > 0 ? row - OW : row;
        const uint32_t* down = i < OH - 1 ? row + OW : row;
        uint32_t* dst = out + size_t(i) * OW;
        bool have = false;
        uint32_t pc = 0, pu = 0, pd = 0, pl = 0, pr = 0, pv = 0;
        for (int j = 0; j < OW; ++j) {
            const uint32_t c = row[j], u = up[j], d = down[j];
            const uint32_t l = j > 0 ? row[j - 1] : c, r = j < OW - 1 ? row[j + 1] : c;
            if (u == c && d == c && l == c && r == c) {      // flat: nothing to sharpen
                dst[j] = c;
                continue;
            }
            if (have && c == pc && u == pu && d == pd && l == pl && r == pr) {   // same neighbourhood again
                dst[j] = pv;
                continue;
            }
            uint32_t v = 0;
            for (int sh = 0; sh <= 16; sh += 8) {
                const int cc = int((c >> sh) & 0xFF);
                const int lap = 4 * cc - int((u >> sh) & 0xFF) - int((d >> sh) & 0xFF) - int((l >> sh) & 0xFF) -
                                int((r >> sh) & 0xFF);
                v |= uint32_t(std::clamp(cc + ((lap * m) >> 10), 0, 255)) << sh;
            }
            dst[j] = v;
            have = true;
            pc = c, pu = u, pd = d, pl = l, pr = r, pv = v;
        }
    }
}

}  // namespace enh
