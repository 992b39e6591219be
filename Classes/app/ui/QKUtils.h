#pragma once

#include <string>
#include <vector>

namespace se {
class Sprite;
struct Vec2;
} // namespace se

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
    static int to_int(const std::string& text);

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

    // Random numbers. getRandom reseeds the C library generator with the current second on
    // every call; getArc4random uses the C library's strong source. A modulus of 0 gives
    // `start` (0 for the one-argument forms) instead of dividing by zero; getRandom's start plus
    // remainder stops at INT_MAX.
    static int getRandom(int n);
    static int getRandom(int start, int count);
    static int getArc4random(int n);
    static int getArc4random(int count, int start); // modulus first here, unlike getRandom
    static long getArc4random(long n);

    // Absolute amount grouped by toComma, followed by "w" (the won sign of the bitmap font).
    static std::string getCommaToBMFontWon(int amount);
    // "%d분%g초": whole minutes (at most 60) and seconds rounded to two places. Whole seconds
    // past an int's range count as INT_MAX or INT_MIN.
    static std::string clearTimeString(long long milliseconds);
    // Wall-clock milliseconds since 1970-01-01 00:00 UTC.
    static long getCurrentTimeInMilli();

    static double getDistance(se::Vec2 a, se::Vec2 b);
    // Degrees in (-180, 180]: 0 along +x, 90 along +y.
    static double getAngle(double x1, double y1, double x2, double y2);
    // Bounding boxes shrunk around their centres to half-sizes of size / divisor (2: the box
    // itself); touching edges intersect.
    static bool intersectsSprite(const se::Sprite* a, const se::Sprite* b, float divisorA, float divisorB);
    // Bounding boxes, and with pixelPerfect also a shared pixel that both sprites cover,
    // found by drawing them into a render texture (needs a GL view).
    static bool areSpritesColliding(se::Sprite* a, se::Sprite* b, bool pixelPerfect);

    // floor(x * 10^digits + 0.5) / 10^digits.
    static double Rounding(double x, int digits);
    // Pieces between any of the delimiter characters; empty pieces are dropped.
    static std::vector<std::string> Split(std::string text, const std::string& delimiters);
    // Every `from` replaced by `to`, left to right, never searching the replacement again;
    // an empty `from` leaves the text as it is.
    static std::string replaceAll(const std::string& text, const std::string& from, const std::string& to);
    // Characters, taking every byte of 0x80 or more as the start of a three-byte character.
    static int stringLength(const std::string& text);

    // A dark bar with the text across the running scene, above everything, for about 2.4 s.
    static void showToast(const char* text, ToastPos pos);

private:
    QKUtils() = default;
};
