package org.sorvane.app;

import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.TimeUnit;
import org.sorvane.engine.EngineGlue;

/**
 * The desktop host activity. The native core calls its eighteen static methods and it calls
 * the core's five natives, always on the GL thread. Behind each method is a desktop stand-in:
 * identity strings from the config file, alert dialogs answered by the config's scenario or by
 * a real dialog on a display, a simulated offer wall, and log lines for everything a phone
 * would show (store pages, ads, toasts, the notice page). Every call in either direction goes
 * to the call log.
 *
 * Run by the launcher, which passes its options as system properties: sorvane.library,
 * sorvane.config, sorvane.callLog, sorvane.headless, sorvane.width, sorvane.height,
 * sorvane.maxSeconds, sorvane.maxFrames, sorvane.screenshot, sorvane.uncapped, sorvane.timing, sorvane.tour,
 * sorvane.out. With a tour the host's alerts are the tour's to answer.
 */
public final class AppActivity {
    private static HostConfig config = new HostConfig();
    private static CallLog log;
    private static boolean windowed;
    private static TourPlayer tour;
    private static final ScheduledExecutorService timers = Executors.newSingleThreadScheduledExecutor(r -> {
        Thread t = new Thread(r, "host-timers");
        t.setDaemon(true);
        return t;
    });

    private AppActivity() {}

    public static void main(String[] args) throws Exception {
        // A tour, a config or a call log that cannot be used is refused before anything
        // starts, with one line and exit code 2.
        Tour script = null;
        if (System.getProperty("sorvane.tour") != null) {
            try {
                script = Tour.load(System.getProperty("sorvane.tour"));
            } catch (Tour.SyntaxError | java.io.IOException e) {
                refuse("tour refused: " + e.getMessage());
                return;
            }
        }
        try {
            config = HostConfig.load(System.getProperty("sorvane.config"));
            if (script != null)
                script.applyTo(config);
        } catch (HostConfig.Invalid e) {
            refuse("config refused: " + e.getMessage());
            return;
        }
        try {
            log = CallLog.open(System.getProperty("sorvane.callLog"));
        } catch (java.io.IOException e) {
            refuse("cannot write the call log " + System.getProperty("sorvane.callLog") + ": " + e.getMessage());
            return;
        }
        EngineGlue.Options options = new EngineGlue.Options();
        options.headless = Boolean.getBoolean("sorvane.headless");
        options.width = Integer.getInteger("sorvane.width", options.width);
        options.height = Integer.getInteger("sorvane.height", options.height);
        options.maxSeconds = Double.parseDouble(System.getProperty("sorvane.maxSeconds", "0"));
        options.maxFrames = Long.getLong("sorvane.maxFrames", 0L);
        options.uncapped = Boolean.getBoolean("sorvane.uncapped");
        options.finishedMarks = Boolean.getBoolean("sorvane.timing");
        options.screenshotAtExit = System.getProperty("sorvane.screenshot");
        windowed = !options.headless && !java.awt.GraphicsEnvironment.isHeadless() && DesktopDialogs.available();

        String library = System.getProperty("sorvane.library");
        if (library == null)
            throw new IllegalStateException("sorvane.library names no native library");
        if (script != null) {
            tour = new TourPlayer(script, java.nio.file.Path.of(System.getProperty("sorvane.out", ".")));
            log.setObserver(tour);
        }
        EngineGlue.loadLibrary(library, AppActivity.class);
        // A session: recorded from this run, or replayed instead of one (its inputs, replies and
        // host answers come from the file; what this host would do is dropped).
        final String record = System.getProperty("sorvane.record");
        final String replay = System.getProperty("sorvane.replay");
        if (record != null || replay != null) {
            String problem = EngineGlue.openSession(replay != null ? "replay" : "record", replay != null ? replay : record);
            if (problem != null) {
                refuse("session refused: " + problem);
                log.close();
                return;
            }
            if (replay != null) {
                int[] view = EngineGlue.sessionViewSize();
                options.width = view[0];
                options.height = view[1];
                options.headless = true;
                options.uncapped = true;
                options.maxSeconds = 0;
                options.maxFrames = 0;
                options.screenshotAtExit = null;
                windowed = false;
            }
        }
        try {
            EngineGlue.run(options, new EngineGlue.Listener() {
                @Override
                public void onStarted() {
                    // A tour that opens with a shot takes the first frame: the loading screen
                    // before the app has started its boot, whatever the server's pace.
                    if (tour != null)
                        tour.tick(false);
                }

                @Override
                public void onFirstFrame() {
                    // A phone host starts the engine once its GL view is up and drawing.
                    in("NativeJniEngineStart");
                    NativeJniEngineStart();
                }

                @Override
                public void onFrameDrawn(long frame) {
                    if (tour != null)
                        tour.tick(false);
                }

                @Override
                public void onFrameUnchanged(long frame) {
                    if (tour != null)
                        tour.tick(false);
                }

                @Override
                public void onFrameSkipped() {
                    if (tour != null)
                        tour.tick(false);
                }

                @Override
                public void onStop() {
                    if (tour != null)
                        tour.tick(true);
                }
            });
        } finally {
            if (tour != null) {
                tour.close();
                if (tour.failure() != null)
                    System.setProperty("sorvane.exitCode", "3");
            }
            if (replay != null && EngineGlue.sessionStatus() == 3)
                System.setProperty("sorvane.exitCode", "3");
            timers.shutdownNow();
            if (windowed)
                DesktopDialogs.closeAll();
            log.close();
        }
    }

