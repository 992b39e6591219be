#pragma once

namespace se {
class Node;
class Scene;
} // namespace se

// What the shell asks of the screens without including them: the scenes implement it. The
// table of screen codes stays with the back key in the shell; these are the rows' actions.
class QKScreenDelegate {
public:
    // The first screen of a run, the loading scene.
    virtual se::Scene* createLoadingScene() = 0;
    // The host's go: the loading scene on screen starts its boot sequence.
    virtual void startLoading() = 0;
    // A new main menu in place of the running scene.
    virtual void showNewMainMenu() = 0;
    // On the list scene whose layer has this tag, if it is running: as its overlay's close
    // button, its item view's close, its offer layer's close.
    virtual void closeListOverlay(int layerTag) = 0;
    virtual void closeListContents(int layerTag) = 0;
    virtual void closeListOffer(int layerTag) = 0;
    // The image notice over the main menu: as its close button.
    virtual void closeImageNotice() = 0;
    // The running main menu's layer, or nullptr; and its controls on or off.
    virtual se::Node* runningMainMenu() = 0;
    virtual void setMainMenuEnabled(bool enabled) = 0;

protected:
    ~QKScreenDelegate() = default;
};

// The scenes' one implementation (app/scenes/AppScreens.cpp).
QKScreenDelegate& appScreens();
