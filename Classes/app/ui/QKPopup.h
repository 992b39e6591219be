#pragma once

#include "app/ui/QKPopupDelegate.h"
#include "app/ui/QKPopupParts.h"
#include "se/scene/LayerColor.h"

#include <string>

namespace se {
class Ref;
}

// The app's two-button dialog: a dimmed full-window layer with a panel holding a title, a
// message wrapped at 456 and a left and a right button. It does not swallow touches: the
// caller disables its own controls while the dialog is attached. A press detaches the popup,
// then tells the delegate once (left: cancel, right: ok) with the tag given to show().
class QKPopup : public se::LayerColor {
public:
    static constexpr float kMessageWidth = qkpopup::kMessageWidth;

    static QKPopup* create();
    bool init() override;

    // Called once; the caller adds the popup to its own node afterwards.
    void show(const std::string& title, const std::string& message, const std::string& leftText,
              const std::string& rightText, QKPopupDelegate* delegate, int tag);

    void leftBtnCallBack(se::Ref* sender);
    void rightBtnCallBack(se::Ref* sender);

    const char* getTypeName() const override { return "QKPopup"; }

    QKPopupDelegate* delegate = nullptr; // not owned
    se::Size winSize;
    int popupTag = 0;

private:
    // Detaches the popup (which may free it) and returns what the answer needs.
    void answer(bool ok);
};
