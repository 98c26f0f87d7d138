// Comma lists of the command line (--keys, --amiga): one splitter, each caller
// with its own rule for an item that the length limit cuts in two.
#pragma once

#include <cstddef>
#include <functional>

// What a cut item does: it is taken as it stands, or it makes the list bad
// (where a shortened item would mean something else).
enum class ListCut { keep_cut_item, refuse_cut_item };

// Calls item(text, length) for every non-empty item of list, in order. The list
// is cut to cap - 1 characters: whole items past the cut are dropped, and an
// item that the cut splits follows the rule. False when the rule refuses the
// list or an item call returns false (the calls stop there). A null list is empty.
bool list_for_each(const char* list, size_t cap, ListCut cut,
                   const std::function<bool(const char* item, size_t len)>& item);
