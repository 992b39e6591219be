/*
 * Records a run of the app as a file of JSON lines and replays it, comparing a hash of each
 * frame's picture. open() picks the mode and, for a replay, reads and checks the session;
 * started() then seeds the random numbers and hooks into the HTTP client, the main queue and, when
 * recording, the input events. Around a frame, beforeFrame() delivers what the recording had
 * before it, nextDt() gives its time step and afterFrame() writes or compares the result. finish()
 * removes the hooks, prints the outcome and sets status(). One State object is shared by these
 * functions.
 */
#include "se/platform/jni/Session.h"

#include "se/base/Engine.h"
#include "se/base/Log.h"
#include "se/core/Clock.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/Random.h"
#include "se/director/Director.h"
#include "se/input/EventDispatcher.h"
#include "se/net/HttpClient.h"
#include "se/platform/jni/SessionCodec.h"
#include "se/platform/loop/AppLoop.h"
#include "se/render/GLView.h"
#include "se/scene/Scene.h"
#include "se/widgets/Button.h"
#include "se/widgets/MenuItem.h"

#include <json/reader.h>
#include <json/writer.h>
#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace se::session {

namespace {

namespace fs = std::filesystem;

// readSession accepts this number alone, so a session written under another version is refused at
// its first line.
constexpr int kVersion = 1;
// Bounds of what a recording writes and a replay reads.
constexpr size_t kMaxSessionBytes = 512u << 20;
constexpr size_t kMaxPictureBytes = 256u << 20;
constexpr size_t kMaxLineBytes = 16u << 20;
// Base64 turns three bytes into four characters, so a body of 48 KiB becomes 64 KiB of text, far
// below kMaxLineBytes. Larger bodies go to files.
constexpr size_t kInlineBodyBytes = 48u << 10;
// How long a replay waits for a function the recording ran (a worker still decoding a picture)
// before it counts it as never coming: only turns "never" into a difference.
constexpr auto kTaskWait = std::chrono::seconds(30);

std::string oneLine(const Json::Value& value) {
    // One writer per thread, made once: a recording writes lines every frame.
    thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
        Json::StreamWriterBuilder b;
        // Without indentation the writer puts no line breaks into the text, which the format
        // depends on: readSession takes one line as one JSON object.
        b["indentation"] = "";
        b["emitUTF8"] = true;
        return std::unique_ptr<Json::StreamWriter>(b.newStreamWriter());
    }();
    std::ostringstream out;
    writer->write(value, &out);
    return out.str();
}

std::string describe(const Json::Value& v) {
    std::string s = oneLine(v);
    // 157 characters and the three dots make 160, so a cut text is as long as the longest uncut
    // one.
    return s.size() > 160 ? s.substr(0, 157) + "..." : s;
}

// ---- recording ----

struct Recorder final : HttpTap {
    std::string path, folder;
    std::FILE* out = nullptr;
    // Bytes written to the session file so far, which write() holds against kMaxSessionBytes.
    size_t bytes = 0;
    bool full = false;
    unsigned long frames = 0;        // stepped so far
    unsigned long framesWritten = 0; // whose line is in the file (fewer once it is full)
    // True while the loop is between frames. The run observer copies it into task lines, so that
    // the replay knows whether to run the function before the frame or inside it.
    bool between = false;
    float interval = 0;
    int screen = -1;
    // The picture stored last, not the one shown last: appendPicture gets it as the base for the
    // next one, so it changes only after a successful append.
    std::vector<uint8_t> lastPicture;
    PictureScratch scratch;
    uint64_t lastHash = 0;
    size_t pictureBytes = 0;
    unsigned bodies = 0;
    // What happens before the header can be written (host calls of the app's launch), in order.
    bool headerWritten = false;
    // Lines held back until started() has written the header, because readSession requires the
    // header to be the first line.
    std::vector<Json::Value> early;

    // The recording's lines pass through here on their way to the file, which keeps the header
    // first and the end line last. Without an open file, or once the size limit is reached, a line
    // is dropped.
    void write(const Json::Value& line) {
        if (!out || full)
            return;
        if (!headerWritten && !line.isMember("sorvaneSession")) {
            early.push_back(line);
            return;
        }
        std::string text = oneLine(line);
        text += '\n';
        // The 256 bytes kept back leave room for the end line written in place of the line that no
        // longer fits. Its count is framesWritten rather than frames, because readSession compares
        // it with the frame lines it finds in the file.
        if (bytes + text.size() > kMaxSessionBytes - 256) {
            full = true;
            Json::Value end;
            end["end"] = static_cast<Json::UInt64>(framesWritten);
            end["why"] = "the session reached its size limit";
            text = oneLine(end) + "\n";
        } else if (line.isMember("frame")) {
            ++framesWritten;
        }
        std::fwrite(text.data(), 1, text.size(), out);
        bytes += text.size();
    }

    // Stamps a line with the number of finished frames. Something that happens while frame 5 is
    // being made gets "at" 4, since afterFrame raises the count at the frame's end; readSession
    // checks the stamp against the frame lines before it.
    Json::Value at(const char* kind, const Json::Value& what) {
        Json::Value line;
        line[kind] = what;
        line["at"] = static_cast<Json::UInt64>(frames);
        return line;
    }

