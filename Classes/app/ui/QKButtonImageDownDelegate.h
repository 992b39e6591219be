#pragma once

#include "se/widgets/Widget.h"

namespace se {
class Ref;
}

// Receives the touches of a QKButtonImageDown once its image shows.
class QKButtonImageDownDelegate {
public:
    virtual void onQKButtonImageDownTouchEvent(se::Ref* sender, se::Widget::TouchEventType type) = 0;

protected:
    ~QKButtonImageDownDelegate() = default;
};
