#pragma once

#include <json/value.h>

#include <string>

namespace se {

class AppLoop;

// A session: one run of the app saved to a file (recording) and played again from it (replay),
// frame for frame. The file's format is in host/README.md ("Sessions"). The glue records and
// replays at the native boundary: the inputs that arrive (touches, keys, pause and resume, the
// app's own natives), the functions other threads hand to the main thread (HTTP replies with
// their bodies, decoded pictures), the host calls the app makes with their answers, and a hash
// of every frame's picture. Time is stepped (one animation interval a frame) and random numbers
// come from a seed in the file, in the recording and in the replay alike.
namespace session {

enum class Mode { Off, Record, Replay };

Mode mode();
inline bool active() {
    return mode() != Mode::Off;
}

// Before the engine starts. Record: the file is created (with a folder FILE.d beside it for the
// bodies and pictures); replay: the whole file is read and checked first. Returns "" or what is
// wrong ("FILE:LINE: what", for a replay of a file that is cut or edited).
std::string open(Mode mode, const std::string& path);
// Replay: the view size the recording ran at; {0, 0} otherwise.
void viewSize(int& width, int& height);
// The loop has started: the engine's hooks go in (the HTTP client's tap, the queue's observer or
// its hold), and the header is written (record).
void started(AppLoop& loop);
// Replay, before each frame: delivers what the recording saw before it. False: nothing more to
// play (the end, or a difference that stops the replay).
bool beforeFrame(AppLoop& loop);
// The dt of the next frame (the animation interval, or what the recording stepped).
float nextDt(float interval);
// After each frame stepped (drawn or unchanged).
void afterFrame(AppLoop& loop);
// Replay: the frame the recording stepped was not stepped (the app is in the background).
void frameNotStepped();
// Functions run between frames (the host's loop running posted work) as against in a frame.
void setBetweenFrames(bool between);
// The run ends: record writes its last line; replay prints its verdict. The hooks go.
void finish();
// After finish: 0 recorded, or replayed identically; 3 the replay differed.
int status();

// A touch or key the host sends: false in a replay (only the replay's own go in).
bool fromHost();

// An input arriving from the host: `name` a glue input (pause, resume) or one of the app's
// natives, with its arguments. Record: written. Replay: true only while the replay itself
// delivers it, so what the host sends of its own accord is dropped.
bool input(const char* name, const Json::Value& args);

// The app's outbound host calls. Record: `note` after the call, with what it returned (null for
// none, or when the host lacks the method: `called` false). Replay: `answer` instead of calling:
// the recorded result; the call is checked against the recorded one.
void noteHostCall(const char* method, const Json::Value& args, bool called, const Json::Value& result);
bool answerHostCall(const char* method, const Json::Value& args, bool& called, Json::Value& result);

// Provided by the glue: delivers a recorded input to the app (false: no input of that name), and
// the app's current screen code (-1 without one).
bool deliverInput(const std::string& name, const Json::Value& args);
int currentScreen();

} // namespace session
} // namespace se
