package org.sorvane.test;

import java.util.ArrayList;
import java.util.List;

/**
 * A host that only records: the eighteen static methods of the bridge, each appending one
 * line "name|arg|arg..." to the record, and answers that a test sets beforehand. The five
 * natives are registered by the native core when it is loaded.
 */
public final class RecordingHost {
    private static final List<String> calls = new ArrayList<>();
    private static final List<List<String>> stringArgs = new ArrayList<>();
    private static boolean initAnswer = true;
    private static final List<String> memberIds = new ArrayList<>();
    private static final List<String> versions = new ArrayList<>();
    private static final List<String> packageNames = new ArrayList<>();

    private RecordingHost() {}

    private static synchronized void record(String name, Object... args) {
        StringBuilder line = new StringBuilder(name);
        List<String> texts = new ArrayList<>();
        for (Object a : args) {
            line.append('|').append(a);
            if (a instanceof String)
                texts.add((String) a);
        }
        calls.add(line.toString());
        stringArgs.add(texts);
    }

    private static String next(List<String> answers) {
        return answers.isEmpty() ? "" : answers.size() == 1 ? answers.get(0) : answers.remove(0);
    }

    // The bridge.
    public static void JniAndroid_M_Authority() { record("JniAndroid_M_Authority"); }
    public static boolean JniAndroidInit() { record("JniAndroidInit"); return initAnswer; }
    public static void JniAdmobInterstitialLoad() { record("JniAdmobInterstitialLoad"); }
    public static void JniShowFullBanner() { record("JniShowFullBanner"); }
    public static void JniVibrate() { record("JniVibrate"); }
    public static String JniGetMemberID() { record("JniGetMemberID"); return next(memberIds); }
    public static String JniGetVersion() { record("JniGetVersion"); return next(versions); }
    public static String JniGetPackageName() { record("JniGetPackageName"); return next(packageNames); }
    public static void JniShowAndroidMarket(String packageName) { record("JniShowAndroidMarket", packageName); }
    public static void JniShowAndroidMarketLinkUrl(String url) { record("JniShowAndroidMarketLinkUrl", url); }
    public static void JniShowAlertDialog(String title, String message, String positive, String negative, int tag) {
        record("JniShowAlertDialog", title, message, positive, negative, tag);
    }
    public static void JniShowAdBanner(boolean show) { record("JniShowAdBanner", show); }
    public static void JniAppExit() { record("JniAppExit"); }
    public static void JniShowOffer(int kind) { record("JniShowOffer", kind); }
    public static void JniOfferWallPointCheck() { record("JniOfferWallPointCheck"); }
    public static void JniShowToast(String text) { record("JniShowToast", text); }
    public static void JniScreenShot(String text) { record("JniScreenShot", text); }
    public static void JniShowNoticeWeb() { record("JniShowNoticeWeb"); }

    public static native void NativeJniEngineStart();
    public static native void NativeJniAlertDialogDone(int tag);
    public static native void NativeJniAlertDialogCancel(int tag);
    public static native void NativeJniOfferCoinUpdate(int coin, String message);
    public static native void NativeJniOnBackPressed();

    // What the tests steer and read.
    public static synchronized void reset() {
        calls.clear();
        stringArgs.clear();
        initAnswer = true;
        memberIds.clear();
        versions.clear();
        packageNames.clear();
    }

    public static synchronized String[] calls() { return calls.toArray(new String[0]); }

    public static synchronized int count(String name) {
        int n = 0;
        for (String c : calls)
            if (c.equals(name) || c.startsWith(name + "|"))
                n++;
        return n;
    }

    /** Whether string argument i of the last call equals the text given in Java's own escapes. */
    public static synchronized boolean lastStringArgIs(int i, String expected) {
        if (stringArgs.isEmpty())
            return false;
        List<String> last = stringArgs.get(stringArgs.size() - 1);
        return i < last.size() && last.get(i).equals(expected);
    }

    public static synchronized void setInitAnswer(boolean answer) { initAnswer = answer; }

    /** Answers in order; the last one repeats. */
    public static synchronized void setAnswers(String method, String[] answers) {
        List<String> list = method.equals("JniGetMemberID") ? memberIds
                : method.equals("JniGetVersion") ? versions : packageNames;
        list.clear();
        for (String a : answers)
            list.add(a);
    }

    // A Korean text with a character outside the BMP, written in Java's own escapes.
    public static final String KOREAN = "\uD55C\uAD6D\uC5B4 \uCF54\uC778 \uD83C\uDF81 OK";

    /** The credit alert's message for a report of 30 coins with KOREAN: "...\n30코인 획득." */
    public static final String KOREAN_CREDIT = KOREAN + "\n30\uCF54\uC778 \uD68D\uB4DD.";

    public static void reportKoreanCoins(int coin) { NativeJniOfferCoinUpdate(coin, KOREAN); }

    public static synchronized void useKoreanMemberId() {
        memberIds.clear();
        memberIds.add(KOREAN);
    }
}