    void sent(const std::string& key, const HttpRequest& request) override {
        Json::Value line = at("request", key);
        line["url"] = request.getUrl();
        line["method"] = request.getRequestType() == HttpRequest::Type::POST ? "POST" : "GET";
        const std::vector<char>& data = request.getRequestData();
        // Request data can hold bytes that are not valid text in JSON, hence base64. The replay
        // encodes its own data in the same way and compares the two texts.
        line["data64"] = toBase64(data.data(), data.size());
        write(line);
    }

    void replied(const std::string& key, const HttpRequest& request, const HttpExchange& reply) override {
        Json::Value line = at("reply", key);
        line["url"] = request.getUrl();
        line["code"] = static_cast<Json::Int64>(reply.code);
        line["ok"] = reply.succeed;
        if (reply.tooLarge)
            line["tooLarge"] = true;
        if (!reply.error.empty())
            line["error"] = reply.error;
        if (reply.body.size() <= kInlineBodyBytes) {
            line["body64"] = toBase64(reply.body.data(), reply.body.size());
        } else {
            // A large body (a picture) goes to a file of its own beside the session.
            const std::string name = "bodies/" + std::to_string(bodies++) + ".bin";
            std::error_code ec;
            fs::create_directories(fs::path(folder) / "bodies", ec);
            std::ofstream body(fs::path(folder) / name, std::ios::binary);
            body.write(reply.body.data(), static_cast<std::streamsize>(reply.body.size()));
            line["bodyFile"] = name;
            // The hash ties the separate file to this line: readSession hashes the file again and
            // refuses the session when the two differ.
            line["bodyHash"] = toHex(hashBytes(reply.body.data(), reply.body.size()));
        }
        write(line);
    }

    bool answer(const std::string&, const HttpRequest&, HttpExchange&) override { return false; }
};

// ---- replay ----

struct Event {
    // Input and Task events stand before the Frame event they lead up to, in the order of the
    // file. beforeFrame walks them in that order and stops at the Frame.
    enum Kind { Input, Task, Frame } kind;
    int line = 0;
    unsigned long at = 0;
    std::string name; // the input, or the task's key
    Json::Value args;
    bool between = false;
    std::string hash;
    // Zero means that the recording wrote no step of its own for this frame, and nextDt falls back
    // to the header's interval.
    float dt = 0;
};

// A recorded line that the replay looks up when the app does something, as opposed to an Event,
// which the replay itself sets off. Requests, replies and host calls are kept this way.
struct Expected {
    int line = 0;
    unsigned long at = 0;
    Json::Value value;
    std::vector<char> body; // a reply's, read and checked when the session is read
};

// Holds the session as read and the progress of its replay. As the HTTP tap it compares what the
// app sends and supplies the recorded replies. A differing picture, a function that was not posted
// or an unknown input stops the replay through differ(); a differing request or host call is noted
// and the replay goes on.
struct Replayer final : HttpTap {
    std::string path, folder;
    Json::Value header;
    int width = 0, height = 0;
    float interval = 0;
    uint64_t seed = 0;
    std::vector<Event> events;
    // Host calls are matched by their order, whereas requests and replies below are found by key.
    // If a key occurs twice in the file, the later line replaces the earlier one.
    std::vector<Expected> hostCalls;
    std::map<std::string, Expected> requests, replies;
    std::string endWhy;
    int endLine = 0;

    // Index of the first event not yet handled. While a frame is being stepped it points at that
    // frame's own event, which nextDt reads and afterFrame consumes.
    size_t cursor = 0;
    size_t nextHostCall = 0;
    // Frames whose picture matched. The frame being worked on is therefore number frames + 1.
    unsigned long frames = 0;
    std::deque<std::string> frameTasks; // the next frame's own functions, in order
    // True just while beforeFrame hands a recorded input to deliverInput. fromHost() and input()
    // use it to tell recorded inputs from those that arrive by themselves during a replay.
    bool delivering = false;
    bool stopped = false;
    std::string lastCause; // the input or reply that came last before the frame
    // The last picture that matched, kept as the base readPicture needs to rebuild a recorded one,
    // and as the recorded picture itself when a frame repeats the one before.
    std::vector<uint8_t> lastPicture;
    std::string lastFrameHash;
    std::string notStepped;

    // What differs, first of each kind.
    long differingFrame = -1;
    std::string frameWhy;
    std::string hostCallWhy, requestWhy;

    void sent(const std::string& key, const HttpRequest& request) override {
        auto it = requests.find(key);
        const std::string data(request.getRequestData().begin(), request.getRequestData().end());
        const std::string data64 = toBase64(data.data(), data.size());
        if (it == requests.end()) {
            // The message is set once, so the report names the first difference and not its
            // consequences.
            if (requestWhy.empty())
                requestWhy = "after frame " + std::to_string(frames) + " the app sent " + request.getUrl() +
                             " (key " + key + "), which the recording never sent";
            return;
        }
        const Json::Value& r = it->second.value;
        if (requestWhy.empty() &&
            (r["url"].asString() != request.getUrl() || r["data64"].asString() != data64))
            requestWhy = "after frame " + std::to_string(frames) + " the app sent " + request.getUrl() +
                         " with " + data + "; the recording (line " + std::to_string(it->second.line) +
                         ", after frame " + std::to_string(it->second.at) + ") sent " + r["url"].asString();
    }

    void replied(const std::string&, const HttpRequest&, const HttpExchange&) override {}

