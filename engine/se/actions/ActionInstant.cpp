/*
 * Actions whose whole effect happens in a single update call, which ignores its time argument.
 * Show, Hide and RemoveSelf do nothing without a target, while CallFunc never looks at one.
 */
#include "se/actions/ActionInstant.h"

#include "se/base/RefPtr.h"
#include "se/scene/Node.h"

namespace se {

CallFunc* CallFunc::create(std::function<void()> fn) {
    return createAutoreleased<CallFunc>(std::move(fn));
}

bool CallFunc::init(std::function<void()> fn) {
    m_fn = std::move(fn);
    return true;
}

void CallFunc::update(float) {
    if (m_fn) {
        // A copy: the function may stop this action (and drop what it captured) while it runs.
        const std::function<void()> fn = m_fn;
        fn();
    }
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    return createAutoreleased<RemoveSelf>(cleanup);
}

bool RemoveSelf::init(bool cleanup) {
    m_cleanup = cleanup;
    return true;
}

void RemoveSelf::update(float) {
    // Removal comes last and m_cleanup is read before the call, because nothing of the target or
    // this action may be relied on afterwards.
    if (Node* target = m_target)
        target->removeFromParentAndCleanup(m_cleanup);
}

Show* Show::create() {
    return createAutoreleased<Show>();
}
void Show::update(float) {
    if (m_target)
        m_target->setVisible(true);
}

Hide* Hide::create() {
    return createAutoreleased<Hide>();
}
void Hide::update(float) {
    if (m_target)
        m_target->setVisible(false);
}

} // namespace se
