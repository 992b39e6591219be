/*
 * Checks the audio player through the record it keeps of its calls, its answers about loaded and
 * playing sounds, and sounds that run out once the output device has pulled them. Most of the
 * tests read tones and bad files written to a temp folder, so rates and lengths are known in
 * advance; the last suite plays the sounds in the assets folder. The player is a singleton that
 * the fixtures destroy in TearDown, so a test starts with an empty record. Expected events are
 * built with ev and play, and several tests compare the whole record with them, in order.
 */
#include "se/audio/AudioPlayer.h"
#include "CaseName.h"
#include "se/files/FileUtils.h"

#include "TempDir.h"
#include "se/base/Engine.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using se::AudioEvent;
using se::AudioPlayer;

// Relative to the engine's search path, so the same names reach the generated tones or the shipped
// files, depending on the fixture.
const char* const kClick = "sounds/sound_btn_click.wav";
const char* const kLevelUp = "sounds/sound_levelup.mp3";

// A sine tone written with libsndfile, so the WAV and MP3 decoders read real files.
bool writeTone(const std::string& path, int format, int rate, int channels, double seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    // 22050 Hz for 0.1 s gives 2205 frames. A frame holds one sample per channel, interleaved, so
    // stereo needs twice as many floats.
    const size_t frames = static_cast<size_t>(rate * seconds);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / rate));
    const bool ok = sf_writef_float(f, samples.data(), static_cast<sf_count_t>(frames)) ==
                    static_cast<sf_count_t>(frames);
    // sf_close comes first in the condition, so the file is closed even after a short write. A
    // failed close counts as a failed tone.
    return sf_close(f) == 0 && ok;
}

// Fields not set here keep their defaults, and comparisons with the record rely on these matching
// what the player notes for a plain call.
AudioEvent ev(AudioEvent::Kind kind, std::string path = {}) {
    AudioEvent e;
    e.kind = kind;
    e.path = std::move(path);
    return e;
}

// The defaults stand for a plain playEffect call: play(kClick, id) is the event that
// playEffect(kClick) records.
AudioEvent play(std::string path, unsigned id, bool loop = false, float pitch = 1, float pan = 0,
                float gain = 1) {
    AudioEvent e = ev(AudioEvent::PlayEffect, std::move(path));
    e.id = id;
    e.loop = loop;
    e.pitch = pitch;
    e.pan = pan;
    e.gain = gain;
    return e;
}

// Polls because a sound ends when the device has pulled it, not at a moment the test controls. The
// 10 s limit turns a sound that does not end into a failure instead of a hang.
bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Writes the sound files once per suite, because encoding them for each test would be wasted work.
// AudioPlayerBadFileTest inherits the static setup and so gets its own set in a new folder.
class AudioPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_temp = std::make_unique<sorvane::test::TempDir>("se-audio-");
        ASSERT_FALSE(s_temp->path().empty()) << "no temp folder";
        s_dir = s_temp->path().string();
        fs::create_directories(s_dir + "/sounds");
        ASSERT_TRUE(writeTone(s_dir + "/" + kClick, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 0.1));
        ASSERT_TRUE(
            writeTone(s_dir + "/" + kLevelUp, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 0.5));
        ASSERT_TRUE(writeTone(s_dir + "/sounds/music.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 0.3));
        std::ofstream(s_dir + "/sounds/broken.wav", std::ios::binary) << "RIFF\x10\0\0\0WAVEjunkjunkjunk";
        std::ofstream(s_dir + "/sounds/empty.mp3", std::ios::binary);
    }
    static void TearDownTestSuite() { s_temp.reset(); }
    // Each test's engine reads the suite's sounds.
    void SetUp() override { se::Engine::current().files().setSearchPath(s_dir); }
    // The next getInstance() makes a new player. The bad-file test counts on this when it expects
    // a single event and no open device.
    void TearDown() override { AudioPlayer::destroyInstance(); }
    static inline std::unique_ptr<sorvane::test::TempDir> s_temp;
    static inline std::string s_dir;
};

