#include "se/base/RefPtr.h"
#include "se/image/Image.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include "CaseName.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int code = -1;
    std::string output;
};

// ./do run's script on this tree, as ./do runs it after its build, headless.
RunResult doRun(const fs::path& dir, const std::string& name, const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnv = {}) {
    sorvane::test::ChildOptions options;
    options.args = {"/bin/bash", SORVANE_SOURCE_DIR "/tools/run.sh"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    std::vector<std::string> env =
        sorvane::test::environmentWithout({"BUILD=", "SORVANE_CALLER_PWD=", "SORVANE_HEADLESS=",
                                           "SORVANE_ASSETS=", "DISPLAY=", "WAYLAND_DISPLAY="});
    env.emplace_back("BUILD=" SORVANE_BUILD_DIR);
    env.emplace_back("SORVANE_CALLER_PWD=" + dir.string());
    env.emplace_back("SORVANE_HEADLESS=1");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    options.environment = env;
    options.stdoutPath = (dir / (name + ".out")).string();
    options.stderrToStdout = true;
    sorvane::test::ChildProcess child(options);
    RunResult run;
    if (!child.started())
        return run;
    const sorvane::test::ChildExit exit = child.waitOrKill(std::chrono::seconds(600));
    run.code = exit.code.value_or(-1);
    run.output = sorvane::test::readFile(options.stdoutPath);
    return run;
}

std::vector<Json::Value> sessionLines(const fs::path& file) {
    return sorvane::test::readJsonLines(file).values;
}

long framesIn(const std::vector<Json::Value>& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const Json::Value& l) { return l.isMember("frame"); });
}

// The screens a session saw, in order, each once per visit.
std::vector<int> screensOf(const std::vector<Json::Value>& lines) {
    std::vector<int> screens;
    for (const Json::Value& l : lines)
        if (l.isMember("screen") && (screens.empty() || screens.back() != l["screen"].asInt()))
            screens.push_back(l["screen"].asInt());
    return screens;
}

// Every element of `part` appears in `whole`, in the same order.
bool inOrderWithin(const std::vector<int>& part, const std::vector<int>& whole) {
    size_t at = 0;
    for (int v : whole)
        if (at < part.size() && part[at] == v)
            ++at;
    return at == part.size();
}

// A copy of the app's assets with one picture's content moved one pixel to the right: the build a
// user would have after a one-pixel change to that button.
fs::path assetsWithPictureMoved(const fs::path& dir, const std::string& picture) {
    const fs::path assets = dir / "assets";
    fs::copy(SORVANE_SOURCE_DIR "/assets", assets, fs::copy_options::recursive);
    se::RefPtr<se::Image> image = se::RefPtr<se::Image>::adopt(new se::Image());
    if (!image->initWithImageFile((assets / picture).string()))
        return {};
    const int w = image->getWidth(), h = image->getHeight();
    uint8_t* px = image->getMutableData();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = px + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        std::memmove(row + 4, row, static_cast<size_t>(w - 1) * 4);
        std::memset(row, 0, 4);
    }
    fs::remove(assets / picture);
    return image->saveToFile((assets / picture).string()) ? assets : fs::path();
}

class Session : public ::testing::Test {
protected:
    // A failure keeps what the runs left (sessions, their folders, outputs and logs) in a folder
    // of its own, named in the output: a fault that shows once under load can be read afterwards.
    void TearDown() override {
        if (!HasFailure() || dir.empty())
            return;
        std::string kept = (dir.parent_path() / "sorvane-session-failed-XXXXXX").string();
        std::error_code ec;
        if (mkdtemp(kept.data()))
            fs::copy(dir, kept, fs::copy_options::recursive, ec);
        std::printf("the runs' files are kept in %s\n", kept.c_str());
    }

    sorvane::test::TempDir temp{"sorvane-session-"};
    const fs::path& dir = temp.path();
};

