/*
 * Mixes voices by stepping through each sound at its own speed and adding the result to a shared
 * buffer. addVoice turns pitch, pan and gain into a step and two side gains, so render only
 * multiplies and adds. A voice leaves the list when removed or when render reports its end; a
 * paused one is skipped and keeps its position.
 */
#include "se/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace se {

void Mixer::addVoice(unsigned id, std::shared_ptr<const SoundData> sound, VoiceParams params) {
    // Comes before the check for an empty sound, so adding one still silences the old voice with
    // this id.
    removeVoice(id);
    if (!sound || sound->frames() == 0)
        return;
    const float pan = std::clamp(params.pan, -1.0f, 1.0f);
    const float gain = std::max(params.gain, 0.0f);
    const double pitch = std::clamp(static_cast<double>(params.pitch), 0.01, 100.0);
    Voice v;
    v.id = id;
    v.sound = std::move(sound);
    v.loop = params.loop;
    // Source frames per output frame: a 22050 Hz sound at pitch 1 on a 44100 Hz output advances
    // 0.5. Later rate changes do not reach voices already added.
    v.step = pitch * v.sound->sampleRate / m_outputRate;
    // Centre leaves both sides at full gain; panning only attenuates the far side.
    v.left = gain * std::min(1.0f, 1.0f - pan);
    // Pan 0.5 with gain 1 gives left 0.5 and right 1.
    v.right = gain * std::min(1.0f, 1.0f + pan);
    m_voices.push_back(std::move(v));
}

bool Mixer::removeVoice(unsigned id) {
    const auto it =
        std::find_if(m_voices.begin(), m_voices.end(), [id](const Voice& v) { return v.id == id; });
    if (it == m_voices.end())
        return false;
    m_voices.erase(it);
    return true;
}

void Mixer::removeIf(const std::function<bool(unsigned)>& pred) {
    std::erase_if(m_voices, [&](const Voice& v) { return pred(v.id); });
}

void Mixer::setPaused(unsigned id, bool paused) {
    if (Voice* v = find(id))
        v->paused = paused;
}

void Mixer::setPausedIf(const std::function<bool(unsigned)>& pred, bool paused) {
    for (Voice& v : m_voices)
        if (pred(v.id))
            v.paused = paused;
}

bool Mixer::hasVoice(unsigned id) const {
    return find(id) != nullptr;
}

bool Mixer::isPaused(unsigned id) const {
    const Voice* v = find(id);
    return v && v->paused;
}

Mixer::Voice* Mixer::find(unsigned id) {
    for (Voice& v : m_voices)
        if (v.id == id)
            return &v;
    return nullptr;
}

const Mixer::Voice* Mixer::find(unsigned id) const {
    return const_cast<Mixer*>(this)->find(id);
}

bool Mixer::render(Voice& v, float* out, size_t frames) const {
    const SoundData& s = *v.sound;
    const size_t count = s.frames();
    const int ch = s.channels;
    const double length = static_cast<double>(count);
    for (size_t i = 0; i < frames; ++i) {
        if (v.position >= length) {
            if (!v.loop)
                return false;
            // Keeps the fraction and copes with steps longer than the sound: position 250.5 in 100
            // frames becomes 50.5.
            v.position = std::fmod(v.position, length);
        }
        const size_t a = static_cast<size_t>(v.position);
        // The frame after the last is the first again when looping, silence otherwise.
        const size_t b = a + 1 < count ? a + 1 : (v.loop ? 0 : count);
        // Weight of the next frame: position 2.25 blends three quarters of frame 2 with a quarter
        // of frame 3.
        const float t = static_cast<float>(v.position - static_cast<double>(a));
        auto sample = [&](size_t frame, int c) { return frame < count ? s.samples[frame * ch + c] : 0.0f; };
        const float l = sample(a, 0) + (sample(b, 0) - sample(a, 0)) * t;
        // Mono sounds feed the same sample to both sides.
        const float r = ch > 1 ? sample(a, 1) + (sample(b, 1) - sample(a, 1)) * t : l;
        out[2 * i] += l * v.left;
        out[2 * i + 1] += r * v.right;
        v.position += v.step;
    }
    return v.loop || v.position < length;
}

void Mixer::mix(float* out, size_t frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    std::erase_if(m_voices, [&](Voice& v) { return !v.paused && !render(v, out, frames); });
    // Clamped only after summing, so 0.8 + 0.7 - 0.6 comes out as 0.9, not cut short on the way.
    for (size_t i = 0; i < 2 * frames; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

} // namespace se
