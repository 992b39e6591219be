package org.sorvane.test;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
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
        alertShown.countDown();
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
        options.maxSeconds = 60;  // a bound only: the probe finishes the run itself
        EngineGlue.setFrameObserver(new EngineGlue.FrameObserver() {
            @Override
            public void onFrameDrawn(long frame) {
                observed.set(frame);
            }

            @Override
            public void onFrameUnchanged(long frame) {
                observed.set(frame);
            }
        });
        EngineGlue.run(options, new EngineGlue.Listener() {
            // Every frame, drawn or unchanged, once, in order, on the GL thread, before the observer sees it.
            private void seen(long frame) {
                if (frame != lastFrame + 1 || !EngineGlue.isGLThread() || observed.get() != frame - 1)
                    framesInOrder = false;
                lastFrame = frame;
                shown.release();
            }

            @Override
            public void onFrameDrawn(long frame) {
                seen(frame);
                drawn.release();
            }

            @Override
            public void onFrameUnchanged(long frame) {
                seen(frame);
                unchanged.release();
            }

            @Override
            public void onFrameSkipped() {
                skipped.release();
            }

            @Override
            public void onTaskRun() {
                if (taskMarker.compareAndSet(1, 2))
                    taskSeen.countDown();
            }

            @Override
            public void onFirstFrame() {
                check("first frame on the GL thread after its frame hook", EngineGlue.isGLThread() && lastFrame == 1);
                NativeJniEngineStart();
                Thread probe = new Thread(GlueProbeHost::probe, "probe");
                probe.setDaemon(true);
                probe.start();
            }
        });
        check("every frame seen by the hook and the observer", framesInOrder && lastFrame == EngineGlue.frames()
                && observed.get() == lastFrame);
        Files.write(Path.of(System.getProperty("sorvane.callLog")), results, StandardCharsets.UTF_8);
    }

    private static final long BOUND_SECONDS = 60;  // a bound only: every wait below is for an event
    private static final Semaphore drawn = new Semaphore(0);
    private static final Semaphore unchanged = new Semaphore(0);
    private static final Semaphore shown = new Semaphore(0);  // drawn or unchanged
    private static final Semaphore skipped = new Semaphore(0);
    private static final AtomicLong observed = new AtomicLong();
    private static final AtomicInteger taskMarker = new AtomicInteger();
    private static final CountDownLatch taskSeen = new CountDownLatch(1);
    private static final CountDownLatch alertShown = new CountDownLatch(1);
    private static volatile long lastFrame = 0;
    private static volatile boolean framesInOrder = true;

    private static synchronized void check(String name, boolean ok) {
        results.add(name + (ok ? " ok" : " FAIL"));
    }

    // Runs nothing on the GL thread but waits for it: everything queued before has run.
    private static void barrier() {
        EngineGlue.onGLThread(() -> null);
    }

    // From now on, n frames of that kind (drawn, unchanged, either, or skipped in the background).
    private static boolean frames(Semaphore kind, int n) throws InterruptedException {
        kind.drainPermits();
        return kind.tryAcquire(n, BOUND_SECONDS, TimeUnit.SECONDS);
    }

    private static void probe() {
        try {
            check("alert after the declined start", alertShown.await(BOUND_SECONDS, TimeUnit.SECONDS) && alerts.get() == 1);

            String dump = EngineGlue.sceneDump();
            check("scene dump names the loading layer", dump.contains("\"tag\":1000"));

            AtomicBoolean onGL = new AtomicBoolean();
            EngineGlue.runOnGLThread(() -> {
                onGL.set(EngineGlue.isGLThread());
                taskMarker.set(1);
            });
            barrier();
            check("runOnGLThread runs on the GL thread", onGL.get());
            check("the task hook follows the task", taskSeen.await(BOUND_SECONDS, TimeUnit.SECONDS));

            EngineGlue.pause();
            barrier();
            long paused = EngineGlue.frames();
            shown.drainPermits();
            // Three frames came due and none was run.
            check("no frames in the background", frames(skipped, 3) && shown.availablePermits() == 0
                    && EngineGlue.frames() == paused);
            check("no point check on pause", pointChecks.get() == 0);

            long drawnBefore = EngineGlue.framesDrawn();
            EngineGlue.resume();
            barrier();
            check("one point check per foreground", pointChecks.get() == 1);
            check("frames again in the foreground, the first drawn", frames(shown, 3)
                    && EngineGlue.frames() >= paused + 3 && EngineGlue.framesDrawn() > drawnBefore);

            // The loading screen after the declined start holds still: it is not drawn again.
            drawn.drainPermits();
            long drawnIdle = EngineGlue.framesDrawn();
            check("an unchanged screen is not drawn again", frames(unchanged, 3) && drawn.availablePermits() == 0
                    && EngineGlue.framesDrawn() == drawnIdle);

            EngineGlue.touch(0, 100, 100);
            EngineGlue.touch(1, 110, 120);
            EngineGlue.touch(2, 110, 120);
            EngineGlue.key(6, true);
            EngineGlue.key(6, false);
            barrier();
            check("input reaches the loading scene harmlessly", alerts.get() == 1);

            Path shot = Path.of(System.getProperty("sorvane.callLog") + ".png");
            // The screen holds still: only the request makes a frame draw. Frames drawn are counted
            // from before the request, since that frame may come before this thread looks again.
            drawn.drainPermits();
            EngineGlue.screenshot(shot.toString());
            boolean written = false;
            while (!written && drawn.tryAcquire(1, BOUND_SECONDS, TimeUnit.SECONDS))
                written = Files.isRegularFile(shot);
            check("screenshot of the next frame", written);
        } catch (Throwable t) {
            check("probe threw " + t, false);
        } finally {
            EngineGlue.finish();
        }
    }
}
