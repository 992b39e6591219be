/*
 * Holds the shared bridge object and turns its methods into named host calls. Outbound calls go
 * through hostcall with a method name and JNI signature, and the identity strings are kept after
 * the first non-empty answer. An alert goes out with a tag, and its button comes back through the
 * two alert handlers to whichever receiver is stored at that moment. The object is made on first
 * use and deleted when the engine resets its run state, so the next use starts from the default
 * values.
 */
#include "app/shell/QKEnvironment.h"

#include "app/shell/HostCall.h"
#include "se/base/Engine.h"
#include "se/director/Director.h"

namespace {

// A function-local static is set up on first use, so the slot works even when it is reached during
// the static initialisation of another source file.
QKEnvironment*& instanceSlot() {
    static QKEnvironment* instance = nullptr;
    return instance;
}

constexpr const char* kVoid = "()V";
constexpr const char* kString = "()Ljava/lang/String;";
constexpr const char* kTakesString = "(Ljava/lang/String;)V";

// The three identity strings share one rule: ask the host only while the cache is empty.
std::string cachedHostString(std::string& cache, const char* method) {
    // A missing method and an empty answer both leave the cache empty, so the next request asks
    // the host again. Once a text is stored, it stays until releaseInstance() deletes the object.
    if (!cache.empty())
        return cache;
    if (std::optional<std::string> answer = hostcall::callString(method, kString))
        cache = *answer;
    return cache;
}

} // namespace

QKEnvironment* QKEnvironment::getInstance() {
    QKEnvironment*& instance = instanceSlot();
    if (!instance)
        instance = new QKEnvironment();
    return instance;
}

// Pointers taken from getInstance() dangle after this, so callers should fetch the instance anew
// rather than keep it. Calling it with no instance is harmless, as deleting null does nothing.
void QKEnvironment::releaseInstance() {
    QKEnvironment*& instance = instanceSlot();
    delete instance;
    instance = nullptr;
}

namespace {
// The bridge's screen code, flags and cached identity belong to the engine's run.
const bool g_environmentGoesWithTheEngine =
    (se::Engine::registerRunStateReset(&QKEnvironment::releaseInstance), true);
} // namespace

// The receiver stays registered after the button, so it must call clearAlertDelegate() before it
// dies. Alerts shown with a null receiver end here.
void QKEnvironment::onQKEnvironmentIOSAlertDone(int tag) {
    if (alertDelegate)
        alertDelegate->onQKEnvironmentAlertDone(tag);
}

void QKEnvironment::onQKEnvironmentIOSAlertCancel(int tag) {
    if (alertDelegate)
        alertDelegate->onQKEnvironmentAlertCancel(tag);
}

bool QKEnvironment::getIsShowFail() {
    return isShowFail;
}
void QKEnvironment::setIsShowFail(bool value) {
    isShowFail = value;
}
bool QKEnvironment::getIsBGM() {
    return isBGM;
}
void QKEnvironment::setIsBGM(bool value) {
    isBGM = value;
}
int QKEnvironment::getCurSceneScreen() {
    return curSceneScreen;
}
void QKEnvironment::setCurSceneScreen(int code) {
    curSceneScreen = code;
}

std::string QKEnvironment::getPackageName() {
    return JniGetPackageName();
}
std::string QKEnvironment::getMemberID() {
    return JniGetMemberID();
}
std::string QKEnvironment::getVersion() {
    return JniGetVersion();
}

void QKEnvironment::showAlertView(const char* title, const char* message, const char* positiveLabel,
                                  const char* negativeLabel, int tag, QKEnvironmentAlertDelegate* delegate) {
    // Stored before the host is asked, so a host that answers within the call already finds the
    // right receiver. There is one slot: each new alert replaces the receiver of the one before.
    alertDelegate = delegate;
    JniShowAlertDialog(title, message, positiveLabel, negativeLabel, tag);
}

void QKEnvironment::clearAlertDelegate(QKEnvironmentAlertDelegate* delegate) {
    // Only the current receiver can clear the slot; a layer that goes away late leaves the
    // receiver of a newer alert in place.
    if (delegate && alertDelegate == delegate)
        alertDelegate = nullptr;
}

void QKEnvironment::exit() {
    se::Director::getInstance().end();
}

void QKEnvironment::JniAndroid_M_Authority() {
    hostcall::callVoid("JniAndroid_M_Authority", kVoid);
}
bool QKEnvironment::JniAndroidInit() {
    // False also when the host has no such method; callBool() does not tell the two cases apart.
    return hostcall::callBool("JniAndroidInit", "()Z");
}
void QKEnvironment::JniAdmobInterstitialLoad() {
    hostcall::callVoid("JniAdmobInterstitialLoad", kVoid);
}
void QKEnvironment::JniShowFullBanner() {
    hostcall::callVoid("JniShowFullBanner", kVoid);
}
void QKEnvironment::JniVibrate() {
    hostcall::callVoid("JniVibrate", kVoid);
}

std::string QKEnvironment::JniGetMemberID() {
    return cachedHostString(cachedMemberID, "JniGetMemberID");
}
std::string QKEnvironment::JniGetVersion() {
    return cachedHostString(cachedVersion, "JniGetVersion");
}
std::string QKEnvironment::JniGetPackageName() {
    return cachedHostString(cachedPackageName, "JniGetPackageName");
}

void QKEnvironment::JniShowAndroidMarket(const char* packageName) {
    hostcall::callVoid("JniShowAndroidMarket", kTakesString, {hostcall::arg(packageName)});
}

void QKEnvironment::JniShowAndroidMarketLinkUrl(const char* url) {
    hostcall::callVoid("JniShowAndroidMarketLinkUrl", kTakesString, {hostcall::arg(url)});
}

void QKEnvironment::JniShowAlertDialog(const char* title, const char* message, const char* positiveLabel,
                                       const char* negativeLabel, int tag) {
    // The list must follow the signature: four strings, then the int tag. A null label arrives as
    // an empty text.
    hostcall::callVoid("JniShowAlertDialog",
                       "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V",
                       {hostcall::arg(title), hostcall::arg(message), hostcall::arg(positiveLabel),
                        hostcall::arg(negativeLabel), hostcall::arg(tag)});
}

void QKEnvironment::JniShowAdBanner(bool show) {
    // The bool overload of arg() fills the slot that Z in the signature reads.
    hostcall::callVoid("JniShowAdBanner", "(Z)V", {hostcall::arg(show)});
}
void QKEnvironment::JniAppExit() {
    hostcall::callVoid("JniAppExit", kVoid);
}
void QKEnvironment::JniShowOffer(int kind) {
    hostcall::callVoid("JniShowOffer", "(I)V", {hostcall::arg(kind)});
}
void QKEnvironment::JniOfferWallPointCheck() {
    hostcall::callVoid("JniOfferWallPointCheck", kVoid);
}

void QKEnvironment::JniShowToast(const char* text) {
    hostcall::callVoid("JniShowToast", kTakesString, {hostcall::arg(text)});
}

void QKEnvironment::JniScreenShot(const char* text) {
    hostcall::callVoid("JniScreenShot", kTakesString, {hostcall::arg(text)});
}

void QKEnvironment::JniShowNoticeWeb() {
    hostcall::callVoid("JniShowNoticeWeb", kVoid);
}
