// The kit's item map: items placed by offset, checked for overlap, assembled
// into the padded load module.
#include "kit/kit.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

// Collects byte items for a load module, each with an offset and an owner, and turns them into one
// image. The kit_dg_ helpers convert text and words to bytes and append them at DGROUP offsets,
// while kit_code_put takes offsets from the module start. Nothing is checked on entry: kit_check
// finds overlaps and overruns afterwards and should run before kit_module_bytes, which simply
// copies items into place. kit_write_file then puts finished bytes on disk.
void kit_dg_put(KitModule& m, uint32_t dg_off, std::vector<uint8_t> bytes, const char* owner) {
    m.dgroup.push_back({dg_off, std::move(bytes), owner});
}

void kit_dg_text(KitModule& m, uint32_t dg_off, const std::string& text, const char* owner) {
    std::vector<uint8_t> b(text.begin(), text.end());
    // The terminator is part of the item and counts in the overlap check: "OK" at 0x100 occupies
    // 0x100 to 0x102.
    b.push_back(0);
    kit_dg_put(m, dg_off, std::move(b), owner);
}

void kit_dg_word(KitModule& m, uint32_t dg_off, uint16_t v, const char* owner) {
    // Low byte first, so 0x1234 is stored as 34 12.
    kit_dg_put(m, dg_off, {uint8_t(v), uint8_t(v >> 8)}, owner);
}

void kit_dg_words(KitModule& m, uint32_t dg_off, const std::vector<uint16_t>& v, const char* owner) {
    std::vector<uint8_t> b;
    b.reserve(v.size() * 2);
    for (uint16_t w : v) {
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(w >> 8));
    }
    kit_dg_put(m, dg_off, std::move(b), owner);
}

void kit_code_put(KitModule& m, uint32_t module_off, std::vector<uint8_t> bytes, const char* owner) {
    m.code.push_back({module_off, std::move(bytes), owner});
}

static bool check_list(const std::vector<KitItem>& items, uint32_t limit, const char* kind,
                       std::string* err) {
    std::vector<const KitItem*> sorted;
    for (const KitItem& it : items) sorted.push_back(&it);
    std::sort(sorted.begin(), sorted.end(),
              [](const KitItem* a, const KitItem* b) { return a->offset < b->offset; });
    char buf[256];
    for (size_t i = 0; i < sorted.size(); ++i) {
        const KitItem& it = *sorted[i];
        // The sum is made in 64 bits so that a large offset can't wrap past the test. Ending
        // exactly at the limit is allowed.
        if (uint64_t(it.offset) + it.bytes.size() > limit) {
            std::snprintf(buf, sizeof buf, "%s item of %s at 0x%X (%zu bytes) passes 0x%X", kind,
                          it.owner.c_str(), it.offset, it.bytes.size(), limit);
            if (err) *err = buf;
            return false;
        }
        if (i + 1 < sorted.size()) {
            const KitItem& next = *sorted[i + 1];
            // Comparing neighbours is enough once sorted: if each item ends by the start of the
            // next, no two can meet. Four bytes at 0x10 may be followed by an item at 0x14, but
            // not at 0x13.
            if (uint64_t(it.offset) + it.bytes.size() > next.offset) {
                std::snprintf(buf, sizeof buf,
                              "%s items overlap: %s at 0x%X (%zu bytes) and %s at 0x%X", kind,
                              it.owner.c_str(), it.offset, it.bytes.size(), next.owner.c_str(),
                              next.offset);
                if (err) *err = buf;
                return false;
            }
        }
    }
    return true;
}

bool kit_check(const KitModule& m, std::string* err) {
    // Code must end where DGROUP begins, so passing both lists also rules out an overlap between
    // the two kinds. The first failure stops the check, and err describes only that one.
    return check_list(m.dgroup, 0x10000, "DGROUP", err) &&
           check_list(m.code, KIT_DGROUP_MODULE_OFFSET, "code", err);
}

std::vector<uint8_t> kit_module_bytes(const KitModule& m) {
    // Items past the usual size grow the module rather than being cut off.
    size_t size = KIT_MODULE_SIZE;
    for (const KitItem& it : m.code) size = std::max(size, size_t(it.offset) + it.bytes.size());
    for (const KitItem& it : m.dgroup)
        size = std::max(size, KIT_DGROUP_MODULE_OFFSET + size_t(it.offset) + it.bytes.size());
    // Rounded up to whole 16-byte paragraphs, so 33 bytes would become 48. Gaps between items read
    // as zero.
    std::vector<uint8_t> out((size + 15) / 16 * 16, 0);
    auto place = [&](size_t at, const std::vector<uint8_t>& b) {
        std::copy(b.begin(), b.end(), out.begin() + std::ptrdiff_t(at));
    };
    for (const KitItem& it : m.code) place(it.offset, it.bytes);
    // Goes after the code, so where unchecked items overlap the DGROUP bytes win.
    for (const KitItem& it : m.dgroup) place(KIT_DGROUP_MODULE_OFFSET + it.offset, it.bytes);
    return out;
}

bool kit_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open skips the write and leaves the stream false, so it is reported here too.
    if (!f) {
        if (err) *err = "cannot write " + path;
        return false;
    }
    return true;
}
