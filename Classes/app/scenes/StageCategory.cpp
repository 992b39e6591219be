/*
 * Holds the fixed data of three stage categories and looks up a category's paid entries by tag.
 * Each stageCategory function builds its record on the first call and then returns a reference to
 * that same constant object, so callers can keep the reference and need not free it. The main menu
 * passes these records to StageScene::pictures() to learn what to preload.
 */
#include "app/scenes/StageCategory.h"

namespace {

// Lock pictures named by the paid entries below; entries may share one.
const char* const kBlue = "images/stage/list_lock_blue.png";
const char* const kRed = "images/stage/list_lock_red.png";
const char* const kYellow = "images/stage/list_lock_yellow.png";
const char* const kPink = "images/stage/list_lock_pink.png";

} // namespace

// Searches from the front and returns the first entry with this tag, or null when there is none,
// so callers must test the result. The pointer refers to an element inside this category: it is
// not the caller's to delete and is valid as long as the category is.
const StagePaidItem* StageCategory::paidItem(int tag) const {
    for (const StagePaidItem& item : paid)
        if (item.tag == tag)
            return &item;
    return nullptr;
}

// The values are matched to the struct's fields by position alone. Adding or reordering a field
// means changing all three records in step, and a swap between two neighbours of the same type
// would still compile. Paths with %d are patterns for a number: with 7, the normal button becomes
// list_type1_7_btn_n.png.
const StageCategory& stageCategory1() {
    static const StageCategory category{2001,
                                        2001,
                                        2002,
                                        2003,
                                        2004,
                                        "images/stage/type1/list_type1_info.png",
                                        "images/stage/type1/list_type1_title1.png",
                                        "images/stage/type1/list_type1_title2.png",
                                        "images/stage/type1/list_type1_%d_btn_n.png",
                                        "images/stage/type1/list_type1_%d_btn_s.png",
                                        "images/stage/type1/list_type1_detail_%d.png",
                                        "images/stage/type1/list_type1_detail_1.png",
                                        12,
                                        865,
                                        {3, 6, 9, 12},
                                        0,
                                        {{8, 17, kBlue}, {12, 111, kBlue}}};
    return category;
}

// Has the same 12, 865, {3, 6, 9, 12} and 0 as the first category. It differs in its numbers from
// 3001 up, its type2 pictures and its three paid entries, which use two lock colours.
const StageCategory& stageCategory2() {
    static const StageCategory category{3001,
                                        3001,
                                        3002,
                                        3003,
                                        3004,
                                        "images/stage/type2/list_type2_info.png",
                                        "images/stage/type2/list_type2_title1.png",
                                        "images/stage/type2/list_type2_title2.png",
                                        "images/stage/type2/list_type2_%d_btn_n.png",
                                        "images/stage/type2/list_type2_%d_btn_s.png",
                                        "images/stage/type2/list_type2_detail_%d.png",
                                        "images/stage/type2/list_type2_detail_1.png",
                                        12,
                                        865,
                                        {3, 6, 9, 12},
                                        0,
                                        {{2, 21, kRed}, {9, 28, kYellow}, {10, 29, kRed}}};
    return category;
}

// The record that departs most from the others: 8 and 845 in place of 12 and 865, a two-value list
// {3, 5}, and 4 where the others have 0. Code that handles categories must therefore read these
// values from the record and not assume those of the first two.
const StageCategory& stageCategory4() {
    static const StageCategory category{5001,
                                        5001,
                                        5002,
                                        5003,
                                        5004,
                                        "images/stage/type4/list_type4_info.png",
                                        "images/stage/type4/list_type4_title1.png",
                                        "images/stage/type4/list_type4_title2.png",
                                        "images/stage/type4/list_type4_%d_btn_n.png",
                                        "images/stage/type4/list_type4_%d_btn_s.png",
                                        "images/stage/type4/list_type4_detail_%d.png",
                                        "images/stage/type4/list_type4_detail_1.png",
                                        8,
                                        845,
                                        {3, 5},
                                        4,
                                        {{1, 40, kRed}, {6, 45, kBlue}, {8, 47, kPink}}};
    return category;
}
