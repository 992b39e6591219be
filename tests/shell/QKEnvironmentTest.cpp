/*
 * Tests the app's bridge to its Java host from both sides. Calls made through QKEnvironment are
 * read back as text entries from host::calls(), and host::callNative stands in for the host when a
 * button or the back key is pressed. ShellTest empties the host record and releases the bridge
 * before each test, so the first getInstance() in a body builds a new bridge with no cached
 * answers and no receiver. The identity strings and the back key are tested from tables, one row
 * per scenario.
 */
#include "ShellTestSupport.h"

#include "se/platform/jni/JniHelper.h"

#include <string>
#include <thread>
#include <vector>

namespace {

// Both callbacks write to the same list, so a test checks their order relative to each other as
// well as their tags.
struct RecordingReceiver final : QKEnvironmentAlertDelegate {
    std::vector<std::string> heard;
    void onQKEnvironmentAlertDone(int tag) override { heard.push_back("done " + std::to_string(tag)); }
    void onQKEnvironmentAlertCancel(int tag) override { heard.push_back("cancel " + std::to_string(tag)); }
};

// "(I)V" is the JNI signature for one int argument and no result; it has to match the type of
// `tag`.
void pressDone(int tag) {
    host::callNative("NativeJniAlertDialogDone", "(I)V", tag);
}
void pressCancel(int tag) {
    host::callNative("NativeJniAlertDialogCancel", "(I)V", tag);
}

using QKEnvironmentTest = ShellTest;

TEST_F(QKEnvironmentTest, StartsWithItsInitialValues) {
    QKEnvironment* env = QKEnvironment::getInstance();
    EXPECT_FALSE(env->getIsShowFail());
    EXPECT_TRUE(env->getIsBGM());
    EXPECT_EQ(env->getCurSceneScreen(), 1001);
    EXPECT_EQ(env->eventMessage, "");
    EXPECT_FALSE(env->isStartPopupShown);
    EXPECT_EQ(env->getAlertDelegate(), nullptr);
    EXPECT_EQ(QKEnvironment::getInstance(), env);
    // Checked after the getters above, so it also shows that none of them asks the host.
    EXPECT_TRUE(host::calls().empty()) << "creating the bridge asks the host nothing";
}

// One scenario: three calls of the same getter on a new bridge. With answers {"", "member-7"} the
// first call gets "" and keeps nothing, the second asks again and gets "member-7", and the third
// is served from the cache, hence two host calls.
struct IdentityCase {
    const char* hostMethod;
    // A pointer to member lets one test body drive both the get... and the JniGet... functions,
    // which are held to the same caching rule.
    std::string (QKEnvironment::*getter)();
    std::vector<std::string> answers;
    std::vector<std::string> expected; // what three calls return
    // The returned texts alone can't prove caching, since a host that repeats its answer looks the
    // same; the count tells the two apart.
    int hostCalls;
};

class IdentityCacheTest : public ShellTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityCacheTest, AsksTheHostUntilItHasANonEmptyAnswer) {
    const IdentityCase& c = GetParam();
    // Has to come before the first getter call, because a non-empty answer is kept from then on.
    host::setAnswers(c.hostMethod, c.answers);
    QKEnvironment* env = QKEnvironment::getInstance();
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i)
        got.push_back((env->*c.getter)());
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(host::count(c.hostMethod), c.hostCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Identity, IdentityCacheTest,
    ::testing::Values(
        IdentityCase{"JniGetMemberID",
                     &QKEnvironment::getMemberID,
                     {"member-7"},
                     {"member-7", "member-7", "member-7"},
                     1},
        IdentityCase{
            "JniGetMemberID", &QKEnvironment::getMemberID, {"", "member-7"}, {"", "member-7", "member-7"}, 2},
        IdentityCase{"JniGetMemberID", &QKEnvironment::JniGetMemberID, {""}, {"", "", ""}, 3},
        IdentityCase{"JniGetVersion", &QKEnvironment::getVersion, {"12"}, {"12", "12", "12"}, 1},
        IdentityCase{"JniGetVersion", &QKEnvironment::getVersion, {"", "", "13"}, {"", "", "13"}, 3},
        IdentityCase{"JniGetPackageName",
                     &QKEnvironment::getPackageName,
                     {"org.sorvane.app"},
                     {"org.sorvane.app", "org.sorvane.app", "org.sorvane.app"},
                     1},
        IdentityCase{"JniGetPackageName", &QKEnvironment::JniGetPackageName, {"", "p"}, {"", "p", "p"}, 2}));

TEST_F(QKEnvironmentTest, AlertIsRequestedWithItsTextsAndTag) {
    RecordingReceiver receiver;
    QKEnvironment::getInstance()->showAlertView("제목", "본문", "확인", "", 42, &receiver);
    // An entry is the method name and its arguments joined by '|'. The empty cancel label leaves
    // nothing between its bars, which gives "확인||42". The receiver stays on the C++ side and is
    // not part of the entry.
    ASSERT_EQ(host::calls(), std::vector<std::string>{"JniShowAlertDialog|제목|본문|확인||42"});
    EXPECT_TRUE(receiver.heard.empty()) << "the result arrives later, from the host";
    pressDone(42);
    // The receiver stays registered after the first button, so a second callback still arrives.
    pressCancel(42);
    EXPECT_EQ(receiver.heard, (std::vector<std::string>{"done 42", "cancel 42"}));
}