    private static void refuse(String line) {
        System.err.println("[host] " + line);
        System.setProperty("sorvane.exitCode", "2");
    }

    private static void say(String text) {
        System.err.println("[host] " + text);
    }

    private static void in(String method, Object... args) {
        if (log != null)
            log.in(method, args);
    }

    private static void out(String method, Object result, Object... args) {
        if (log != null)
            log.out(method, result, args);
    }

    /** Runs a native call on the GL thread after delayMs, logging it as it happens. */
    private static void later(long delayMs, Runnable call) {
        timers.schedule(() -> EngineGlue.runOnGLThread(call), Math.max(0, delayMs), TimeUnit.MILLISECONDS);
    }

    static void answerAlert(int tag, boolean done) {
        EngineGlue.runOnGLThread(() -> {
            if (done) {
                in("NativeJniAlertDialogDone", tag);
                NativeJniAlertDialogDone(tag);
            } else {
                in("NativeJniAlertDialogCancel", tag);
                NativeJniAlertDialogCancel(tag);
            }
        });
    }

    // The bridge: what the native core calls.

    public static void JniAndroid_M_Authority() {
        out("JniAndroid_M_Authority", null);
    }

    public static boolean JniAndroidInit() {
        out("JniAndroidInit", config.androidInit);
        return config.androidInit;
    }

    public static void JniAdmobInterstitialLoad() {
        out("JniAdmobInterstitialLoad", null);
        say("interstitial ad preloaded");
    }

    public static void JniShowFullBanner() {
        out("JniShowFullBanner", null);
        say("full-screen ad shown");
    }

    public static void JniVibrate() {
        out("JniVibrate", null);
        say("vibrate");
    }

    public static String JniGetMemberID() {
        out("JniGetMemberID", config.memberId);
        return config.memberId;
    }

    public static String JniGetVersion() {
        out("JniGetVersion", config.version);
        return config.version;
    }

    public static String JniGetPackageName() {
        out("JniGetPackageName", config.packageName);
        return config.packageName;
    }

    public static void JniShowAndroidMarket(String packageName) {
        out("JniShowAndroidMarket", null, packageName);
        say("store page of " + packageName);
    }

    public static void JniShowAndroidMarketLinkUrl(String url) {
        out("JniShowAndroidMarketLinkUrl", null, url);
        say("link " + url);
    }

    public static void JniShowAlertDialog(String title, String message, String positive, String negative, int tag) {
        out("JniShowAlertDialog", null, title, message, positive, negative, tag);
        say("alert [" + title + "] " + message.replace('\n', ' ') + " (" + positive
                + (negative.isEmpty() ? "" : " / " + negative) + ", tag " + tag + ")");
        if (tour != null)
            return;  // the tour answers it
        HostConfig.Answer answer = config.takeAnswer(title, tag);
        if (answer != null) {
            final boolean done = answer.done || negative.isEmpty();
            timers.schedule(() -> answerAlert(tag, done), answer.afterMs, TimeUnit.MILLISECONDS);
        } else if (windowed) {
            DesktopDialogs.show(title, message, positive, negative, tag);
        } else {
            say("alert left open: the scenario has no answer for it");
        }
    }

    public static void JniShowAdBanner(boolean show) {
        out("JniShowAdBanner", null, show);
        say(show ? "banner ad shown" : "banner ad hidden");
    }

    public static void JniAppExit() {
        out("JniAppExit", null);
        say("exit");
        EngineGlue.finish();
    }

    public static void JniShowOffer(int kind) {
        out("JniShowOffer", null, kind);
        final boolean video = kind == 1;
        final int coins = video ? config.offer.videoCoins : config.offer.coins;
        final String message = video ? config.offer.videoMessage : config.offer.message;
        say((video ? "video offer" : "offer wall") + " opened; " + coins + " coins after " + config.offer.delayMs + " ms");
        later(config.offer.delayMs, () -> {
            in("NativeJniOfferCoinUpdate", coins, message);
            NativeJniOfferCoinUpdate(coins, message);
        });
    }

    public static void JniOfferWallPointCheck() {
        out("JniOfferWallPointCheck", null);
    }

    public static void JniShowToast(String text) {
        out("JniShowToast", null, text);
        say("toast " + text);
    }

    public static void JniScreenShot(String text) {
        out("JniScreenShot", null, text);
        say("screenshot requested: " + text);
    }

    public static void JniShowNoticeWeb() {
        out("JniShowNoticeWeb", null);
        say("notice page");
    }

    /** The phone's back key: the host forwards it to the native core. */
    public static void backPressed() {
        EngineGlue.runOnGLThread(() -> {
            in("NativeJniOnBackPressed");
            NativeJniOnBackPressed();
        });
    }

    // The native core, registered by its JNI_OnLoad.
    public static native void NativeJniEngineStart();
    public static native void NativeJniAlertDialogDone(int tag);
    public static native void NativeJniAlertDialogCancel(int tag);
    public static native void NativeJniOfferCoinUpdate(int coin, String message);
    public static native void NativeJniOnBackPressed();
}
