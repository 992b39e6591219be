#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace se {

// A whole sound decoded to interleaved 32-bit float samples at its own rate.
struct SoundData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Decodes any file libsndfile reads (WAV, MP3, OGG...). On failure returns null and says why in *error.
std::shared_ptr<const SoundData> decodeSoundFile(const std::string& path, std::string* error);

} // namespace se
