#pragma once

#include <string>
#include <string_view>

// The 64 index characters in index order, then a zero byte. Shared with the content server,
// which decodes with the same table; change it only through QKBase64::setAlphabet.
extern char alphabet[65];

// Base64 with the app's own alphabet and "=" padding, for request parameter values.
class QKBase64 {
public:
    static constexpr unsigned int kTextBufferSize = 1024;
    // The text forms give an empty string for inputs beyond these.
    static constexpr unsigned int kMaxTextEncodeInput = 765;
    static constexpr unsigned int kMaxTextDecodeOutput = kTextBufferSize - 1;
    static constexpr const char* kDefaultAlphabet =
        "dE2taIkXj9vTl+fPWg3woDQZBc0SA41nRUsuHLrzbC8O5yxmVKqGYpJi7eNhFM6/";

    static QKBase64* getInstance();
    static void releaseInstance();

    // True when the text holds each of the 64 standard base64 characters exactly once.
    static bool isValidAlphabet(std::string_view chars);
    // Installs a valid alphabet and returns true; anything else leaves the current one.
    static bool setAlphabet(std::string_view chars);
    static std::string getAlphabet();

    std::string Base64Encode(const char* text);
    // The text form for values that must go out whole: false (out untouched) when the text
    // is beyond kMaxTextEncodeInput. A null text encodes as the empty one.
    bool tryBase64Encode(const char* text, std::string& out);
    std::string Base64Decode(const char* text);
    int Base64Encode(const unsigned char* in, unsigned int length, char* out);
    int Base64Decode(const unsigned char* in, unsigned int length, unsigned char* out);

    void _base64Encode(const unsigned char* in, unsigned int length, char* out);
    int _base64Decode(const unsigned char* in, unsigned int length, unsigned char* out,
                      unsigned int* written);

private:
    QKBase64() = default;
    ~QKBase64() = default;

    static QKBase64* instance;
};
