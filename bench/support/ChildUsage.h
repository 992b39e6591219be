#pragma once

namespace se::bench {

// CPU time (user and system) of the children waited for so far, every thread of each, in ms:
// the difference over a stretch is what the child processes reaped in it used.
double childrenCpuMs();

} // namespace se::bench