// The shipped tour recorded against the reference server, then replayed without it: every
// frame's picture the same. The same session against a build whose image-notice close button sits
// one pixel to the right names the first frame that shows it and writes the three pictures. And
// the session made into a tour plays against a fresh reference server through the same screens.
TEST_F(Session, ShippedTourRecordedReplaysIdenticallyAndAChangedBuildIsCaught) {
    ASSERT_FALSE(dir.empty());
    const fs::path session = dir / "s.session";
    const RunResult recorded = doRun(dir, "record", {"--record", "s.session", "--out", "rec"});
    ASSERT_EQ(recorded.code, 0) << recorded.output;
    const std::vector<Json::Value> lines = sessionLines(session);
    const long frames = framesIn(lines);
    ASSERT_GT(frames, 100) << "the tour takes hundreds of frames";
    ASSERT_TRUE(fs::exists(dir / "s.session.d" / "config.json"));

    const RunResult replayed = doRun(dir, "replay", {"--replay", "s.session", "--out", "rep"});
    EXPECT_EQ(replayed.code, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("replayed " + std::to_string(frames) + " frames, identical"),
              std::string::npos)
        << replayed.output;

    // The first frame with the image notice's close button in it is the first that differs.
    const fs::path assets = assetsWithPictureMoved(dir, "images/notice_image_dialog_close_btn_n.png");
    ASSERT_FALSE(assets.empty());
    const RunResult changed = doRun(dir, "changed", {"--replay", "s.session", "--out", "rep"},
                                    {"SORVANE_ASSETS=" + assets.string()});
    EXPECT_EQ(changed.code, 3) << changed.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(changed.output, m, std::regex("frame ([0-9]+) differs"))) << changed.output;
    const long first = std::stol(m[1]);
    EXPECT_GT(first, 1) << "the loading screen does not show the button";
    EXPECT_LT(first, frames);
    EXPECT_NE(changed.output.find("before it: "), std::string::npos) << changed.output;
    for (const char* kind : {"recorded", "replayed", "difference"}) {
        se::RefPtr<se::Image> picture = se::RefPtr<se::Image>::adopt(new se::Image());
        const fs::path file = dir / ("s.session.frame-" + std::to_string(first) + "-" + kind + ".png");
        ASSERT_TRUE(picture->initWithImageFile(file.string())) << file;
        EXPECT_EQ(picture->getWidth(), 720);
        EXPECT_EQ(picture->getHeight(), 1280);
    }

    if (SORVANE_SANITIZED)
        return; // what follows runs the same native code as the replays above: once is enough

    // The same session with one recorded request and one recorded host call edited: every picture
    // is the same, but the replay names both (exit 3).
    {
        std::ifstream in(session);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t request = text.find("\"url\":\"http://");
        const size_t alert = text.find("\"host\":\"JniShowAlertDialog\"");
        ASSERT_NE(request, std::string::npos);
        ASSERT_NE(alert, std::string::npos);
        text.replace(text.find("http://", request), 7, "http://x");
        const size_t title = text.rfind("\"args\":[\"", alert);
        ASSERT_NE(title, std::string::npos);
        text.insert(title + 9, "edited ");
        std::ofstream(dir / "e.session") << text;
        fs::copy(dir / "s.session.d", dir / "e.session.d", fs::copy_options::recursive);
        const RunResult edited = doRun(dir, "edited", {"--replay", "e.session", "--out", "rep"});
        EXPECT_EQ(edited.code, 3) << edited.output;
        EXPECT_NE(edited.output.find("every picture is the same"), std::string::npos) << edited.output;
        EXPECT_NE(edited.output.find("first host call that differs: "), std::string::npos) << edited.output;
        EXPECT_NE(edited.output.find("first request that differs: "), std::string::npos) << edited.output;
    }

    const RunResult made = doRun(dir, "to-tour", {"--record-tour", "s.session"});
    ASSERT_EQ(made.code, 0) << made.output;
    ASSERT_TRUE(fs::exists(dir / "s.tour"));
    const RunResult toured = doRun(dir, "tour", {"--tour", "s.tour", "--out", "live"});
    EXPECT_EQ(toured.code, 0) << toured.output;
    // The screens the tour waits on are the session's, in its order, and the live run passed them.
    std::vector<int> waited;
    std::smatch w;
    std::ifstream tour(dir / "s.tour");
    for (std::string line; std::getline(tour, line);)
        if (std::regex_search(line, w, std::regex("^wait screen ([0-9]+)")))
            waited.push_back(std::stoi(w[1]));
    EXPECT_GT(waited.size(), 10u);
    EXPECT_TRUE(inOrderWithin(waited, screensOf(lines)));
    std::vector<int> seen;
    for (const Json::Value& step : sorvane::test::readJsonLines(dir / "live" / "shots" / "tour.jsonl").values)
        if (step.isMember("screen"))
            seen.push_back(step["screen"].asInt());
    EXPECT_TRUE(inOrderWithin(waited, seen)) << "the live tour did not pass the session's screens in order";
}

