/*
 * Forwards the sound calls of QKUtils to the engine's shared AudioPlayer and keeps no state of its
 * own. The overloads without a loop flag pass false. An effect is addressed later by the number
 * playEffect returned, which stopEffect takes, while the background music calls need no id.
 */
#include "app/ui/QKUtils.h"
#include "se/audio/AudioPlayer.h"

namespace {

se::AudioPlayer& player() {
    // The pointer is dereferenced unchecked, so the player must exist whenever a sound call is
    // made.
    return *se::AudioPlayer::getInstance();
}

} // namespace

unsigned int QKUtils::playEffect(const std::string& path) {
    return playEffect(path, false);
}

unsigned int QKUtils::playEffect(const std::string& path, bool loop) {
    // Callers choose only the path and the loop flag; the last three values are the same for each
    // effect.
    return player().playEffect(path.c_str(), loop, 1.0f, 0.0f, 1.0f);
}

void QKUtils::preloadEffect(const std::string& path) {
    player().preloadEffect(path.c_str());
}
void QKUtils::pauseAllEffects() {
    player().pauseAllEffects();
}
void QKUtils::resumeAllEffects() {
    player().resumeAllEffects();
}
void QKUtils::stopAllEffects() {
    player().stopAllEffects();
}
void QKUtils::stopEffect(unsigned int id) {
    player().stopEffect(id);
}
void QKUtils::playBackgroundMusic(const std::string& path) {
    playBackgroundMusic(path, false);
}
void QKUtils::playBackgroundMusic(const std::string& path, bool loop) {
    player().playBackgroundMusic(path.c_str(), loop);
}
void QKUtils::preloadBackgroundMusic(const std::string& path) {
    player().preloadBackgroundMusic(path.c_str());
}
void QKUtils::pauseBackgroundMusic() {
    player().pauseBackgroundMusic();
}
void QKUtils::resumeBackgroundMusic() {
    player().resumeBackgroundMusic();
}
void QKUtils::stopBackgroundMusic() {
    player().stopBackgroundMusic(false);
}
bool QKUtils::isBackgroundMusicPlaying() {
    return player().isBackgroundMusicPlaying();
}
