#pragma once

#include "se/widgets/MenuItem.h"

#include <string>

namespace se {
class Label;
class Menu;
} // namespace se

// The pieces the app's two-button panels share ("images/popup_bg.png" with a message and a
// left and a right button along its bottom edge).
namespace qkpopup {

inline constexpr float kMessageWidth = 456;

// Size 27, black, wrapped at 456 and centred both ways; for (panel width / 2, 180).
se::Label* messageLabel(const std::string& text);
// The left and the right button with their blue captions, on the panel's bottom corners; the
// menu goes at (0, 0) of a panel `panelWidth` wide.
se::Menu* buttonMenu(float panelWidth, const std::string& leftText, const std::string& rightText,
                     se::MenuItem::Callback left, se::MenuItem::Callback right);

} // namespace qkpopup
