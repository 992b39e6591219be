/*
 * Checks the helpers for child processes, temporary folders and test files. The process tests run
 * real programs, /bin/sh and /bin/sleep, and look at the exit result, the captured files and
 * whether the pid still exists. The shell scripts share one parameterised test fed from a table;
 * the tests after it make what they need themselves. They share no state except the process
 * environment, to which one test adds two variables.
 */
#include "ChildProcess.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

namespace sorvane::test {
namespace {

namespace fs = std::filesystem;

ChildOptions command(std::vector<std::string> args) {
    ChildOptions options;
    options.args = std::move(args);
    return options;
}

// One row of the table: a script, how its streams are joined, and what must come out. An empty
// code means that a signal ended the shell, so there is no exit code to compare.
struct ShellCase {
    const char* name;
    const char* script;
    bool stderrToStdout;
    std::optional<int> code;
    const char* stdoutText;
    const char* stderrText;
};

class ChildShellTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ChildShellTest, EndsWithItsCodeAndLeavesItsOutputInTheFiles) {
    const ShellCase& c = GetParam();
    TempDir dir("sorvane-support-");
    ASSERT_FALSE(dir.path().empty());
    ChildOptions options;
    options.args = {"/bin/sh", "-c", c.script};
    // This list replaces the inherited environment instead of adding to it; the row that prints
    // HOME relies on that and expects "none".
    options.environment = std::vector<std::string>{"CHILD_WORD=given"};
    options.stdinPath = "/dev/null";
    options.stdoutPath = (dir.path() / "out.txt").string();
    options.stderrPath = (dir.path() / "err.txt").string();
    options.stderrToStdout = c.stderrToStdout;
    ChildProcess child(options);
    ASSERT_TRUE(child.started()) << child.error();
    const ChildExit exit = child.waitOrKill(std::chrono::seconds(20));
    EXPECT_TRUE(exit.ended);
    EXPECT_EQ(exit.code, c.code);
    EXPECT_FALSE(child.running());
    EXPECT_EQ(readFile(dir.path() / "out.txt"), c.stdoutText);
    EXPECT_EQ(readFile(dir.path() / "err.txt"), c.stderrText);
}

// With joined streams both lines land in the stdout file in the order written. cat returns at once
// because stdin is /dev/null. In the last row the shell sends SIGTERM to itself, which still
// counts as ended, but without a code.
const ShellCase kShellCases[] = {
    {"Exit", "echo out; echo err >&2; exit 3", false, 3, "out\n", "err\n"},
    {"JoinedStreams", "echo out; echo err >&2", true, 0, "out\nerr\n", ""},
    {"OnlyTheGivenEnvironment", "echo \"$CHILD_WORD ${HOME:-none}\"", false, 0, "given none\n", ""},
    {"StdinIsEmpty", "cat; echo end", false, 0, "end\n", ""},
    {"Signal", "kill -TERM $$", false, std::nullopt, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChildShellTest, ::testing::ValuesIn(kShellCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ChildProcessTest, AppendedStderrKeepsWhatAnEarlierChildWrote) {
    TempDir dir("sorvane-support-");
    ChildOptions options;
    options.args = {"/bin/sh", "-c", "echo line >&2"};
    options.stderrPath = (dir.path() / "err.txt").string();
    options.appendStderr = true;
    // Two separate children write to the same path; without appending, the second could not leave
    // two lines there.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(ChildProcess(options).waitOrKill(std::chrono::seconds(20)).ended);
    EXPECT_EQ(readFile(dir.path() / "err.txt"), "line\nline\n");
}

TEST(ChildProcessTest, IsKilledPastTheBound) {
    ChildProcess child(command({"/bin/sleep", "60"}));
    ASSERT_TRUE(child.started()) << child.error();
    const pid_t pid = child.pid();
    // The program would sleep for 60 s, so the 50 ms bound must pass first. A child killed this
    // way reports ended as false, unlike one that a signal ended within the bound.
    const ChildExit exit = child.waitOrKill(std::chrono::milliseconds(50));
    EXPECT_FALSE(exit.ended);
    EXPECT_FALSE(exit.code);
    EXPECT_FALSE(child.running());
    EXPECT_NE(::kill(pid, 0), 0); // reaped, not left a zombie
}

TEST(ChildProcessTest, StopEndsAChildThatHeedsSigterm) {
    ChildProcess child(command({"/bin/sleep", "60"}));
    ASSERT_TRUE(child.started()) << child.error();
    // A wait of zero only looks: it reports that the child has not ended and leaves it running for
    // stop() below.
    EXPECT_FALSE(child.wait(std::chrono::milliseconds(0)).ended);
    const ChildExit exit = child.stop(std::chrono::seconds(20));
    EXPECT_TRUE(exit.ended);
    EXPECT_FALSE(exit.code); // died of the signal
}

TEST(ChildProcessTest, OneStillRunningIsKilledWhenItGoes) {
    pid_t pid = -1;
    {
        ChildProcess child(command({"/bin/sleep", "60"}));
        ASSERT_TRUE(child.started()) << child.error();
        // Kept outside the block, because the check after it needs the pid when both objects are
        // gone.
        pid = child.pid();
        ChildProcess moved = std::move(child);
        EXPECT_FALSE(child.running()); // NOLINT(bugprone-use-after-move): what a move leaves behind
        EXPECT_TRUE(moved.running());
    }
    // Signal 0 delivers nothing and only tests whether the process exists, so a failure here means
    // it was killed and reaped.
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST(ChildProcessTest, AMissingProgramIsNotStarted) {
    ChildProcess child(command({"/nonexistent/program"}));
    EXPECT_FALSE(child.started());
    EXPECT_NE(child.error().find("/nonexistent/program"), std::string::npos) << child.error();
    // Waiting for a child that never started must return a plain "not ended" result.
    EXPECT_FALSE(child.waitOrKill(std::chrono::seconds(1)).ended);
}

TEST(EnvironmentTest, DropsOnlyTheNamedPrefixes) {
    ASSERT_EQ(setenv("SUPPORT_TEST_DROPPED", "1", 1), 0);
    ASSERT_EQ(setenv("SUPPORT_TEST_KEPT", "1", 1), 0);
    // The names are matched as prefixes of "NAME=value": "SUPPORT_TEST_D" drops the first variable
    // but not the second, and a prefix that matches nothing changes nothing.
    const std::vector<std::string> env = environmentWithout({"SUPPORT_TEST_D", "NOT_THERE="});
    EXPECT_EQ(std::count(env.begin(), env.end(), "SUPPORT_TEST_DROPPED=1"), 0);
    EXPECT_EQ(std::count(env.begin(), env.end(), "SUPPORT_TEST_KEPT=1"), 1);
}

TEST(TempFolderTest, IsFreshAndGoesWithAllItHolds) {
    fs::path path;
    {
        TempDir one("sorvane-support-");
        TempDir two("sorvane-support-");
        // A copy, since the path is checked after the TempDir has gone.
        path = one.path();
        ASSERT_TRUE(fs::is_directory(path));
        EXPECT_NE(one.path(), two.path());
        EXPECT_EQ(path.filename().string().rfind("sorvane-support-", 0), 0u);
        // A nested folder with a file in it shows that the removal is recursive.
        fs::create_directories(path / "inner");
        std::ofstream(path / "inner" / "file") << "x";
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(TestFilesTest, JsonLinesKeepsValuesInOrderAndNamesTheRest) {
    TempDir dir("sorvane-support-");
    const fs::path log = dir.path() / "log.jsonl";
    std::ofstream(log) << "{\"a\": 1}\n\nnot json\n[2]\n";
    const JsonLines lines = readJsonLines(log);
    ASSERT_EQ(lines.values.size(), 2u);
    EXPECT_EQ(lines.values[0]["a"].asInt(), 1);
    EXPECT_EQ(lines.values[1][0].asInt(), 2);
    EXPECT_EQ(lines.rejected, (std::vector<std::string>{"", "not json"}));
    EXPECT_TRUE(readJsonLines(dir.path() / "missing").values.empty());
}

TEST(TestFilesTest, PngNeedsTheSignatureAndMore) {
    TempDir dir("sorvane-support-");
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // The 8 signature bytes alone are not enough; with 4 more after them the file passes.
    const std::pair<std::string, bool> cases[] = {
        {signature + "IHDR", true}, {signature, false}, {"GIF89a-and-more", false}, {"", false}};
    for (const auto& [bytes, png] : cases) {
        // Opening the stream truncates the file, so the cases can share one name. The size printed
        // on failure tells them apart: 12, 8, 15 or 0.
        std::ofstream(dir.path() / "f", std::ios::binary) << bytes;
        EXPECT_EQ(isPng(dir.path() / "f"), png) << bytes.size();
    }
    EXPECT_FALSE(isPng(dir.path() / "missing"));
}

} // namespace
} // namespace sorvane::test
