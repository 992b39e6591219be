package org.sorvane.test;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import org.sorvane.engine.EngineGlue;

/**
 * A host that drives the engine glue from a thread of its own, as a phone's UI thread would,
 * and writes one line per check ("name ok" or "name FAIL") where the launcher puts the call log.
 * It declines the start (JniAndroidInit false), so no content server is needed.
 */
public final class GlueProbeHost {
    private static final AtomicInteger pointChecks = new AtomicInteger();
    private static final AtomicInteger alerts = new AtomicInteger();
    private static final List<String> results = new ArrayList<>();

    private GlueProbeHost() {}

    public static void JniAndroid_M_Authority() {}
    public static boolean JniAndroidInit() { return false; }
    public static void JniOfferWallPointCheck() { pointChecks.incrementAndGet(); }
    public static void JniShowAlertDialog(String title, String message, String positive, String negative, int tag) {
        alerts.incrementAndGet();
    }

    public static native void NativeJniEngineStart();
    public static native void NativeJniAlertDialogDone(int tag);
    public static native void NativeJniAlertDialogCancel(int tag);
    public static native void NativeJniOfferCoinUpdate(int coin, String message);
    public static native void NativeJniOnBackPressed();

    public static void main(String[] args) throws Exception {
        EngineGlue.loadLibrary(System.getProperty("sorvane.library"), GlueProbeHost.class);
        EngineGlue.Options options = new EngineGlue.Options();
        options.headless = true;
        options.width = 360;
        options.height = 640;
        options.maxSeconds = 30;  // a bound only: the probe finishes the run itself
        EngineGlue.run(options, new EngineGlue.Listener() {
            @Override
            public void onFirstFrame() {
                check("first frame on the GL thread", EngineGlue.isGLThread());
                NativeJniEngineStart();
                Thread probe = new Thread(GlueProbeHost::probe, "probe");
                probe.setDaemon(true);
                probe.start();
            }
        });
        Files.write(Path.of(System.getProperty("sorvane.callLog")), results, StandardCharsets.UTF_8);
    }

    private static synchronized void check(String name, boolean ok) {
        results.add(name + (ok ? " ok" : " FAIL"));
    }

    // Runs nothing on the GL thread but waits for it: everything queued before has run.
    private static void barrier() {
        EngineGlue.onGLThread(() -> null);
    }

    private static boolean waitFor(java.util.function.BooleanSupplier condition) {
        for (int i = 0; i < 500; i++) {
            if (condition.getAsBoolean())
                return true;
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                return false;
            }
        }
        return false;
    }

    private static void probe() {
        try {
            check("alert after the declined start", waitFor(() -> alerts.get() == 1));

            String dump = EngineGlue.sceneDump();
            check("scene dump names the loading layer", dump.contains("\"tag\":1000"));

            AtomicBoolean onGL = new AtomicBoolean();
            EngineGlue.runOnGLThread(() -> onGL.set(EngineGlue.isGLThread()));
            barrier();
            check("runOnGLThread runs on the GL thread", onGL.get());

            EngineGlue.pause();
            barrier();
            long paused = EngineGlue.framesDrawn();
            Thread.sleep(150);
            barrier();
            check("no frames in the background", EngineGlue.framesDrawn() == paused);
            check("no point check on pause", pointChecks.get() == 0);

            EngineGlue.resume();
            barrier();
            check("one point check per foreground", pointChecks.get() == 1);
            check("frames again in the foreground", waitFor(() -> EngineGlue.framesDrawn() > paused + 2));

            EngineGlue.touch(0, 100, 100);
            EngineGlue.touch(1, 110, 120);
            EngineGlue.touch(2, 110, 120);
            EngineGlue.key(6, true);
            EngineGlue.key(6, false);
            barrier();
            check("input reaches the loading scene harmlessly", alerts.get() == 1);

            Path shot = Path.of(System.getProperty("sorvane.callLog") + ".png");
            EngineGlue.screenshot(shot.toString());
            check("screenshot of the next frame", waitFor(() -> Files.isRegularFile(shot)));
        } catch (Throwable t) {
            check("probe threw " + t, false);
        } finally {
            EngineGlue.finish();
        }
    }
}
