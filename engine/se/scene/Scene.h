#pragma once

#include "se/scene/Node.h"

namespace se {

// Root of a screen; sized to the window and positioned by its corner.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    const char* getTypeName() const override { return "Scene"; }

    Scene();
};

} // namespace se
