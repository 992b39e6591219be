#pragma once

namespace se {

// The one clock the engine and the app read for "how much time has passed" outside the frames'
// dt: the boot clock (it goes on while the device sleeps), or, while a session drives it, the time
// its frames have stepped, so that a replay sees the times its recording saw.
long long clockMs();
// A session's recording and replay: from now on the clock is the time stepped with advanceClock.
void driveClock(bool driven);
void advanceClock(double seconds);

} // namespace se
