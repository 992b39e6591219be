#pragma once

#include <functional>
#include <string>
#include <vector>

namespace se {

class Ref;

// Decodes pictures on the worker pool into the texture cache, then calls `ready` on the main
// thread: a screen built in `ready` finds its pictures decoded instead of decoding them in the
// frame that shows it. Called at once (before this returns) when every picture is cached
// already; dropped when `owner` (held weakly; may be null) has gone by then. A picture that
// fails to load does not hold `ready` back (the screen's own load then reports it). Main thread.
void preloadPictures(const std::vector<std::string>& paths, Ref* owner, std::function<void()> ready);

} // namespace se
