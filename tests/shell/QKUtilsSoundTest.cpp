/*
 * Checks which requests QKUtils' sound functions and QKEnvironment::soundPreload make of the audio
 * player, by reading back the events it records. The fixture empties that record before each test
 * and destroys the player afterwards, so neither loaded sounds nor playing music carry over.
 * asked() turns the record into short texts for comparing order; details such as ids and flags are
 * read from the events themselves.
 */
#include "app/shell/QKEnvironment.h"
#include "app/ui/QKUtils.h"
#include "se/audio/AudioPlayer.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using se::AudioEvent;

// The kinds and paths of what the player was asked, in order.
std::vector<std::string> asked() {
    std::vector<std::string> out;
    // An event without a path is just its kind, such as "PauseAll"; one with a path reads
    // "PreloadEffect sounds/sound_btn_click.wav".
    for (const AudioEvent& e : se::AudioPlayer::getInstance()->getRecord())
        out.push_back(std::string(se::toString(e.kind)) + (e.path.empty() ? "" : " " + e.path));
    return out;
}

class QKUtilsSoundTest : public ::testing::Test {
protected:
    void SetUp() override { se::AudioPlayer::getInstance()->clearRecord(); }
    void TearDown() override { se::AudioPlayer::destroyInstance(); }
};

TEST_F(QKUtilsSoundTest, EffectsPlayOnceAtUnitPitchGainAndCentrePan) {
    const unsigned once = QKUtils::playEffect("sounds/sound_btn_click.wav");
    const unsigned looped = QKUtils::playEffect("sounds/sound_levelup.mp3", true);
    const std::vector<AudioEvent> record = se::AudioPlayer::getInstance()->getRecord();
    std::vector<AudioEvent> plays;
    // Picking out the plays keeps the indices below independent of other events the player may
    // record around them.
    for (const AudioEvent& e : record)
        if (e.kind == AudioEvent::PlayEffect)
            plays.push_back(e);
    // An assertion that ends the test, because plays[0] and plays[1] would otherwise read past the
    // end.
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].path, "sounds/sound_btn_click.wav");
    EXPECT_FALSE(plays[0].loop);
    EXPECT_EQ(plays[0].pitch, 1.0f);
    EXPECT_EQ(plays[0].pan, 0.0f);
    EXPECT_EQ(plays[0].gain, 1.0f);
    // The id handed to the caller must be the player's own, or it could not be used to stop this
    // effect later.
    EXPECT_EQ(plays[0].id, once);
    EXPECT_TRUE(plays[1].loop);
    EXPECT_EQ(plays[1].id, looped);
    EXPECT_NE(once, looped);
}

TEST_F(QKUtilsSoundTest, EachOperationIsOnePlayerCall) {
    QKUtils::preloadEffect("sounds/sound_btn_click.wav");
    QKUtils::pauseAllEffects();
    QKUtils::resumeAllEffects();
    // No effect is played in this test, so the id names nothing; the request is still passed to
    // the player, as record[3] shows below.
    QKUtils::stopEffect(12345);
    QKUtils::stopAllEffects();
    QKUtils::preloadBackgroundMusic("sounds/sound_levelup.mp3");
    QKUtils::playBackgroundMusic("sounds/sound_levelup.mp3");
    EXPECT_TRUE(QKUtils::isBackgroundMusicPlaying());
    QKUtils::pauseBackgroundMusic();
    EXPECT_FALSE(QKUtils::isBackgroundMusicPlaying());
    QKUtils::resumeBackgroundMusic();
    QKUtils::stopBackgroundMusic();
    EXPECT_FALSE(QKUtils::isBackgroundMusicPlaying());
    EXPECT_TRUE(se::AudioPlayer::getInstance()->isBackgroundMusicLoaded("sounds/sound_levelup.mp3"))
        << "stopping keeps the music's data";
    // The state queries above leave no event: ten operations, ten entries.
    EXPECT_EQ(asked(), (std::vector<std::string>{
                           "PreloadEffect sounds/sound_btn_click.wav", "PauseAll", "ResumeAll", "StopEffect",
                           "StopAll", "PreloadMusic sounds/sound_levelup.mp3",
                           "PlayMusic sounds/sound_levelup.mp3", "PauseMusic", "ResumeMusic", "StopMusic"}));
    const std::vector<AudioEvent> record = se::AudioPlayer::getInstance()->getRecord();
    // The last event is StopMusic; its unset releaseData flag goes with the music still being
    // loaded after the stop.
    EXPECT_FALSE(record.back().releaseData);
    EXPECT_EQ(record[3].id, 12345u);
}

TEST_F(QKUtilsSoundTest, SoundPreloadFromAWorkerThread) {
    // Gives soundPreload music to stop; clearing the record next leaves this PlayMusic out of the
    // comparison.
    QKUtils::playBackgroundMusic("sounds/sound_levelup.mp3", true);
    se::AudioPlayer::getInstance()->clearRecord();
    QKEnvironment* env = QKEnvironment::getInstance(); // made on the main thread, as in the app
    // As the loading scene does: on a thread of its own, touching only the audio player.
    std::thread worker([env] { env->soundPreload(); });
    worker.join();
    EXPECT_EQ(asked(),
              (std::vector<std::string>{"StopMusic", "StopAll", "PreloadEffect sounds/sound_btn_click.wav",
                                        "PreloadEffect sounds/sound_levelup.mp3"}));
    EXPECT_TRUE(se::AudioPlayer::getInstance()->isEffectLoaded("sounds/sound_btn_click.wav"));
    EXPECT_TRUE(se::AudioPlayer::getInstance()->isEffectLoaded("sounds/sound_levelup.mp3"));
    EXPECT_FALSE(QKUtils::isBackgroundMusicPlaying());
}

} // namespace
