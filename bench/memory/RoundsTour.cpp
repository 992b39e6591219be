#include "RoundsTour.h"

namespace {

// The first main menu's start popups, closed as a user closes them.
constexpr const char* kToMainMenu = R"(set version 1
set androidInit true
wait node 1001 within 30
answer done "공지사항"
answer cancel "업데이트"
wait screen 6001
tap 1001/Layer/LayerColor/Menu/#0
wait screen 6002
tap 1001/Layer/LayerColor/Sprite/Menu/#0
wait screen 1001
wait gone 1001/Layer/LayerColor
wait idle
)";

struct Category {
    int button; // on the main menu
    int code;   // its scene's digit: screens C001 (list), C003 (item), C004 (information overlay)
    int item;   // a free item of its list
};

constexpr Category kCategories[] = {{0, 2, 1}, {1, 3, 1}, {3, 5, 2}};

} // namespace

std::string roundsTour(int rounds) {
    std::string tour = kToMainMenu;
    for (int r = 0; r < rounds; ++r) {
        const Category& c = kCategories[r % 3];
        const std::string layer = std::to_string(c.code) + "001";
        const std::string code = std::to_string(c.code);
        tour += "tap 1001/Menu/#" + std::to_string(c.button) + "\n";
        tour += "wait screen " + code + "004\nwait idle\n";
        tour += "tap " + layer + "/LayerColor/Menu/#0\nwait screen " + layer + "\n";
        tour += "tap " + layer + "/Menu/" + std::to_string(c.item) + "\n";
        tour += "wait screen " + code + "003\nwait node " + layer + "/Sprite#4\nwait idle\n";
        tour += "back\nwait screen " + layer + "\nwait gone " + layer + "/Sprite#4\n";
        tour += "back\nwait screen 1001\nwait node 1001/Menu\nwait idle\n";
        // Half a second on the still menu lets the last frames of the list (and what they held) go.
        tour += "wait seconds 0.5\n" + std::string(kRoundMark) + "\nwait seconds 0.5\n";
    }
    tour += "back\nwait call JniAppExit\n";
    return tour;
}