    // Returns true in both cases, so the recording alone decides what the app receives. The
    // reply's code, flags, error and body are copied from its line in the session.
    bool answer(const std::string& key, const HttpRequest&, HttpExchange& reply) override {
        auto it = replies.find(key);
        if (it == replies.end()) {
            // Never answered in the recording: posted, but the held queue never runs it, so it
            // stays in flight as it did there; nothing goes to the network.
            reply.error = "not answered in the recording";
            return true;
        }
        const Json::Value& r = it->second.value;
        reply.code = static_cast<long>(r["code"].asInt64());
        reply.succeed = r["ok"].asBool();
        reply.tooLarge = r.get("tooLarge", false).asBool();
        reply.error = r.get("error", "").asString();
        reply.body = std::move(it->second.body); // each reply is answered once
        return true;
    }

    // The last input or reply before a frame is what a difference report names.
    void noteIfReply(const std::string& key) {
        // A reply reaches the main queue under the key of its request, so a task key found among
        // the replies means that this function delivers that reply. Other task keys leave
        // lastCause as it is.
        auto reply = replies.find(key);
        if (reply != replies.end())
            lastCause = "the reply to " + reply->second.value["url"].asString() + " (line " +
                        std::to_string(reply->second.line) + ", " + reply->second.value["code"].asString() +
                        ")";
    }

    // Ends the replay at its first difference. With 41 frames matched it names frame 42; later
    // calls change nothing, and stopped keeps beforeFrame from letting another frame through.
    void differ(const std::string& why) {
        if (differingFrame >= 0)
            return;
        differingFrame = static_cast<long>(frames + 1);
        frameWhy = why;
        stopped = true;
    }
};

// At most one of rec and rep is set, and the functions below branch on these pointers. open()
// fills them and resets them at its next call; finish() leaves the objects in place.
struct State {
    Mode mode = Mode::Off;
    std::unique_ptr<Recorder> rec;
    std::unique_ptr<Replayer> rep;
    AppLoop* loop = nullptr;
    int status = 0;
};

State& state() {
    // The object is allocated once and not deleted, so no destructor runs at exit while other code
    // may still call in here.
    static State* s = new State();
    return *s;
}

std::string folderOf(const std::string& path) {
    return path + ".d";
}

// The node a touch at `point` (design units) lands on: the topmost button or menu item under it,
// as a path of tags and child indexes from the running scene ("1001/#2/#0"); "" for none.
// `menu`: the path of the menu that holds it, when it is a menu item ("" otherwise).
std::string hitPath(const Node* node, const Vec2& point, const std::string& path, std::string& menu) {
    // A hidden or fully transparent node takes its whole subtree out of the search, since its
    // children are not visited.
    if (!node->isVisible() || node->getDisplayedOpacity() == 0)
        return {};
    const auto& children = node->getChildren();
    // Children are searched from last to first and before the node itself, so that of two
    // overlapping buttons the one later in the list wins.
    for (size_t i = children.size(); i-- > 0;) {
        const Node* child = children.at(i);
        const std::string segment =
            child->getTag() != Node::INVALID_TAG ? std::to_string(child->getTag()) : "#" + std::to_string(i);
        const std::string childPath = path.empty() ? segment : path + "/" + segment;
        std::string found = hitPath(child, point, childPath, menu);
        if (!found.empty()) {
            // Equality means the child itself was hit and not something deeper. For an item at
            // "1001/#2/#0" directly under a menu, this call has path "1001/#2", which becomes
            // menu.
            if (found == childPath && std::string(node->getTypeName()) == "Menu")
                menu = path;
            return found;
        }
    }
    // What takes a touch there, as the menus and widgets themselves decide it.
    if (const auto* item = dynamic_cast<const MenuItem*>(node)) {
        // The item's rectangle is given in its own coordinates, from 0,0 to its content size, and
        // is moved to world space to be compared with point.
        const Size size = item->getContentSize();
        const bool inside = item->getNodeToWorldTransform()
                                .applyToRect(Rect(0, 0, size.width, size.height))
                                .containsPoint(point);
        return item->isEnabled() && inside ? path : std::string();
    }
    if (const auto* button = dynamic_cast<const Button*>(node))
        return button->isEnabled() && button->hitTest(point) && !button->isClippedOut(point) ? path
                                                                                             : std::string();
    return {};
}

// ---- reading a session ----

struct Refusal {
    std::string text;
};

// Checks that the key exists before the type, so a missing field and one of the wrong type fail
// alike. The caller passes the type test as a member function, such as &Json::Value::isString.
bool need(const Json::Value& v, const char* key, bool (Json::Value::*is)() const) {
    return v.isMember(key) && (v[key].*is)();
}

