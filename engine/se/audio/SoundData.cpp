/*
 * Decodes a whole sound file into float samples in memory through libsndfile. On failure it
 * returns null with the reason in `error`, which must not be null, and the file is closed on each
 * path once open.
 */
#include "se/audio/SoundData.h"

#include "se/audio/AudioLibraries.h"

namespace se {

std::shared_ptr<const SoundData> decodeSoundFile(const std::string& path, std::string* error) {
    const SndfileLibrary* sf = sndfileLibrary(error);
    if (!sf)
        return nullptr;
    SF_INFO info{};
    SNDFILE* file = sf->open(path.c_str(), SFM_READ, &info);
    if (!file) {
        *error = sf->strerror(nullptr);
        return nullptr;
    }
    // Mono and stereo only, matching the two channels the mixer reads; a rate of zero would leave
    // a voice standing still.
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
        sf->close(file);
        *error = "unsupported layout: " + std::to_string(info.channels) + " channels at " +
                 std::to_string(info.samplerate) + " Hz";
        return nullptr;
    }
    auto sound = std::make_shared<SoundData>();
    sound->sampleRate = info.samplerate;
    sound->channels = info.channels;
    // The frame count of compressed formats is an estimate, so read until the decoder stops.
    constexpr sf_count_t chunkFrames = 4096;
    std::vector<float> chunk(static_cast<size_t>(chunkFrames * info.channels));
    for (;;) {
        const sf_count_t got = sf->readf_float(file, chunk.data(), chunkFrames);
        if (got <= 0)
            break;
        // `got` counts frames, so 1000 stereo frames append 2000 samples.
        sound->samples.insert(sound->samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
    }
    // Reading stops alike at the end and on an error, so the status tells them apart; it must be
    // fetched before close frees the handle.
    const int status = sf->error(file);
    sf->close(file);
    if (status != SF_ERR_NO_ERROR || sound->samples.empty()) {
        *error = status != SF_ERR_NO_ERROR ? sf->error_number(status) : "no audio data";
        return nullptr;
    }
    return sound;
}

} // namespace se
