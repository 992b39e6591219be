#pragma once

#include "se/widgets/MenuItemLabel.h"

// A text menu item without the press zoom: pressing only switches the selected state.
class QKMenuItemLabel : public se::MenuItemLabel {
public:
    static QKMenuItemLabel* create(se::Node* label, Callback callback);

    void selected() override;
    void unselected() override;

    const char* getTypeName() const override { return "QKMenuItemLabel"; }
};