// A replay reads the whole session before it starts anything; a file that was cut off or edited
// by hand is refused with one line that names the file and the line (exit 2).
struct Damage {
    const char* name;
    // From the lines of a good session, the text of the damaged one.
    std::string (*damage)(const std::vector<std::string>& lines);
    int line; // the line the message names; 0: the last line + 1
    const char* says;
};

std::string joined(const std::vector<std::string>& lines, size_t count) {
    std::string out;
    for (size_t i = 0; i < count && i < lines.size(); ++i)
        out += lines[i] + "\n";
    return out;
}

const Damage kDamages[] = {
    {"CutMidLine",
     [](const std::vector<std::string>& l) { return joined(l, 3) + l[3].substr(0, l[3].size() / 2); }, 4,
     "cut off"},
    {"CutAtALine", [](const std::vector<std::string>& l) { return joined(l, 4); }, 5,
     "without its last line"},
    {"FrameRenumbered",
     [](const std::vector<std::string>& l) {
         std::vector<std::string> e = l;
         e[4] = std::regex_replace(e[4], std::regex("\"frame\":2"), "\"frame\":7");
         return joined(e, e.size());
     },
     5, "frame 7 after frame 1"},
    {"InputMovedInTime",
     [](const std::vector<std::string>& l) {
         std::vector<std::string> e = l;
         e[3] = std::regex_replace(e[3], std::regex("\"at\":1"), "\"at\":5");
         return joined(e, e.size());
     },
     4, "out of order or edited"},
    {"NewerVersion",
     [](const std::vector<std::string>& l) {
         std::vector<std::string> e = l;
         e[0] = std::regex_replace(e[0], std::regex("\"sorvaneSession\":1"), "\"sorvaneSession\":9");
         return joined(e, e.size());
     },
     1, "version 9"},
};

class DamagedSession : public ::testing::TestWithParam<Damage> {
protected:
    sorvane::test::TempDir temp{"sorvane-session-damaged-"};
    const fs::path& dir = temp.path();
};

TEST_P(DamagedSession, IsRefusedNamingItsLine) {
    ASSERT_FALSE(dir.empty());
    // A small session of a good shape: header, a frame, an input, a frame, the end.
    const std::vector<std::string> good = {
        R"({"sorvaneSession":1,"seed":"0123456789abcdef","view":[720,1280],"interval":0.016666668})",
        R"({"frame":1,"hash":"0000000000000001"})",
        R"({"at":1,"screen":1001})",
        R"({"at":1,"in":"NativeJniOnBackPressed","args":[]})",
        R"({"frame":2,"hash":"0000000000000002"})",
        R"({"end":2})",
    };
    const Damage& d = GetParam();
    std::ofstream(dir / "s.session") << d.damage(good);
    fs::create_directories(dir / "s.session.d");
    std::ofstream(dir / "s.session.d" / "config.json") << R"({"baseUrl":"http://127.0.0.1:9/"})";
    const RunResult run = doRun(dir, "replay", {"--replay", "s.session", "--out", "rep"});
    EXPECT_EQ(run.code, 2) << run.output;
    const std::string where = (dir / "s.session").string() + ":" + std::to_string(d.line) + ": ";
    EXPECT_NE(run.output.find("./do run: " + where), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(d.says), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(EachDamage, DamagedSession, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& p) {
                             return sorvane::test::caseName(p.param.name);
                         });

} // namespace