TEST_F(QKEnvironmentTest, AlertWithoutReceiverDropsTheButton) {
    RecordingReceiver earlier;
    QKEnvironment* env = QKEnvironment::getInstance();
    env->showAlertView("a", "b", "확인", "취소", 1, &earlier);
    // Passing nullptr replaces the receiver of the alert before it. The press with tag 1 below
    // belongs to that first alert, yet it is dropped too.
    env->showAlertView("이벤트", "c", "확인", "", 0, nullptr);
    pressDone(0);
    pressCancel(1);
    EXPECT_TRUE(earlier.heard.empty());
    EXPECT_EQ(env->getAlertDelegate(), nullptr);
}

TEST_F(QKEnvironmentTest, ButtonOfEitherAlertReachesTheLatestReceiver) {
    RecordingReceiver first, second;
    QKEnvironment* env = QKEnvironment::getInstance();
    env->showAlertView("1", "first", "확인", "", 1, &first);
    env->showAlertView("2", "second", "예", "아니오", 2, &second);
    // The tag is handed on but does not choose the receiver: tag 1 came with `first`, and `second`
    // hears "done 1".
    pressDone(1);
    pressCancel(2);
    EXPECT_TRUE(first.heard.empty());
    EXPECT_EQ(second.heard, (std::vector<std::string>{"done 1", "cancel 2"}));
}

TEST_F(QKEnvironmentTest, ClearingAReceiverOnlyClearsItself) {
    RecordingReceiver first, second;
    QKEnvironment* env = QKEnvironment::getInstance();
    env->showAlertView("1", "m", "확인", "", 1, &first);
    env->showAlertView("2", "m", "확인", "", 2, &second);
    env->clearAlertDelegate(&first); // an earlier receiver going away leaves the latest in place
    EXPECT_EQ(env->getAlertDelegate(), &second);
    env->clearAlertDelegate(&second);
    EXPECT_EQ(env->getAlertDelegate(), nullptr);
    // The alert with tag 2 was requested for `second`, but once cleared the press is dropped
    // instead of going through the old pointer. A receiver can therefore go away while its alert
    // is still up.
    pressDone(2);
    EXPECT_TRUE(second.heard.empty());
}

TEST_F(QKEnvironmentTest, HostCallsPassTheirArguments) {
    QKEnvironment* env = QKEnvironment::getInstance();
    env->JniAndroid_M_Authority();
    EXPECT_TRUE(env->JniAndroidInit());
    // The second JniAndroidInit must see the changed answer, so its result is not cached as the
    // identity strings are; the record below holds it twice.
    host::setInitAnswer(false);
    EXPECT_FALSE(env->JniAndroidInit());
    env->JniAdmobInterstitialLoad();
    env->JniShowFullBanner();
    env->JniVibrate();
    env->JniShowAndroidMarket("org.example.app");
    env->JniShowAndroidMarketLinkUrl("http://127.0.0.1:18080/link");
    env->JniShowAdBanner(true);
    env->JniShowAdBanner(false);
    env->JniShowOffer(0);
    env->JniShowOffer(1);
    env->JniOfferWallPointCheck();
    env->JniShowToast("토스트");
    env->JniScreenShot("shot");
    env->JniShowNoticeWeb();
    env->JniShowAndroidMarket(nullptr); // no text becomes an empty one, never a null reference
    env->JniAppExit();
    // Comparing the whole list catches a missing, extra or reordered call. Booleans appear as
    // words, calls without arguments as the bare name, and the null text as nothing after the bar.
    EXPECT_EQ(host::calls(),
              (std::vector<std::string>{
                  "JniAndroid_M_Authority", "JniAndroidInit", "JniAndroidInit", "JniAdmobInterstitialLoad",
                  "JniShowFullBanner", "JniVibrate", "JniShowAndroidMarket|org.example.app",
                  "JniShowAndroidMarketLinkUrl|http://127.0.0.1:18080/link", "JniShowAdBanner|true",
                  "JniShowAdBanner|false", "JniShowOffer|0", "JniShowOffer|1", "JniOfferWallPointCheck",
                  "JniShowToast|토스트", "JniScreenShot|shot", "JniShowNoticeWeb", "JniShowAndroidMarket|",
                  "JniAppExit"}));
}

// The emoji is the demanding part: it takes four bytes in standard UTF-8, but JNI's modified UTF-8
// writes it as two surrogates of three bytes each, so passing the bytes straight through would not
// give the same Java string.
TEST_F(QKEnvironmentTest, KoreanTextReachesTheHostIntact) {
    // RecordingHost.KOREAN is the same text written in Java's own escapes.
    QKEnvironment::getInstance()->showAlertView("한국어 코인 🎁 OK", "한국어 코인 🎁 OK", "확인", "", 0,
                                                nullptr);
    EXPECT_TRUE(host::lastStringArgIs(0, "KOREAN"));
    EXPECT_TRUE(host::lastStringArgIs(1, "KOREAN"));
    // The button label is a different text, which shows that the comparison can also fail.
    EXPECT_FALSE(host::lastStringArgIs(2, "KOREAN"));
}

