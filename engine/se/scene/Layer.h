#pragma once

#include "se/scene/Node.h"

namespace se {

// A full-window node that screens build on; positioned by its bottom-left corner.
class Layer : public Node {
public:
    static Layer* create();
    Layer();
    // Sizes the layer to the window.
    bool init() override;
    const char* getTypeName() const override { return "Layer"; }
};

} // namespace se
