#pragma once

#include "se/audio/AudioPlayer.h"
#include "se/scene/Node.h"

#include <string>

namespace apptest {

// Centre of a node's content in world (design) coordinates: where a finger hits it.
inline se::Vec2 centreOf(const se::Node* node) {
    const se::Size size = node->getContentSize();
    return node->convertToWorldSpace({size.width / 2, size.height / 2});
}

// How many times the effect `path` was played since the player's record was last cleared.
inline int effectPlays(const std::string& path) {
    int plays = 0;
    for (const se::AudioEvent& e : se::AudioPlayer::getInstance()->getRecord())
        plays += (e.kind == se::AudioEvent::PlayEffect && e.path == path) ? 1 : 0;
    return plays;
}

inline const char* const kClickSound = "sounds/sound_btn_click.wav";
inline const char* const kLevelUpSound = "sounds/sound_levelup.mp3";

} // namespace apptest
