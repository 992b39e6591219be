#include "audio/AudioPlayer.h"

#include "TempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Everything written to stderr while `body` runs (the player logs there, and so does libasound).
template <typename Body> std::string stderrOf(const std::string& file, Body body) {
    std::fflush(stderr);
    const int saved = dup(2);
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || out < 0)
        return "cannot redirect stderr";
    dup2(out, 2);
    close(out);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return sorvane::test::readFile(file);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Its own process: the player tries a device once per process. ALSA is made to look for card 31,
// which no machine has, so that it fails as on a machine without a sound card, saying so at length.
TEST(AudioDeviceFallback, NoSoundCardPlaysSilentlyWithOneLineOnStderr) {
    sorvane::test::TempDir dir("sorvane-audio-fallback-");
    ASSERT_FALSE(dir.path().empty());
    setenv("ALSA_CARD", "31", 1);
    setenv("SDL_AUDIODRIVER", "alsa", 1);

    const std::string log = stderrOf((dir.path() / "stderr.txt").string(), [] {
        // The app's click: the first play opens the device.
        EXPECT_NE(se::AudioPlayer::getInstance()->playEffect("sounds/sound_btn_click.wav"), 0u);
    });
    se::AudioPlayer* player = se::AudioPlayer::getInstance();
    EXPECT_TRUE(player->hasOutputDevice()) << log;
    EXPECT_LE(linesOf(log).size(), 1u) << log;
    EXPECT_EQ(log.find("ALSA lib"), std::string::npos) << log;
    se::AudioPlayer::destroyInstance();
}

} // namespace
