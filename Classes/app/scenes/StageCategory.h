#pragma once

#include <vector>

// One paid item of a category: its tag on screen, the type code the purchase sends (the
// category digit followed by the item's zero-based index) and the colour of its lock mark.
struct StagePaidItem {
    int tag;
    int typeCode;
    const char* lockImage;
};

// Everything in which the content list categories differ; StageScene builds any of them.
struct StageCategory {
    int layerTag;
    // Screen codes: the list, the offer layer, the item view, the information overlay.
    int listCode, offerCode, itemViewCode, overlayCode;
    const char* infoImage;
    const char* title1;
    const char* title2;
    // Patterns with %d for the item number.
    const char* itemNormal;
    const char* itemPressed;
    const char* itemView;
    const char* firstItemView;
    int itemCount;
    float gridStartY;
    // A new row starts after these item numbers.
    std::vector<int> rowBreaksAfter;
    // The character button follows this item (0: none).
    int characterAfter;
    std::vector<StagePaidItem> paid;

    const StagePaidItem* paidItem(int tag) const;
};

const StageCategory& stageCategory1();
const StageCategory& stageCategory2();
const StageCategory& stageCategory4();