TEST_F(AudioPlayerTest, PreloadFromAWorkerThreadThenPlayOnTheMainThread) {
    auto* player = AudioPlayer::getInstance();
    std::thread worker([player] {
        player->stopBackgroundMusic();
        player->stopAllEffects();
        player->preloadEffect(kClick);
        player->preloadEffect(kLevelUp);
    });
    // The join fixes the order of the record: the worker's two stops and two preloads come before
    // both plays. The stops are noted although nothing was playing.
    worker.join();
    ASSERT_TRUE(player->isEffectLoaded(kClick));
    ASSERT_TRUE(player->isEffectLoaded(kLevelUp));
    const auto wav = player->getEffectInfo(kClick);
    const auto mp3 = player->getEffectInfo(kLevelUp);
    EXPECT_EQ(wav->sampleRate, 22050);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->frames, 2205u);
    EXPECT_EQ(mp3->sampleRate, 44100);
    EXPECT_EQ(mp3->channels, 2);
    // Before encoding, the tone has 44100 * 0.5 = 22050 frames.
    EXPECT_NEAR(static_cast<double>(mp3->frames), 22050.0, 2000.0); // the codec pads a little

    const unsigned a = player->playEffect(kClick);
    const unsigned b = player->playEffect(kLevelUp, true, 1.5f, -0.5f, 0.25f);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    AudioEvent stop = ev(AudioEvent::StopMusic);
    const std::vector<AudioEvent> expected = {stop,
                                              ev(AudioEvent::StopAll),
                                              ev(AudioEvent::PreloadEffect, kClick),
                                              ev(AudioEvent::PreloadEffect, kLevelUp),
                                              play(kClick, a),
                                              play(kLevelUp, b, true, 1.5f, -0.5f, 0.25f)};
    EXPECT_EQ(player->getRecord(), expected);
    // Asks about the looping effect, since the 0.1 s click may have run out by now.
    EXPECT_TRUE(player->isEffectPlaying(b));
}

TEST_F(AudioPlayerTest, PlayingAnEffectNotPreloadedLoadsItAndTheDeviceConsumesIt) {
    auto* player = AudioPlayer::getInstance();
    const unsigned id = player->playEffect(kClick);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(player->isEffectLoaded(kClick));
    // Loading as part of a play adds no event of its own, unlike an explicit preload.
    EXPECT_EQ(player->getRecord(), std::vector<AudioEvent>{play(kClick, id)});
    ASSERT_TRUE(player->hasOutputDevice());
    // A one-shot effect of 0.1 s ends by itself once the device has pulled it through the mixer.
    EXPECT_TRUE(waitFor([&] { return !player->isEffectPlaying(id); }));
    EXPECT_GT(player->getMixedFrameCount(), 0u);
}

// A call that makes the player open a bad file. The path must name the file used in the call,
// because the test looks for it in both the log line and the record.
struct BadFileCase {
    const char* name;
    std::function<void(AudioPlayer&)> call;
    const char* path;
};

class AudioPlayerBadFileTest : public AudioPlayerTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(AudioPlayerBadFileTest, LogsOneLineRecordsAnErrorAndPlaysNothing) {
    auto* player = AudioPlayer::getInstance();
    ::testing::internal::CaptureStderr();
    GetParam().call(*player);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Exactly one newline: a decoder that printed its own complaint next to the player's line
    // would fail the test.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(GetParam().path), std::string::npos) << log;
    const auto record = player->getRecord();
    ASSERT_EQ(record.size(), 1u);
    // The Error stands in place of the usual preload or play event, so a failed call leaves one
    // entry and not two.
    EXPECT_EQ(record[0].kind, AudioEvent::Error);
    EXPECT_EQ(record[0].path, GetParam().path);
    EXPECT_FALSE(record[0].message.empty());
    EXPECT_FALSE(player->isEffectLoaded(GetParam().path));
    EXPECT_FALSE(player->isBackgroundMusicLoaded(GetParam().path));
    EXPECT_FALSE(player->isBackgroundMusicPlaying());
    EXPECT_FALSE(player->hasOutputDevice());
}

