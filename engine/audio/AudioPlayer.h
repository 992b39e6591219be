#pragma once

#include "audio/Mixer.h"
#include "audio/SoundData.h"
#include "base/ThreadSafety.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace se {

template <typename T> struct EngineTeardown;

// One call the player received, kept so that tests can see what the app asked for.
struct AudioEvent {
    enum Kind {
        PreloadEffect,
        PlayEffect,
        StopEffect,
        PauseAll,
        ResumeAll,
        StopAll,
        PreloadMusic,
        PlayMusic,
        PauseMusic,
        ResumeMusic,
        StopMusic,
        Error
    };
    Kind kind = Error;
    std::string path; // the asset name as given; empty for calls without one
    unsigned id = 0;  // effect id (PlayEffect, StopEffect)
    bool loop = false;
    float pitch = 1.0f, pan = 0.0f, gain = 1.0f;
    bool releaseData = false; // StopMusic
    std::string message;      // Error: what went wrong

    bool operator==(const AudioEvent&) const = default;
};

const char* toString(AudioEvent::Kind kind);
void PrintTo(const AudioEvent& event, std::ostream* os);

struct SoundInfo {
    int sampleRate;
    int channels;
    size_t frames;
};

// Effects and one background music track, decoded with libsndfile and mixed into an SDL audio
// device that is opened on the first play (falling back to SDL's "dummy" driver when no other
// opens, with one line on stderr that says so; libasound's own lines are kept quiet). Paths are
// asset names resolved through FileUtils. Every call may come from any thread. A file that is
// missing or cannot be decoded logs one error line and plays nothing. One per engine
// (Engine::audio()); getInstance() is the current engine's.
class AudioPlayer {
public:
    static AudioPlayer* getInstance();
    static void destroyInstance();

    void preloadEffect(const std::string& path);
    void unloadEffect(const std::string& path);
    // Plays preloaded data, loading it first if needed; returns the effect's id, 0 when nothing plays.
    unsigned playEffect(const std::string& path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f);
    void stopEffect(unsigned id);
    // Pauses the effects playing now; effects started later play normally.
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();

    void preloadBackgroundMusic(const std::string& path);
    // Starts the track from its beginning, replacing the current one.
    void playBackgroundMusic(const std::string& path, bool loop = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    // releaseData false keeps the track loaded for the next play.
    void stopBackgroundMusic(bool releaseData = false);
    // Playing and not paused.
    bool isBackgroundMusicPlaying() const;

    bool isEffectLoaded(const std::string& path) const;
    std::optional<SoundInfo> getEffectInfo(const std::string& path) const;
    bool isBackgroundMusicLoaded(const std::string& path) const;
    // Started and neither stopped nor ended; a paused effect still counts as playing here.
    bool isEffectPlaying(unsigned id) const;
    bool isEffectPaused(unsigned id) const;

    // The most recent calls, oldest first (at most kRecordLimit).
    static constexpr size_t kRecordLimit = 4096;
    std::vector<AudioEvent> getRecord() const;
    void clearRecord();

    // Frames the output device has consumed so far; stays 0 while no device is open.
    uint64_t getMixedFrameCount() const;
    bool hasOutputDevice() const;

    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

private:
    friend class Engine;
    friend struct EngineTeardown<AudioPlayer>;
    AudioPlayer();
    ~AudioPlayer();

    std::shared_ptr<const SoundData> load(const std::string& path, std::string* error) const;
    void ensureDevice() SE_EXCLUDES(m_deviceMutex, m_mutex);
    void record(AudioEvent event) SE_REQUIRES(m_mutex);
    void recordError(const std::string& path, const std::string& message) SE_EXCLUDES(m_mutex);
    static void audioCallback(void* user, uint8_t* stream, int len);

    static constexpr unsigned kMusicVoice = ~0u;

    // Guards everything below; the audio callback takes it too, so nothing holding it may call
    // into SDL's device functions.
    mutable Mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<const SoundData>> m_effects SE_GUARDED_BY(m_mutex);
    std::string m_musicPath SE_GUARDED_BY(m_mutex);
    std::shared_ptr<const SoundData> m_music SE_GUARDED_BY(m_mutex);
    Mixer m_mixer SE_GUARDED_BY(m_mutex);
    unsigned m_nextId SE_GUARDED_BY(m_mutex) = 1;
    std::vector<AudioEvent> m_record SE_GUARDED_BY(m_mutex);
    uint64_t m_mixedFrames SE_GUARDED_BY(m_mutex) = 0;

    mutable Mutex m_deviceMutex;
    bool m_deviceTried SE_GUARDED_BY(m_deviceMutex) = false;
    uint32_t m_device SE_GUARDED_BY(m_deviceMutex) = 0;
};

} // namespace se
