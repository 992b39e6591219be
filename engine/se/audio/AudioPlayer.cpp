/*
 * Plays effects and one music track through a mixer that SDL's audio thread drives, and keeps a
 * record of the calls made. A play call finds or decodes the sound, makes sure the output device
 * was tried, then adds a voice under m_mutex. That mutex guards the mixer, the sound caches and
 * the record, which the game's calls share with the callback or with each other. Opening the
 * device has its own mutex, and files are decoded with neither held, so a slow load does not stall
 * the sound.
 */
#include "se/audio/AudioPlayer.h"

#include "se/audio/AudioLibraries.h"
#include "se/base/Engine.h"
#include "se/base/Log.h"
#include "se/files/FileUtils.h"

#include <dlfcn.h>

#include <ostream>

namespace se {

const char* toString(AudioEvent::Kind kind) {
    switch (kind) {
    case AudioEvent::PreloadEffect:
        return "PreloadEffect";
    case AudioEvent::PlayEffect:
        return "PlayEffect";
    case AudioEvent::StopEffect:
        return "StopEffect";
    case AudioEvent::PauseAll:
        return "PauseAll";
    case AudioEvent::ResumeAll:
        return "ResumeAll";
    case AudioEvent::StopAll:
        return "StopAll";
    case AudioEvent::PreloadMusic:
        return "PreloadMusic";
    case AudioEvent::PlayMusic:
        return "PlayMusic";
    case AudioEvent::PauseMusic:
        return "PauseMusic";
    case AudioEvent::ResumeMusic:
        return "ResumeMusic";
    case AudioEvent::StopMusic:
        return "StopMusic";
    case AudioEvent::Error:
        return "Error";
    }
    return "?";
}

void PrintTo(const AudioEvent& e, std::ostream* os) {
    *os << toString(e.kind) << "{path=\"" << e.path << "\" id=" << e.id << " loop=" << e.loop
        << " pitch=" << e.pitch << " pan=" << e.pan << " gain=" << e.gain << " release=" << e.releaseData;
    if (!e.message.empty())
        *os << " message=\"" << e.message << "\"";
    *os << "}";
}

namespace {

AudioEvent event(AudioEvent::Kind kind, std::string path = {}) {
    AudioEvent e;
    e.kind = kind;
    e.path = std::move(path);
    return e;
}
} // namespace

AudioPlayer& Engine::audio() {
    return service<AudioPlayer>(Slot::Audio, [] { return new AudioPlayer(); });
}

AudioPlayer* AudioPlayer::getInstance() {
    return &Engine::current().audio();
}

void AudioPlayer::destroyInstance() {
    Engine::current().drop(Engine::Slot::Audio);
}

AudioPlayer::AudioPlayer() = default;

AudioPlayer::~AudioPlayer() {
    // Closing waits for the audio thread, which may be waiting for m_mutex: never hold it here.
    if (m_device) { // a device was opened, so SDL is loaded
        const SdlAudioLibrary* sdl = sdlAudioLibrary();
        sdl->CloseAudioDevice(m_device);
        // Balances the InitSubSystem of the openOutput call that succeeded.
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
    }
}

namespace {

void ignoreAlsaDiagnostic(const char*, int, const char*, int, const char*, ...) {}

// libasound prints every failed lookup of its configuration on stderr (eight lines when a machine
// has no sound card); whether a device opened is all we need, and it is said in one line below.
// SDL loads the same library by the same name, so the handler set here is the one it sees.
void quietAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL); // kept loaded, as SDL keeps it
    if (!alsa)
        return;
    // The symbol is looked up rather than linked, and if it is absent the default handler simply
    // stays.
    if (auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(&ignoreAlsaDiagnostic);
}

// Opens the default output with the current driver; 0 when there is none.
SDL_AudioDeviceID openOutput(const SdlAudioLibrary& sdl, const SDL_AudioSpec& want, SDL_AudioSpec* have) {
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    const SDL_AudioDeviceID device =
        sdl.OpenAudioDevice(nullptr, 0, &want, have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    // Undoes the initialisation, so that a second attempt starts the subsystem again and can pick
    // another driver.
    if (!device)
        sdl.QuitSubSystem(SDL_INIT_AUDIO);
    return device;
}

} // namespace

// Opens the device on first use and at most once. It takes m_mutex while it holds m_deviceMutex,
// so callers must not hold m_mutex when they call it.
void AudioPlayer::ensureDevice() {
    Lock lock(m_deviceMutex);
    if (m_deviceTried)
        return;
    // Set before the attempt, so a failure is final too: later sounds neither retry nor log the
    // error again.
    m_deviceTried = true;
    std::string missing;
    const SdlAudioLibrary* sdl = sdlAudioLibrary(&missing);
    if (!sdl) {
        SE_ERROR("audio: no output device without SDL (%s)", missing.c_str());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioPlayer::audioCallback;
    // The callback gets this pointer back, so the player must outlive the device; the destructor
    // closes it first.
    want.userdata = this;
    SDL_AudioSpec have{};
    quietAlsa();
    m_device = openOutput(*sdl, want, &have);
    if (!m_device) {
        // Headless machines have no sound card or server; the dummy driver still runs the mixer in
        // real time. It overrides SDL_AUDIODRIVER too: a driver named there may be the one missing.
        const std::string why = sdl->GetError();
        // The first error was copied into `why` beforehand, as the second attempt may overwrite
        // SDL's message.
        sdl->SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        m_device = openOutput(*sdl, want, &have);
        if (m_device)
            logPrint(LogPriority::Info, "audio", "no sound device (%s): playing without sound", why.c_str());
        else
            SE_ERROR("audio: cannot open an output device (%s), not even a silent one: %s", why.c_str(),
                     sdl->GetError());
    }
    // SDL keeps per-thread state for the calling thread, which may be a short-lived worker.
    sdl->TLSCleanup();
    if (!m_device)
        return;
    {
        // SDL may have granted another rate than the 44100 asked for. The mixer must know it
        // before a voice is added, because a voice's step is worked out once, in addVoice.
        Lock state(m_mutex);
        m_mixer.setOutputRate(have.freq);
    }
    // SDL opens devices paused; only now, with the rate set, may the callback start.
    sdl->PauseAudioDevice(m_device, 0);
}

void AudioPlayer::audioCallback(void* user, uint8_t* stream, int len) {
    auto* self = static_cast<AudioPlayer*>(user);
    // A frame is two floats, 8 bytes, so a buffer of 8192 bytes holds 1024 frames.
    const size_t frames = static_cast<size_t>(len) / (2 * sizeof(float));
    // Held for the whole mix, so anything done under m_mutex elsewhere delays the audio thread and
    // should stay short.
    Lock lock(self->m_mutex);
    self->m_mixer.mix(reinterpret_cast<float*>(stream), frames);
    self->m_mixedFrames += frames;
}

// Resolves the name and decodes the file, touching no cache. `error` must not be null, since it is
// written when the file is not found.
std::shared_ptr<const SoundData> AudioPlayer::load(const std::string& path, std::string* error) const {
    const std::string full = Engine::current().files().fullPathForFilename(path);
    if (full.empty()) {
        *error = "file not found";
        return nullptr;
    }
    return decodeSoundFile(full, error);
}

// Expects m_mutex to be held by the caller. A full record loses its oldest quarter in one go, so
// the costly shift of the vector does not happen on each new event.
void AudioPlayer::record(AudioEvent e) {
    if (m_record.size() >= kRecordLimit)
        m_record.erase(m_record.begin(), m_record.begin() + kRecordLimit / 4);
    m_record.push_back(std::move(e));
}

// Locks m_mutex itself, so it is called only where the caller does not hold it.
void AudioPlayer::recordError(const std::string& path, const std::string& message) {
    SE_ERROR("audio: cannot load %s: %s", path.c_str(), message.c_str());
    AudioEvent e = event(AudioEvent::Error, path);
    e.message = message;
    Lock lock(m_mutex);
    record(std::move(e));
}

void AudioPlayer::preloadEffect(const std::string& path) {
    std::string error;
    auto sound = load(path, &error);
    if (!sound)
        return recordError(path, error);
    Lock lock(m_mutex);
    // Replaces an entry already cached under this path; voices playing the old data hold their own
    // reference to it.
    m_effects[path] = std::move(sound);
    record(event(AudioEvent::PreloadEffect, path));
}

void AudioPlayer::unloadEffect(const std::string& path) {
    Lock lock(m_mutex);
    // Only the cache lets go here: a voice still playing the sound shares ownership and runs on to
    // its end.
    m_effects.erase(path);
}

// Returns the id of the new voice, or 0 when the sound cannot be loaded. An effect that was not
// preloaded is decoded on the spot and cached for the next call.
unsigned AudioPlayer::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
    std::shared_ptr<const SoundData> sound;
    {
        // The lock covers just the lookup; the copied shared_ptr keeps the data alive even if the
        // effect is unloaded meanwhile.
        Lock lock(m_mutex);
        const auto it = m_effects.find(path);
        if (it != m_effects.end())
            sound = it->second;
    }
    if (!sound) {
        std::string error;
        sound = load(path, &error);
        if (!sound) {
            recordError(path, error);
            return 0;
        }
    }
    // Runs before m_mutex is taken, which it needs itself, and before addVoice, which needs the
    // final output rate. It reports nothing back: without a device the call goes on and is still
    // recorded.
    ensureDevice();
    Lock lock(m_mutex);
    // Leaves an existing entry alone, as another thread may have cached the same path while this
    // one was decoding.
    m_effects.try_emplace(path, sound);
    const unsigned id = m_nextId++;
    // Skips the id reserved for music and wraps to 1, not 0, because 0 means failure to callers.
    if (m_nextId == kMusicVoice)
        m_nextId = 1;
    m_mixer.addVoice(id, sound, {loop, pitch, pan, gain});
    AudioEvent e = event(AudioEvent::PlayEffect, path);
    e.id = id;
    e.loop = loop;
    e.pitch = pitch;
    e.pan = pan;
    e.gain = gain;
    record(std::move(e));
    return id;
}

void AudioPlayer::stopEffect(unsigned id) {
    Lock lock(m_mutex);
    // The music voice cannot be stopped through an effect id, though the request is recorded
    // either way.
    if (id != kMusicVoice)
        m_mixer.removeVoice(id);
    AudioEvent e = event(AudioEvent::StopEffect);
    e.id = id;
    record(std::move(e));
}

void AudioPlayer::pauseAllEffects() {
    Lock lock(m_mutex);
    // Affects the voices present now; an effect started afterwards plays at once.
    m_mixer.setPausedIf([](unsigned id) { return id != kMusicVoice; }, true);
    record(event(AudioEvent::PauseAll));
}

void AudioPlayer::resumeAllEffects() {
    Lock lock(m_mutex);
    m_mixer.setPausedIf([](unsigned id) { return id != kMusicVoice; }, false);
    record(event(AudioEvent::ResumeAll));
}

void AudioPlayer::stopAllEffects() {
    Lock lock(m_mutex);
    m_mixer.removeIf([](unsigned id) { return id != kMusicVoice; });
    record(event(AudioEvent::StopAll));
}

void AudioPlayer::preloadBackgroundMusic(const std::string& path) {
    std::string error;
    auto sound = load(path, &error);
    if (!sound)
        return recordError(path, error);
    Lock lock(m_mutex);
    m_musicPath = path;
    // A track already playing is not interrupted, since its voice holds its own reference.
    m_music = std::move(sound);
    record(event(AudioEvent::PreloadMusic, path));
}

void AudioPlayer::playBackgroundMusic(const std::string& path, bool loop) {
    std::shared_ptr<const SoundData> sound;
    {
        Lock lock(m_mutex);
        // Only the latest track is kept, so another path means decoding again.
        if (m_musicPath == path)
            sound = m_music;
    }
    if (!sound) {
        std::string error;
        sound = load(path, &error);
        if (!sound)
            return recordError(path, error);
    }
    ensureDevice();
    Lock lock(m_mutex);
    m_musicPath = path;
    m_music = sound;
    // The fixed id means new music replaces the old voice and starts from the beginning, unpaused
    // even if the old one was paused.
    m_mixer.addVoice(kMusicVoice, sound, {loop, 1.0f, 0.0f, 1.0f});
    AudioEvent e = event(AudioEvent::PlayMusic, path);
    e.loop = loop;
    record(std::move(e));
}

void AudioPlayer::pauseBackgroundMusic() {
    Lock lock(m_mutex);
    m_mixer.setPaused(kMusicVoice, true);
    record(event(AudioEvent::PauseMusic));
}

void AudioPlayer::resumeBackgroundMusic() {
    Lock lock(m_mutex);
    m_mixer.setPaused(kMusicVoice, false);
    record(event(AudioEvent::ResumeMusic));
}

void AudioPlayer::stopBackgroundMusic(bool releaseData) {
    Lock lock(m_mutex);
    m_mixer.removeVoice(kMusicVoice);
    // Without releaseData the decoded track stays, and playing the same path again needs no
    // decoding.
    if (releaseData) {
        m_music.reset();
        m_musicPath.clear();
    }
    AudioEvent e = event(AudioEvent::StopMusic);
    e.releaseData = releaseData;
    record(std::move(e));
}

bool AudioPlayer::isBackgroundMusicPlaying() const {
    Lock lock(m_mutex);
    // Paused music counts as not playing, unlike isEffectPlaying, which stays true for a paused
    // effect.
    return m_mixer.hasVoice(kMusicVoice) && !m_mixer.isPaused(kMusicVoice);
}

bool AudioPlayer::isEffectLoaded(const std::string& path) const {
    Lock lock(m_mutex);
    return m_effects.count(path) != 0;
}

std::optional<SoundInfo> AudioPlayer::getEffectInfo(const std::string& path) const {
    Lock lock(m_mutex);
    const auto it = m_effects.find(path);
    if (it == m_effects.end())
        return std::nullopt;
    return SoundInfo{it->second->sampleRate, it->second->channels, it->second->frames()};
}

bool AudioPlayer::isBackgroundMusicLoaded(const std::string& path) const {
    Lock lock(m_mutex);
    return m_music && m_musicPath == path;
}

bool AudioPlayer::isEffectPlaying(unsigned id) const {
    Lock lock(m_mutex);
    return id != kMusicVoice && m_mixer.hasVoice(id);
}

bool AudioPlayer::isEffectPaused(unsigned id) const {
    Lock lock(m_mutex);
    return id != kMusicVoice && m_mixer.isPaused(id);
}

std::vector<AudioEvent> AudioPlayer::getRecord() const {
    // The copy is made under the lock, so the caller can read it while new events arrive.
    Lock lock(m_mutex);
    return m_record;
}

void AudioPlayer::clearRecord() {
    Lock lock(m_mutex);
    m_record.clear();
}

uint64_t AudioPlayer::getMixedFrameCount() const {
    Lock lock(m_mutex);
    return m_mixedFrames;
}

bool AudioPlayer::hasOutputDevice() const {
    // Waits for an opening in progress. Before the first play call it returns false, as nothing
    // has been tried yet.
    Lock lock(m_deviceMutex);
    return m_device != 0;
}

} // namespace se