// Reads the session line by line into r and returns an empty string, or a message with the path
// and line of the first problem. Bodies in files are loaded here too, so a damaged session is
// refused before the replay begins. open() drops r on an error, so a partly filled one is not
// used.
std::string readSession(Replayer& r) {
    std::ifstream in(r.path, std::ios::binary);
    if (!in)
        return r.path + ": cannot read the session";
    std::error_code ec;
    // On failure this overload of file_size returns the largest possible value instead of
    // throwing, so a path whose size cannot be read is refused here as well.
    if (fs::file_size(r.path, ec) > kMaxSessionBytes)
        return r.path + ": larger than a session can be (" + std::to_string(kMaxSessionBytes >> 20) + " MiB)";
    const auto where = [&](int line) { return r.path + ":" + std::to_string(line) + ": "; };
    std::string text;
    int line = 0;
    unsigned long frame = 0;
    unsigned long lastAt = 0;
    bool ended = false;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // One line must hold exactly one JSON value; text after it makes the parse fail.
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    while (std::getline(in, text)) {
        ++line;
        if (text.size() > kMaxLineBytes)
            return where(line) + "a line longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB";
        if (ended)
            return where(line) + "more after the session's last line (line " + std::to_string(r.endLine) +
                   ")";
        Json::Value v;
        std::string error;
        if (!reader->parse(text.data(), text.data() + text.size(), &v, &error) || !v.isObject()) {
            // Nothing after the bad line means the recorder most likely stopped in the middle of
            // writing it, which deserves another message than a damaged line further up.
            const bool last = in.peek() == std::char_traits<char>::eof();
            return where(line) + (last ? "the line is cut off (the recording did not finish writing it)"
                                       : "not a JSON object: " + error.substr(0, error.find('\n')));
        }
        if (line == 1) {
            if (!v.isMember("sorvaneSession"))
                return where(1) + "not a session (its first line has no \"sorvaneSession\")";
            if (!v["sorvaneSession"].isInt() || v["sorvaneSession"].asInt() != kVersion)
                return where(1) + "a session of version " + describe(v["sorvaneSession"]) +
                       "; this build reads version " + std::to_string(kVersion);
            if (!v["view"].isArray() || v["view"].size() != 2 || !v["view"][0].isInt() ||
                !v["view"][1].isInt() || v["view"][0].asInt() <= 0 || v["view"][1].asInt() <= 0 ||
                v["view"][0].asInt() > 16384 || v["view"][1].asInt() > 16384)
                return where(1) + "\"view\" must be [width, height] in pixels";
            if (!need(v, "interval", &Json::Value::isDouble) || v["interval"].asDouble() <= 0 ||
                v["interval"].asDouble() > 1)
                return where(1) + "\"interval\" must be the frame interval in seconds";
            if (!need(v, "seed", &Json::Value::isString) || v["seed"].asString().size() != 16)
                return where(1) + "\"seed\" must be 16 hex digits";
            // The recorder hashes the file named by SORVANE_CONFIG, and here config.json in the
            // session's folder is hashed for comparison. If that file cannot be opened the check
            // is skipped.
            if (v.isMember("configHash")) {
                std::ifstream config(fs::path(r.folder) / "config.json", std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(config)),
                                        std::istreambuf_iterator<char>());
                if (config && toHex(hashBytes(bytes.data(), bytes.size())) != v["configHash"].asString())
                    return where(1) + "the config beside the session (" +
                           (fs::path(r.folder) / "config.json").string() +
                           ") is not the one it was recorded with";
            }
            r.header = v;
            r.width = v["view"][0].asInt();
            r.height = v["view"][1].asInt();
            r.interval = v["interval"].asFloat();
            r.seed = std::stoull(v["seed"].asString(), nullptr, 16);
            continue;
        }
        // Every later line says when it happened: after how many frames.
        const bool isFrame = v.isMember("frame");
        const bool isEnd = v.isMember("end");
        if (!isFrame && !isEnd) {
            if (!v["at"].isUInt64())
                return where(line) + "no \"at\" (the frames before it)";
            const unsigned long at = v["at"].asUInt64();
            // Lines that follow frame 3 must say 3, up to the line of frame 4. A moved or deleted
            // frame line thus shows up at the next stamped line.
            if (at != frame)
                return where(line) + "\"at\" is " + std::to_string(at) + " after frame " +
                       std::to_string(frame) + " (the lines are out of order or edited)";
            lastAt = at;
        }
        if (isFrame) {
            if (!v["frame"].isUInt64() || v["frame"].asUInt64() != frame + 1)
                return where(line) + "frame " + describe(v["frame"]) + " after frame " +
                       std::to_string(frame) + " (frames are numbered 1, 2, 3, ... without gaps)";
            if (!need(v, "hash", &Json::Value::isString) || v["hash"].asString().size() != 16)
                return where(line) + "a frame's \"hash\" must be 16 hex digits";
            // frame has not been raised yet, so the event of frame 4 carries at = 3, in keeping
            // with the other events that belong before it.
            Event e{Event::Frame, line, frame, {}, {}, false, v["hash"].asString(), 0};
            if (v.isMember("dt")) {
                if (!v["dt"].isDouble() || v["dt"].asDouble() < 0 || v["dt"].asDouble() > 1)
                    return where(line) + "a frame's \"dt\" must be seconds from 0 to 1";
                e.dt = v["dt"].asFloat();
            }
            r.events.push_back(std::move(e));
            ++frame;
        } else if (isEnd) {
            // The count catches frame lines lost from the end, which the numbering check cannot
            // see. It holds for a full session too, because that one's end line counts the frames
            // written.
            if (!v["end"].isUInt64() || v["end"].asUInt64() != frame)
                return where(line) + "the last line says " + describe(v["end"]) +
                       " frames, the session holds " + std::to_string(frame);
            ended = true;
            r.endLine = line;
            r.endWhy = v.get("why", "").asString();
        } else if (v.isMember("in")) {
            if (!v["in"].isString() || !v["args"].isArray())
                return where(line) + "an input needs \"in\" (its name) and \"args\" (a list)";
            r.events.push_back({Event::Input, line, lastAt, v["in"].asString(), v["args"], false, {}, 0});
        } else if (v.isMember("task")) {
            if (!v["task"].isString())
                return where(line) + "a task's key must be a text";
            r.events.push_back({Event::Task,
                                line,
                                lastAt,
                                v["task"].asString(),
                                {},
                                v.get("between", false).asBool(),
                                {},
                                0});
        } else if (v.isMember("request")) {
            if (!v["request"].isString() || !need(v, "url", &Json::Value::isString) ||
                !need(v, "data64", &Json::Value::isString))
                return where(line) + "a request needs \"request\" (its key), \"url\" and \"data64\"";
            r.requests[v["request"].asString()] = {line, lastAt, v, {}};
        } else if (v.isMember("reply")) {
            std::vector<char> body;
            if (!v["reply"].isString() || !v["code"].isInt64() || !v["ok"].isBool())
                return where(line) + "a reply needs \"reply\" (its key), \"code\" and \"ok\"";
            if (v.isMember("bodyFile")) {
                const std::string name = v["bodyFile"].asString();
                // The recorder writes names such as "bodies/0.bin", relative to the session's
                // folder. An empty name, one that starts with a slash or one that contains ".." is
                // refused before it is joined to the folder.
                if (name.find("..") != std::string::npos || name.empty() || name[0] == '/')
                    return where(line) + "\"bodyFile\" must name a file in the session's folder";
                std::ifstream f(fs::path(r.folder) / name, std::ios::binary);
                if (!f)
                    return where(line) + "the reply's body " + (fs::path(r.folder) / name).string() +
                           " is missing";
                body.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
                if (toHex(hashBytes(body.data(), body.size())) != v.get("bodyHash", "").asString())
                    return where(line) + "the reply's body " + name +
                           " is not the one recorded (its hash differs)";
            } else if (!v["body64"].isString() || !fromBase64(v["body64"].asString(), body)) {
                return where(line) + "a reply's \"body64\" is not base64";
            }
            // By now body holds the bytes, read from the file or decoded by fromBase64 in the
            // condition above. answer() therefore needs no file access during the run.
            r.replies[v["reply"].asString()] = {line, lastAt, v, std::move(body)};
        } else if (v.isMember("host")) {
            if (!v["host"].isString() || !v["args"].isArray())
                return where(line) + "a host call needs \"host\" (the method) and \"args\"";
            r.hostCalls.push_back({line, lastAt, v, {}});
        } else if (v.isMember("screen")) {
            // For people and for tours made from the session; the replay sees the screens itself.
        } else {
            // Unknown lines are refused and not skipped, since leaving out something that
            // influenced the recording would only show up later as an unexplained difference.
            return where(line) + "a line of no kind this build knows (" + describe(v) + ")";
        }
    }
    if (line == 0)
        return r.path + ": the session is empty";
    // The end line is written last, so without it the recording did not reach finish() or its size
    // limit. The line reported is the one where it was expected.
    if (!ended)
        return where(line + 1) + "the session stops after line " + std::to_string(line) +
               " without its last line: the recording was cut off";
    return {};
}

