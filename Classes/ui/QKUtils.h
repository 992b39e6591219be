#pragma once

#include <string>

// Where a toast bar sits: 0 upper, 1 middle, 2 lower (any other value is placed like 2).
enum ToastPos : int { ToastPosUp = 0, ToastPosMiddle = 1, ToastPosDown = 2 };

// Small helpers the screens share. Everything is static; the instance pair exists for
// symmetry with the other singletons and nothing needs it.
class QKUtils {
public:
    static QKUtils* getInstance();
    static void releaseInstance();

    // "," between every group of three bytes counted from the right: "1234567" → "1,234,567".
    static std::string toComma(const std::string& text);
    static std::string to_string(int value);
    static std::string to_string(long value);
    // atoi: leading blanks, an optional sign, digits up to the first non-digit; 0 without digits.
    static int to_int(std::string text);

    // The engine's audio player, one call each; paths are asset names.
    static unsigned int playEffect(const std::string& path);
    static unsigned int playEffect(const std::string& path, bool loop);
    static void preloadEffect(const std::string& path);
    static void pauseAllEffects();
    static void resumeAllEffects();
    static void stopAllEffects();
    static void stopEffect(unsigned int id);
    static void playBackgroundMusic(const std::string& path);
    static void playBackgroundMusic(const std::string& path, bool loop);
    static void preloadBackgroundMusic(const std::string& path);
    static void pauseBackgroundMusic();
    static void resumeBackgroundMusic();
    // Keeps the music's data loaded.
    static void stopBackgroundMusic();
    static bool isBackgroundMusicPlaying();

    // A dark bar with the text across the running scene, above everything, for about 2.4 s.
    static void showToast(const char* text, ToastPos pos);

private:
    QKUtils() = default;
};
