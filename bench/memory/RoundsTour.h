#pragma once

#include <string>

// A tour of `rounds` rounds of main menu -> category list -> item -> back -> back, after the first
// main menu's popups are closed, going through categories 1, 2 and 4 in turn. Each round ends
// on the main menu with every download done and the step `expect screen 1001` (kRoundMark),
// followed by half a second in which the app holds still, where the round's memory is read.
std::string roundsTour(int rounds);

constexpr const char* kRoundMark = "expect screen 1001";