// ---- the replay's deliveries ----

std::string argsText(const Json::Value& args) {
    std::string s = describe(args);
    return s;
}

} // namespace

Mode mode() {
    return state().mode;
}

// Returns an empty string on success and a message otherwise. The mode is Off until everything has
// worked, so a failed open leaves no recording or replay running. The clock is switched over last,
// and finish() switches it back.
std::string open(Mode m, const std::string& path) {
    State& s = state();
    s.mode = Mode::Off;
    s.rec.reset();
    s.rep.reset();
    s.status = 0;
    if (m == Mode::Off)
        return {};
    if (m == Mode::Record) {
        auto r = std::make_unique<Recorder>();
        r->path = path;
        r->folder = folderOf(path);
        std::error_code ec;
        fs::create_directories(r->folder, ec);
        // What an earlier recording left under the same path has to go: body files are numbered
        // from 0 again, and the old pictures do not belong to the new frames.
        fs::remove_all(fs::path(r->folder) / "bodies", ec);
        fs::remove(fs::path(r->folder) / "pictures.bin", ec);
        r->out = std::fopen(path.c_str(), "wb");
        if (!r->out)
            return path + ": cannot write the session";
        s.rec = std::move(r);
    } else {
        auto r = std::make_unique<Replayer>();
        r->path = path;
        r->folder = folderOf(path);
        if (std::string error = readSession(*r); !error.empty())
            return error;
        s.rep = std::move(r);
    }
    s.mode = m;
    driveClock(true);
    return {};
}

// Gives the recorded view size in a replay, where pictures can match only at the same size, and 0
// by 0 otherwise.
void viewSize(int& width, int& height) {
    const State& s = state();
    width = s.rep ? s.rep->width : 0;
    height = s.rep ? s.rep->height : 0;
}

