/*
 * Holds the instance pair and the text and number conversions that need only the standard library.
 * The pair shares one static pointer, so getInstance() after a release makes a new object.
 */
#include "app/ui/QKUtils.h"

#include <cstdlib>
#include <sstream>

namespace {

QKUtils*& utilsInstanceSlot() {
    static QKUtils* instance = nullptr;
    return instance;
}

template <typename T> std::string streamed(T value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

QKUtils* QKUtils::getInstance() {
    QKUtils*& instance = utilsInstanceSlot();
    if (!instance)
        instance = new QKUtils();
    return instance;
}

void QKUtils::releaseInstance() {
    QKUtils*& instance = utilsInstanceSlot();
    delete instance;
    instance = nullptr;
}

std::string QKUtils::toComma(const std::string& text) {
    if (text.size() <= 3)
        return text;
    std::string result;
    // Leaves room for the separators as well: 7 characters reserve 9.
    result.reserve(text.size() + text.size() / 3);
    int n = 0;
    // Built back to front, then reversed: the same as inserting at the front each time.
    for (size_t i = text.size(); i-- > 0;) {
        result += text[i];
        ++n;
        // The i > 0 test stops a comma before the first character: "123456" gives "654,321" here
        // and "123,456" after the reversal.
        if (n % 3 == 0 && i > 0)
            result += ',';
    }
    return std::string(result.rbegin(), result.rend());
}

std::string QKUtils::to_string(int value) {
    return streamed(value);
}

std::string QKUtils::to_string(long value) {
    return streamed(value);
}

int QKUtils::to_int(const std::string& text) {
    return std::atoi(text.c_str());
}