TEST_F(QKEnvironmentTest, KoreanTextComesBackFromTheHostIntact) {
    // Set before getMemberID() is first called, since the bridge keeps the first non-empty answer.
    host::callNative("useKoreanMemberId", "()V");
    EXPECT_EQ(QKEnvironment::getInstance()->getMemberID(), "한국어 코인 🎁 OK");
}

TEST_F(QKEnvironmentTest, MissingAndMismatchedHostMethodsAreSkipped) {
    host::UseHost partial("org/sorvane/test/PartialHost");
    QKEnvironment* env = QKEnvironment::getInstance();
    EXPECT_FALSE(env->JniAndroidInit()) << "a missing JniAndroidInit counts as false";
    env->JniVibrate();                 // present with another result type
    env->JniShowAdBanner(true);        // present with another parameter type
    EXPECT_EQ(env->getMemberID(), ""); // present with a parameter
    env->JniShowOffer(0);              // absent
    // A failed JNI method lookup leaves a Java exception pending, and most JNI calls are not
    // allowed until it is cleared, including the ones this test makes next.
    EXPECT_FALSE(jvmEnv()->ExceptionCheck()) << "the lookup failure must be cleared";

    JNIEnv* jni = jvmEnv();
    jclass cls = se::JniHelper::findClass(jni, "org/sorvane/test/PartialHost");
    ASSERT_NE(cls, nullptr);
    jfieldID calls = jni->GetStaticFieldID(cls, "calls", "I");
    // Still zero: the methods present under the right name but with another signature were not
    // run.
    EXPECT_EQ(jni->GetStaticIntField(cls, calls), 0);
    // Without one call that does arrive, the zero above could just mean that the bridge was
    // talking to a different class.
    env->JniShowToast("present"); // the host is really in use
    EXPECT_EQ(jni->GetStaticIntField(cls, calls), 1);
    jni->DeleteLocalRef(cls);
}

TEST_F(QKEnvironmentTest, HostMethodsAreFoundFromAnotherThread) {
    // The bridge makes no call off the GL thread, but the lookup attaches any thread.
    bool result = false;
    // This is the test's first getInstance(), so the bridge is also created on the worker.
    std::thread worker([&] { result = QKEnvironment::getInstance()->JniAndroidInit(); });
    // The join also makes `result`, a plain bool, readable here without a data race.
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(host::count("JniAndroidInit"), 1);
}

TEST_F(QKEnvironmentTest, ExitEndsTheDirectorWithoutAskingTheHost) {
    QKEnvironment::getInstance()->exit();
    EXPECT_TRUE(se::Director::getInstance().isEnded());
    EXPECT_TRUE(host::calls().empty());
}

// The expected record covers two presses of the same key, so a code that exits lists JniAppExit
// twice.
struct BackKeyCase {
    int code;
    std::vector<std::string> hostCalls;
};

class BackKeyTest : public ShellTest, public ::testing::WithParamInterface<BackKeyCase> {};

TEST_P(BackKeyTest, ActsOnTheScreenCodeAlone) {
    QKEnvironment* env = QKEnvironment::getInstance();
    env->setCurSceneScreen(GetParam().code);
    // The two ways in, the direct C++ call and the native method the host uses, must act alike.
    env->backPressed();
    host::callNative("NativeJniOnBackPressed", "()V");
    EXPECT_EQ(host::calls(), GetParam().hostCalls);
    EXPECT_EQ(env->getCurSceneScreen(), GetParam().code) << "the back key does not change the code";
}

// Of these codes only 1001, the initial one, reaches the host. The rows 0, -1 and 123456 show that
// other values are ignored and do not fall back to exiting.
INSTANTIATE_TEST_SUITE_P(Codes, BackKeyTest,
                         ::testing::Values(BackKeyCase{1001, {"JniAppExit", "JniAppExit"}},
                                           BackKeyCase{6002, {}}, BackKeyCase{800001, {}}, BackKeyCase{0, {}},
                                           BackKeyCase{-1, {}}, BackKeyCase{123456, {}}));

TEST_F(QKEnvironmentTest, EventAlertShowsAPendingMessageOnce) {
    QKEnvironment* env = QKEnvironment::getInstance();
    env->showEventAlert();
    EXPECT_TRUE(host::calls().empty()) << "nothing pending, nothing shown";
    env->eventMessage = "출석 이벤트";
    env->showEventAlert();
    // The first call emptied eventMessage, so this one finds nothing pending and the record keeps
    // a single entry.
    env->showEventAlert();
    EXPECT_EQ(host::calls(), std::vector<std::string>{"JniShowAlertDialog|이벤트|출석 이벤트|확인||0"});
    EXPECT_EQ(env->eventMessage, "");
    EXPECT_EQ(env->getAlertDelegate(), nullptr);
}

} // namespace
