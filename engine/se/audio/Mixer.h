#pragma once

#include "se/audio/SoundData.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace se {

// Sums playing voices into interleaved stereo float frames at the output rate: per-voice gain,
// pan, pitch (by linear-interpolated resampling) and looping. Not locked: its owner serialises
// calls with the audio callback.
class Mixer {
public:
    struct VoiceParams {
        bool loop = false;
        float pitch = 1.0f; // 2 = an octave up, and twice as fast
        float pan = 0.0f;   // -1 left .. 1 right
        float gain = 1.0f;
    };

    explicit Mixer(int outputRate = 44100) : m_outputRate(outputRate) {}

    void setOutputRate(int rate) { m_outputRate = rate > 0 ? rate : m_outputRate; }
    int getOutputRate() const { return m_outputRate; }

    // Replaces a voice with the same id.
    void addVoice(unsigned id, std::shared_ptr<const SoundData> sound, VoiceParams params);
    bool removeVoice(unsigned id);
    void removeIf(const std::function<bool(unsigned)>& pred);
    void setPaused(unsigned id, bool paused);
    void setPausedIf(const std::function<bool(unsigned)>& pred, bool paused);

    bool hasVoice(unsigned id) const;
    bool isPaused(unsigned id) const;
    size_t voiceCount() const { return m_voices.size(); }

    // Overwrites out with frames * 2 samples; voices that reach their end are dropped.
    void mix(float* out, size_t frames);

private:
    struct Voice {
        unsigned id;
        std::shared_ptr<const SoundData> sound;
        bool loop;
        bool paused = false;
        double position = 0; // in source frames
        double step;
        float left, right;
    };
    Voice* find(unsigned id);
    const Voice* find(unsigned id) const;
    // Adds one voice into out; false once the voice has ended.
    bool render(Voice& v, float* out, size_t frames) const;

    int m_outputRate;
    std::vector<Voice> m_voices;
};

} // namespace se