// Mixes missing, broken and empty files with preloads and plays, for effects and for music, since
// a failure has to be reported alike on these routes.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioPlayerBadFileTest,
    ::testing::Values(
        BadFileCase{"PreloadMissing", [](AudioPlayer& p) { p.preloadEffect("sounds/none.wav"); },
                    "sounds/none.wav"},
        BadFileCase{"PlayMissing", [](AudioPlayer& p) { EXPECT_EQ(p.playEffect("sounds/none.mp3"), 0u); },
                    "sounds/none.mp3"},
        BadFileCase{"PlayBroken", [](AudioPlayer& p) { EXPECT_EQ(p.playEffect("sounds/broken.wav"), 0u); },
                    "sounds/broken.wav"},
        BadFileCase{"PreloadEmpty", [](AudioPlayer& p) { p.preloadEffect("sounds/empty.mp3"); },
                    "sounds/empty.mp3"},
        BadFileCase{"MusicMissing", [](AudioPlayer& p) { p.playBackgroundMusic("sounds/none.mp3", true); },
                    "sounds/none.mp3"},
        BadFileCase{"MusicPreloadBroken",
                    [](AudioPlayer& p) { p.preloadBackgroundMusic("sounds/broken.wav"); },
                    "sounds/broken.wav"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(AudioPlayerTest, PauseResumeAndStopOfEffects) {
    auto* player = AudioPlayer::getInstance();
    // Both effects loop, so neither can run out while its state is being checked.
    const unsigned a = player->playEffect(kClick, true);
    const unsigned b = player->playEffect(kLevelUp, true);
    player->playBackgroundMusic("sounds/music.wav", true);
    player->pauseAllEffects();
    EXPECT_TRUE(player->isEffectPaused(a));
    EXPECT_TRUE(player->isEffectPaused(b));
    EXPECT_TRUE(player->isBackgroundMusicPlaying()); // effects only
    const unsigned c = player->playEffect(kClick, true);
    EXPECT_FALSE(player->isEffectPaused(c)); // started after the pause
    player->resumeAllEffects();
    EXPECT_FALSE(player->isEffectPaused(a));
    EXPECT_TRUE(player->isEffectPlaying(a));
    player->stopEffect(a);
    EXPECT_FALSE(player->isEffectPlaying(a));
    EXPECT_TRUE(player->isEffectPlaying(b));
    player->stopAllEffects();
    EXPECT_FALSE(player->isEffectPlaying(b));
    EXPECT_FALSE(player->isEffectPlaying(c));
    EXPECT_TRUE(player->isEffectLoaded(kClick)); // stopping keeps the data
    EXPECT_TRUE(player->isBackgroundMusicPlaying());

    AudioEvent stopA = ev(AudioEvent::StopEffect);
    stopA.id = a;
    AudioEvent music = ev(AudioEvent::PlayMusic, "sounds/music.wav");
    music.loop = true;
    // The queries made in between leave no entry, and one PauseAll stands for both paused effects.
    const std::vector<AudioEvent> expected = {
        play(kClick, a, true), play(kLevelUp, b, true),   music, ev(AudioEvent::PauseAll),
        play(kClick, c, true), ev(AudioEvent::ResumeAll), stopA, ev(AudioEvent::StopAll)};
    EXPECT_EQ(player->getRecord(), expected);
}

TEST_F(AudioPlayerTest, BackgroundMusicPauseResumeAndStopWithAndWithoutReleasingData) {
    auto* player = AudioPlayer::getInstance();
    const std::string music = "sounds/music.wav";
    player->preloadBackgroundMusic(music);
    EXPECT_TRUE(player->isBackgroundMusicLoaded(music));
    EXPECT_FALSE(player->isBackgroundMusicPlaying());
    player->playBackgroundMusic(music, true);
    EXPECT_TRUE(player->isBackgroundMusicPlaying());
    player->pauseBackgroundMusic();
    EXPECT_FALSE(player->isBackgroundMusicPlaying());
    player->resumeBackgroundMusic();
    EXPECT_TRUE(player->isBackgroundMusicPlaying());
    player->stopBackgroundMusic();
    EXPECT_FALSE(player->isBackgroundMusicPlaying());
    EXPECT_TRUE(player->isBackgroundMusicLoaded(music));
    player->resumeBackgroundMusic(); // nothing to resume after a stop
    EXPECT_FALSE(player->isBackgroundMusicPlaying());
    player->playBackgroundMusic(music, false);
    EXPECT_TRUE(player->isBackgroundMusicPlaying());
    // Passing true gives up the loaded track as well, where the plain stop above kept it.
    player->stopBackgroundMusic(true);
    EXPECT_FALSE(player->isBackgroundMusicLoaded(music));

    // A track that does not loop ends by itself.
    player->playBackgroundMusic(music, false);
    // The track was released just before, so this play had to load it again; the record below
    // shows that as a PlayMusic with no preload.
    EXPECT_TRUE(waitFor([&] { return !player->isBackgroundMusicPlaying(); }));

    const auto record = player->getRecord();
    std::vector<AudioEvent::Kind> kinds;
    for (const auto& e : record)
        kinds.push_back(e.kind);
    using K = AudioEvent;
    // The resume after the stop has its entry too, although it started nothing.
    EXPECT_EQ(kinds, (std::vector<AudioEvent::Kind>{K::PreloadMusic, K::PlayMusic, K::PauseMusic,
                                                    K::ResumeMusic, K::StopMusic, K::ResumeMusic,
                                                    K::PlayMusic, K::StopMusic, K::PlayMusic}));
    // Entry 4 is the plain stop, entry 7 the one that was passed true.
    EXPECT_FALSE(record[4].releaseData);
    EXPECT_TRUE(record[7].releaseData);
}

TEST_F(AudioPlayerTest, CallsFromManyThreadsAtOnceKeepEveryEvent) {
    auto* player = AudioPlayer::getInstance();
    // Loaded up front and then wiped from the record, so that the count below covers the threads'
    // own calls and nothing else.
    player->preloadEffect(kClick);
    player->clearRecord();
    constexpr int threads = 4, perThread = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([player] {
            for (int i = 0; i < perThread; ++i) {
                const unsigned id = player->playEffect(kClick, true);
                if (i % 2)
                    player->stopEffect(id);
                else
                    player->pauseAllEffects();
            }
        });
    for (auto& w : workers)
        w.join();
    // A round adds two events: its play, then a stop for odd i or a pause for even i. 4 threads *
    // 50 rounds * 2 = 400, so an entry lost between threads shows in the sum.
    EXPECT_EQ(player->getRecord().size(), static_cast<size_t>(threads * perThread * 2));
    player->stopAllEffects();
}

} // namespace

namespace {

// The app's own sound files, as they ship in assets/.
class ShippedSoundTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The search path belongs to the engine and not to the player, so destroying the player
        // does not undo the change. It is kept here and put back in TearDown.
        m_saved = se::Engine::current().files().getSearchPath();
        se::Engine::current().files().setSearchPath(std::string(SE_SOURCE_DIR) + "/assets");
    }
    void TearDown() override {
        AudioPlayer::destroyInstance();
        se::Engine::current().files().setSearchPath(m_saved);
    }
    std::string m_saved;
};

TEST_P(ShippedSoundTest, DecodesAndPlays) {
    auto* player = AudioPlayer::getInstance();
    player->preloadEffect(GetParam());
    const auto info = player->getEffectInfo(GetParam());
    // ASSERT, because the next line dereferences the value, which is empty if the preload failed.
    ASSERT_TRUE(info.has_value());
    // At 44100 Hz the bound is 44100 / 50 = 882 frames.
    EXPECT_GT(info->frames, static_cast<size_t>(info->sampleRate / 50)); // longer than 20 ms
    EXPECT_NE(player->playEffect(GetParam()), 0u);
    // Looks at the last entry alone, since the preload has already left its own.
    EXPECT_EQ(player->getRecord().back().kind, AudioEvent::PlayEffect);
}

// The parameters are paths, and GoogleTest does not accept their slash and dot in a test name, so
// the name comes from caseName.
INSTANTIATE_TEST_SUITE_P(Assets, ShippedSoundTest, ::testing::Values(kClick, kLevelUp),
                         [](const auto& caseInfo) { return sorvane::test::caseName(caseInfo.param); });

} // namespace
