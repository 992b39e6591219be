package org.example.thirdparty;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import org.sorvane.engine.EngineGlue;

/**
 * A host activity written from the protocol and the glue's contract alone: all eighteen static
 * methods, the five natives, and a scripted member that retries a failed start, earns coins,
 * takes a screenshot and presses back on the main menu, once a frame, until the app exits (the
 * first presses may close the popups the menu opens over itself). Every call it receives is
 * written, one a line, to the file the launcher names as the call log.
 */
public final class ThirdPartyHost {
    private static final List<String> calls = new ArrayList<>();
    private static volatile boolean creditReported = false;

    private ThirdPartyHost() {}

    private static synchronized void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method);
        for (Object a : args)
            line.append('|').append(String.valueOf(a).replace("\n", "\\n"));
        calls.add(line.toString());
    }

    // Host calls arrive on the GL thread; answers go back through the glue's queue from another
    // thread, as a phone's UI thread would post them, without waiting for any time to pass.
    private static final ExecutorService member = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "third-party-member");
        t.setDaemon(true);
        return t;
    });
    // Back presses still to make, one a frame, until the app exits: the first may only close a
    // popup that the main menu opened over itself.
    private static final int BACK_PRESSES = 5;
    private static volatile int backPressesLeft = 0;
    private static volatile boolean exited = false;

    private static void answer(Runnable onGLThread) {
        member.execute(() -> EngineGlue.runOnGLThread(onGLThread));
    }

    public static void JniAndroid_M_Authority() { record("JniAndroid_M_Authority"); }
    public static boolean JniAndroidInit() { record("JniAndroidInit"); return true; }
    public static void JniAdmobInterstitialLoad() {
        record("JniAdmobInterstitialLoad");
        // The main menu is up: the offer wall reports earned coins a little later.
        if (!creditReported) {
            creditReported = true;
            answer(() -> NativeJniOfferCoinUpdate(30, "테스트 적립"));
        }
    }
    public static void JniShowFullBanner() { record("JniShowFullBanner"); }
    public static void JniVibrate() { record("JniVibrate"); }
    public static String JniGetMemberID() { record("JniGetMemberID"); return "third-party-member"; }
    public static String JniGetVersion() { record("JniGetVersion"); return "7"; }
    public static String JniGetPackageName() { record("JniGetPackageName"); return "org.example.thirdparty"; }
    public static void JniShowAndroidMarket(String packageName) { record("JniShowAndroidMarket", packageName); }
    public static void JniShowAndroidMarketLinkUrl(String url) { record("JniShowAndroidMarketLinkUrl", url); }
    public static void JniShowAlertDialog(String title, String message, String positive, String negative, int tag) {
        record("JniShowAlertDialog", title, message, positive, negative, tag);
        if (title.equals("오류")) {
            answer(() -> NativeJniAlertDialogDone(tag)); // retry
        } else if (message.contains("코인 획득")) {
            answer(() -> {
                NativeJniAlertDialogDone(tag);
                Path shot = Path.of(System.getProperty("sorvane.callLog") + ".png");
                EngineGlue.screenshot(shot.toString());
                // The next frame drawn writes the screenshot; back is pressed once it has.
                EngineGlue.runOnGLThread(() -> backPressesLeft = BACK_PRESSES); // queued after the request
            });
        }
    }
    public static void JniShowAdBanner(boolean show) { record("JniShowAdBanner", show); }
    public static void JniAppExit() {
        exited = true;
        record("JniAppExit");
        EngineGlue.finish();
    }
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

    // One back press a frame, drawn or unchanged, while presses are left.
    private static void pressBackIfDue() {
        if (backPressesLeft > 0 && !exited) {
            backPressesLeft--;
            answer(ThirdPartyHost::NativeJniOnBackPressed);
        }
    }

    public static void main(String[] args) throws IOException {
        EngineGlue.loadLibrary(System.getProperty("sorvane.library"), ThirdPartyHost.class);
        EngineGlue.Options options = new EngineGlue.Options();
        options.headless = true;
        options.width = 360;
        options.height = 640;
        options.maxSeconds = Double.parseDouble(System.getProperty("sorvane.maxSeconds", "60")); // a bound only
        EngineGlue.run(options, new EngineGlue.Listener() {
            @Override
            public void onFrameDrawn(long frame) {
                pressBackIfDue();
            }

            @Override
            public void onFrameUnchanged(long frame) {
                pressBackIfDue();
            }

            @Override
            public void onFirstFrame() {
                record("first frame");
                NativeJniEngineStart();
            }
        });
        synchronized (ThirdPartyHost.class) {
            Files.write(Path.of(System.getProperty("sorvane.callLog")), calls, StandardCharsets.UTF_8);
        }
    }
}
