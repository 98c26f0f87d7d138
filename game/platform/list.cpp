// The comma-list splitter.
#include "platform/list.h"

bool list_for_each(const char* list, size_t cap, ListCut cut,
                   const std::function<bool(const char* item, size_t len)>& item) {
    if (!list || cap == 0) return true;
    size_t full = 0;
    while (full < cap && list[full]) ++full;
    const size_t kept = full < cap ? full : cap - 1;
    // The cut splits an item unless it falls on a comma or right after one.
    const bool cut_inside = full == cap && list[kept] != ',' && kept > 0 && list[kept - 1] != ',';
    size_t pos = 0;
    while (pos <= kept) {
        size_t end = pos;
        while (end < kept && list[end] != ',') ++end;
        const size_t len = end - pos;
        if (len > 0) {
            if (end == kept && cut_inside && cut == ListCut::refuse_cut_item) return false;
            if (!item(list + pos, len)) return false;
        }
        pos = end + 1;
    }
    return true;
}