// Connects the session opened by open() to the running engine. Recording and replay seed the
// random numbers before they set their hooks; the recording draws a fresh seed and stores it in
// the header, and the replay takes it from there.
void started(AppLoop& loop) {
    State& s = state();
    s.loop = &loop;
    Engine& engine = Engine::current();
    if (s.rec) {
        Recorder& r = *s.rec;
        uint64_t seed = 0;
        // getrandom returns the number of bytes it filled. Anything but the full eight falls back
        // to the steady clock, which is enough because the seed has to be recorded, not
        // unpredictable.
        if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
            seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        seedRandom(seed);
        r.interval = engine.director().getAnimationInterval();
        Json::Value h;
        h["sorvaneSession"] = kVersion;
        h["seed"] = toHex(seed);
        const Size size = loop.getView() ? loop.getView()->getFrameSize() : Size();
        h["view"].append(static_cast<int>(size.width));
        h["view"].append(static_cast<int>(size.height));
        h["interval"] = r.interval;
        if (const char* config = std::getenv("SORVANE_CONFIG"); config && *config) {
            std::ifstream f(config, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            h["configHash"] = toHex(hashBytes(bytes.data(), bytes.size()));
        }
        h["pictures"] = "pictures.bin";
        r.write(h);
        // The flag must be set before the held lines are written. Otherwise write() would put them
        // back into early while this loop is walking through it.
        r.headerWritten = true;
        for (const Json::Value& line : r.early)
            r.write(line);
        r.early.clear();
        engine.http().setTap(&r);
        // Touches in design units, with the node they land on (for people and tours made from
        // the session), and keys.
        EventDispatcher::InputObserver inputs;
        inputs.touch = [&r](TouchPhase phase, const Vec2& at) {
            Json::Value args(Json::arrayValue);
            args.append(static_cast<int>(phase));
            args.append(at.x);
            args.append(at.y);
            std::string menu;
            const Scene* scene = Engine::current().director().getRunningScene();
            // The path is looked up just for the start of a touch; for other phases it stays
            // empty, which spares a walk through the scene for each move. The arguments are phase,
            // x, y, path and menu, in that order.
            args.append(phase == TouchPhase::Began && scene ? hitPath(scene, at, "", menu) : std::string());
            args.append(menu);
            Json::Value line = r.at("in", "touch");
            line["args"] = args;
            r.write(line);
        };
        inputs.key = [&r](KeyCode code, bool pressed) {
            Json::Value line = r.at("in", "key");
            line["args"].append(static_cast<int>(code));
            line["args"].append(pressed);
            r.write(line);
        };
        engine.events().setInputObserver(std::move(inputs));
        // This observer supplies the "task" lines. They record which function ran and at which
        // point, so the replay can repeat the order however fast its own workers are.
        engine.mainQueue().setRunObserver([&r](const MainThreadQueue::Key& key) {
            Json::Value line = r.at("task", key);
            if (r.between)
                line["between"] = true;
            r.write(line);
        });
    } else if (s.rep) {
        Replayer& r = *s.rep;
        seedRandom(r.seed);
        engine.http().setTap(&r);
        MainThreadQueue& queue = engine.mainQueue();
        // In a frame: the functions the recording ran at that frame's start, and no others.
        queue.setHeld(true, [&r, &queue] {
            size_t ran = 0;
            while (!r.frameTasks.empty() && !r.stopped) {
                // The key is copied because pop_front destroys the element it came from. It leaves
                // the list before the function runs.
                const std::string key = r.frameTasks.front();
                r.frameTasks.pop_front();
                r.noteIfReply(key);
                if (!queue.runKey(key, kTaskWait)) {
                    r.differ("the recording ran function " + key +
                             " in this frame; the replay never posted it");
                    break;
                }
                ++ran;
            }
            return ran;
        });
    }
}

// Says whether the loop may step a frame. In a replay it handles events up to the next Frame and
// leaves the cursor there. For a touch, task A and Frame 8, it delivers the touch at once, puts A
// into frameTasks for the held queue to run inside the frame, and returns true with the cursor on
// Frame 8.
bool beforeFrame(AppLoop&) {
    State& s = state();
    if (!s.rep)
        return true;
    Replayer& r = *s.rep;
    MainThreadQueue& queue = Engine::current().mainQueue();
    while (!r.stopped && r.cursor < r.events.size()) {
        Event& e = r.events[r.cursor];
        if (e.kind == Event::Frame)
            return true;
        ++r.cursor;
        if (e.kind == Event::Task && !e.between) {
            r.frameTasks.push_back(e.name);
            continue;
        }
        // A task marked "between" ran outside a frame in the recording, so it runs right here, in
        // its place among the inputs.
        if (e.kind == Event::Task) {
            r.noteIfReply(e.name);
            if (!queue.runKey(e.name, kTaskWait)) {
                r.differ("the recording ran function " + e.name + " (line " + std::to_string(e.line) +
                         ") before this frame; the replay never posted it");
                return false;
            }
            continue;
        }
        r.lastCause = "input " + e.name + " " + argsText(e.args) + " (line " + std::to_string(e.line) + ")";
        r.delivering = true;
        const bool known = deliverInput(e.name, e.args);
        r.delivering = false;
        if (!known) {
            r.differ("line " + std::to_string(e.line) + ": an input this build does not take: " + e.name);
            return false;
        }
    }
    // The loop ends here when the replay has stopped or no events are left, and in both cases no
    // further frame is stepped.
    return !r.stopped && r.cursor < r.events.size();
}

// Must be called after beforeFrame, which leaves the cursor on the frame's own event. That event's
// dt comes first, then the recorded interval; outside a replay the caller's interval is returned
// unchanged.
float nextDt(float interval) {
    const State& s = state();
    if (s.rep && s.rep->cursor < s.rep->events.size() && s.rep->events[s.rep->cursor].dt > 0)
        return s.rep->events[s.rep->cursor].dt;
    if (s.rep)
        return s.rep->interval;
    return interval;
}

// Closes a frame. A recording writes the frame's hash, its picture if that changed, and the screen
// if that changed; a replay compares the hash with the event at the cursor and stops at the first
// that differs.
void afterFrame(AppLoop& loop) {
    State& s = state();
    const FramePicture& picture = loop.getPicture();
    if (s.rec) {
        Recorder& r = *s.rec;
        ++r.frames;
        Json::Value line;
        line["frame"] = static_cast<Json::UInt64>(r.frames);
        line["hash"] = toHex(picture.hash);
        const float dt = Engine::current().director().getAnimationInterval();
        // The step is written when it departs from the header's interval. Both values are floats
        // from the same getter, so an exact comparison is enough.
        if (dt != r.interval)
            line["dt"] = dt;
        r.write(line);
        // Only a picture with a new hash is stored, so a still screen costs one line per frame and
        // no picture data. The replay relies on this when it finds a frame without a picture of
        // its own.
        if (picture.hash != r.lastHash && !r.full && r.pictureBytes < kMaxPictureBytes) {
            if (appendPicture(r.folder + "/pictures.bin", r.frames, r.lastPicture, picture.rgba,
                              r.pictureBytes, r.scratch)) {
                r.lastPicture = picture.rgba;
                r.lastHash = picture.hash;
            } else {
                // Later pictures are kept as differences from this one: none are kept from here on.
                r.pictureBytes = kMaxPictureBytes;
            }
        }
        const int screen = currentScreen();
        if (screen != r.screen) {
            r.screen = screen;
            Json::Value sl = r.at("screen", screen);
            r.write(sl);
        }
        return;
    }
    if (!s.rep)
        return;
    Replayer& r = *s.rep;
    // Without this check a frame stepped after the end would read past the last event.
    if (r.stopped || r.cursor >= r.events.size())
        return;
    const Event& e = r.events[r.cursor++];
    const std::string hash = toHex(picture.hash);
    if (hash != e.hash) {
        r.differ("its picture differs (hash " + hash + ", recorded " + e.hash + ", line " +
                 std::to_string(e.line) + ")");
        // frames is raised only after a match, so + 1 gives the number of the frame that differs.
        // finish() builds the same name from differingFrame to find these files.
        const std::string base = r.path + ".frame-" + std::to_string(r.frames + 1);
        writePicture(base + "-replayed.png", picture.rgba, picture.width, picture.height);
        std::vector<uint8_t> recorded;
        // A frame that showed what the one before it showed has no picture of its own.
        const bool same = r.cursor >= 2 && r.lastFrameHash == e.hash;
        if (same)
            recorded = r.lastPicture;
        // readPicture gets the last matching picture as its base, just as appendPicture had it
        // when recording. Pictures of different sizes cannot be compared pixel by pixel, so they
        // end in the message without a count.
        if ((same || readPicture(r.folder + "/pictures.bin", r.frames + 1, r.lastPicture, recorded)) &&
            recorded.size() == picture.rgba.size()) {
            writePicture(base + "-recorded.png", recorded, picture.width, picture.height);
            size_t differing = 0;
            writePicture(base + "-difference.png", differencePicture(recorded, picture.rgba, differing),
                         picture.width, picture.height);
            r.frameWhy += "; " + std::to_string(differing) + " pixels differ";
        } else {
            r.frameWhy += "; the session keeps no picture of it (only its hash)";
        }
        return;
    }
    ++r.frames;
    // Follows the recorder, which also moves on to a new base only when the hash changes.
    if (hash != r.lastFrameHash)
        r.lastPicture = picture.rgba;
    r.lastFrameHash = hash;
}

// Stops the replay without calling differ(). finish() finds the frames that are left and reports
// this reason for the first of them.
void frameNotStepped() {
    State& s = state();
    if (s.rep && s.rep->notStepped.empty())
        s.rep->notStepped = "the app did not step it (it was in the background)";
    if (s.rep)
        s.rep->stopped = true;
}

void setBetweenFrames(bool between) {
    if (state().rec)
        state().rec->between = between;
}

// Does nothing when no session is open, so a second call is harmless. The hooks go first because
// they refer to the Recorder or Replayer, and the report follows while the counters are still
// there.
void finish() {
    State& s = state();
    if (s.mode == Mode::Off)
        return;
    Engine& engine = Engine::current();
    engine.http().setTap(nullptr);
    engine.mainQueue().setRunObserver({});
    engine.events().setInputObserver({});
    if (s.rec) {
        Recorder& r = *s.rec;
        // A full recording already has its end line, and nothing may follow it.
        if (!r.full) {
            Json::Value end;
            end["end"] = static_cast<Json::UInt64>(r.frames);
            r.write(end);
        }
        std::fclose(r.out);
        // Null makes write() drop lines that arrive after the file is closed.
        r.out = nullptr;
        std::printf("[session] recorded %lu frames to %s\n", r.framesWritten, r.path.c_str());
        s.status = 0;
    } else if (s.rep) {
        Replayer& r = *s.rep;
        engine.mainQueue().setHeld(false);
        // Host calls the recording made that the replay never made.
        if (r.hostCallWhy.empty() && r.differingFrame < 0 && r.nextHostCall < r.hostCalls.size()) {
            const Expected& c = r.hostCalls[r.nextHostCall];
            r.hostCallWhy = "the recording called " + c.value["host"].asString() + " after frame " +
                            std::to_string(c.at) + " (line " + std::to_string(c.line) +
                            "); the replay did not";
        }
        // The app ended (or stopped stepping) before the recording did.
        const long left = std::count_if(r.events.begin() + static_cast<long>(r.cursor), r.events.end(),
                                        [](const Event& e) { return e.kind == Event::Frame; });
        if (r.differingFrame < 0 && left > 0) {
            r.differingFrame = static_cast<long>(r.frames + 1);
            r.frameWhy = r.notStepped.empty() ? "the app ended here; the recording went on for " +
                                                    std::to_string(left) + " frames more"
                                              : r.notStepped;
        }
        const bool framesSame = r.differingFrame < 0;
        if (framesSame && r.hostCallWhy.empty() && r.requestWhy.empty()) {
            std::printf("[session] replayed %lu frames, identical%s\n", r.frames,
                        r.endWhy.empty() ? "" : (" (the recording stopped: " + r.endWhy + ")").c_str());
            s.status = 0;
        } else {
            if (framesSame)
                std::printf("[session] replayed %lu frames; every picture is the same, but:\n", r.frames);
            else
                std::printf("[session] replayed %lu frames identically; frame %ld differs: %s\n", r.frames,
                            r.differingFrame, r.frameWhy.c_str());
            if (!framesSame) {
                std::printf("[session]   before it: %s\n",
                            r.lastCause.empty() ? "nothing since the start" : r.lastCause.c_str());
                const std::string base = r.path + ".frame-" + std::to_string(r.differingFrame);
                // afterFrame writes the recorded and difference pictures together, or the replayed
                // one alone, so one file shows which message fits. A difference without a picture,
                // such as a missing function, has neither.
                if (fs::exists(base + "-recorded.png"))
                    std::printf("[session]   pictures: %s-recorded.png, %s-replayed.png, %s-difference.png\n",
                                base.c_str(), base.c_str(), base.c_str());
                else if (fs::exists(base + "-replayed.png"))
                    std::printf("[session]   picture: %s-replayed.png\n", base.c_str());
            }
            if (!r.hostCallWhy.empty())
                std::printf("[session]   first host call that differs: %s\n", r.hostCallWhy.c_str());
            if (!r.requestWhy.empty())
                std::printf("[session]   first request that differs: %s\n", r.requestWhy.c_str());
            // 3 stands for a replay that differed in a picture, a host call or a request; 0 covers
            // an identical replay and a finished recording.
            s.status = 3;
        }
    }
    std::fflush(stdout);
    unseedRandom();
    driveClock(false);
    s.mode = Mode::Off;
    s.loop = nullptr;
}

int status() {
    return state().status;
}

// True outside a replay, and in a replay just while a recorded input is being delivered.
bool fromHost() {
    const State& s = state();
    return !s.rep || s.rep->delivering;
}

// Tells the caller whether to act on an input. A recording logs it and lets it through; a replay
// lets through those that beforeFrame is delivering and turns away the rest, which would disturb
// the recorded order.
bool input(const char* name, const Json::Value& args) {
    State& s = state();
    if (s.rec) {
        Json::Value line = s.rec->at("in", name);
        line["args"] = args;
        s.rec->write(line);
        return true;
    }
    if (s.rep)
        return s.rep->delivering;
    return true;
}

// Logs a host call with its result, which answerHostCall hands out in a replay. "missing" marks a
// call that found no method, so that the replay can report the same.
void noteHostCall(const char* method, const Json::Value& args, bool called, const Json::Value& result) {
    State& s = state();
    if (!s.rec)
        return;
    Json::Value line = s.rec->at("host", method);
    line["args"] = args;
    if (!called)
        line["missing"] = true;
    line["result"] = result;
    s.rec->write(line);
}

// Returns false outside a replay; true means that called and result hold the recorded answer.
// Calls are compared with the recording one after another.
bool answerHostCall(const char* method, const Json::Value& args, bool& called, Json::Value& result) {
    State& s = state();
    if (!s.rep)
        return false;
    Replayer& r = *s.rep;
    called = false;
    result = Json::Value();
    if (r.nextHostCall >= r.hostCalls.size()) {
        if (r.hostCallWhy.empty())
            r.hostCallWhy = "after frame " + std::to_string(r.frames) + " the app called " + method + " " +
                            argsText(args) + "; the recording made no more host calls";
        return true;
    }
    const Expected& c = r.hostCalls[r.nextHostCall];
    // With other arguments the call still takes the recorded result and uses up the entry. With
    // another method the entry stays: if the recording has A and the app calls X and then A, X is
    // answered as missing and A still finds its match.
    if (c.value["host"].asString() != method || c.value["args"] != args) {
        if (r.hostCallWhy.empty())
            r.hostCallWhy = "after frame " + std::to_string(r.frames) + " the app called " + method + " " +
                            argsText(args) + "; the recording called " + c.value["host"].asString() + " " +
                            argsText(c.value["args"]) + " after frame " + std::to_string(c.at) + " (line " +
                            std::to_string(c.line) + ")";
        if (c.value["host"].asString() != method)
            return true; // answered as by a host without the method; the next recorded call stays
    }
    ++r.nextHostCall;
    called = !c.value.get("missing", false).asBool();
    result = c.value["result"];
    return true;
}

} // namespace se::session
