package org.sorvane.engine;

import java.util.concurrent.Callable;
import java.util.concurrent.FutureTask;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/**
 * The Java side of the engine's platform glue. The thread that calls {@link #run} becomes the
 * GL thread: it owns the view and the frame loop, and every call into the native core is made
 * on it. Other threads hand work over with {@link #runOnGLThread}; touches, keys and the
 * lifecycle methods do so themselves.
 */
public final class EngineGlue {
    /** What {@link #run} is asked to do. */
    public static final class Options {
        public boolean headless = false;
        public int width = 720;
        public int height = 1280;
        /** Wall-clock bound of the run; 0 means none. */
        public double maxSeconds = 0;
        /** Stop after this many frames (drawn or unchanged); 0 means none. */
        public long maxFrames = 0;
        /** Frames back to back instead of at the animation interval. */
        public boolean uncapped = false;
        /**
         * For a benchmark: the first frame's mark ({@link #firstFrameNanos}) is taken once the GL
         * has finished drawing it (glFinish), not when it was handed over. Never for the app's frames.
         */
        public boolean finishedMarks = false;
        /** A PNG of the last frame, written when the run ends; null for none. */
        public String screenshotAtExit = null;
    }

    /**
     * Sees every frame the loop runs; called on the GL thread. Frames are numbered 1, 2, 3, ...
     * without gaps, and each is seen once: by {@link #onFrameDrawn} or, when it would have drawn the
     * picture already on screen, by {@link #onFrameUnchanged}. A host that counts frames (waits
     * for "N more frames") counts both.
     */
    public interface FrameObserver {
        /**
         * Right after frame {@code frame} (1 for the first) has been drawn, before anything else
         * runs on the GL thread: the scene it sees is the one that frame showed.
         */
        void onFrameDrawn(long frame);

        /**
         * Frame {@code frame} was stepped (actions, timers) but showed exactly what the last frame
         * drawn shows, so nothing was drawn and that picture stays on screen: the scene it sees is
         * the one on screen. The first frame, a frame with a screenshot to take and the first after
         * the background are always drawn.
         */
        default void onFrameUnchanged(long frame) {}

        /** A frame was due while the app is in the background; none was drawn. */
        default void onFrameSkipped() {}

        /**
         * After work has run on the GL thread between two frames, the one other place where the
         * scene changes: a task handed over with {@link #runOnGLThread} (a touch, a key, a host's
         * answer), {@link Listener#onFirstFrame}, or the native core's queued work (replies).
         */
        default void onTaskRun() {}
    }

    /** Called on the GL thread. */
    public interface Listener extends FrameObserver {
        /** Once the native core has started, before the first frame: the first frame's screenshot can be asked for here. */
        default void onStarted() {}
        /** After the first frame's {@link #onFrameDrawn}: where a host starts the app. */
        default void onFirstFrame() {}
        @Override
        default void onFrameDrawn(long frame) {}
        default void onStop() {}
    }

    private static volatile Class<?> hostClass;
    private static final LinkedBlockingQueue<Runnable> queue = new LinkedBlockingQueue<>();
    private static volatile Thread glThread;
    private static volatile boolean finishing;
    private static volatile long firstFrameNanos;
    private static volatile long frames;
    private static volatile long framesDrawn;
    private static volatile FrameObserver observer;

    private EngineGlue() {}

    /**
     * Loads the native core. Its JNI_OnLoad registers the glue's native methods here and the
     * app's native methods on {@code host}, whose static methods then receive the app's calls.
     */
    public static void loadLibrary(String path, Class<?> host) {
        hostClass = host;
        System.load(path);
    }

    /** Starts the engine on the calling thread and runs frames until the run ends. */
    public static void run(Options options, Listener listener) {
        if (glThread != null)
            throw new IllegalStateException("the engine is already running");
        glThread = Thread.currentThread();
        finishing = false;
        frames = 0;
        framesDrawn = 0;
        firstFrameNanos = 0;
        try {
            if (!nativeStart(options.headless, options.width, options.height, options.uncapped))
                throw new IllegalStateException("the engine could not start (no view or launch failed)");
            loop(options, listener);
        } finally {
            try {
                if (listener != null)
                    listener.onStop();
            } finally {
                nativeStop(options.screenshotAtExit);
                queue.clear();
                glThread = null;
            }
        }
    }

    private static void loop(Options options, Listener listener) {
        final long start = System.nanoTime();
        final long deadline = options.maxSeconds > 0 ? start + (long) (options.maxSeconds * 1e9) : Long.MAX_VALUE;
        long nextFrame = start;
        if (listener != null)
            listener.onStarted();
        while (!finishing) {
            final long now = System.nanoTime();
            if (now >= deadline)
                break;
            final long wait = Math.min(nextFrame, deadline) - now;
            if (wait > 0) {
                // Between frames, as a phone's main looper: host tasks and the native core's
                // posted work (replies) run as they arrive, asleep otherwise.
                Runnable r = queue.poll();
                if (r != null)
                    runTask(r, listener);
                else if (nativeRunPosted() > 0)
                    afterTask(listener);
                else
                    nativeWaitForWork(wait);
                if (Thread.currentThread().isInterrupted())
                    finishing = true;
                continue;
            }
            drainQueue(listener);
            if (finishing)
                break;
            final int result = nativeFrame();
            if (result == FRAME_ENDED)
                break;
            final FrameObserver watching = observer;
            if (result == FRAME_STOPPED) {  // in the background: nothing drawn, wait for the host
                if (listener != null)
                    listener.onFrameSkipped();
                if (watching != null)
                    watching.onFrameSkipped();
                nextFrame = System.nanoTime() + 10_000_000L;
                continue;
            }
            final long interval = nativeFrameInterval();
            final long frame = ++frames;
            if (result == FRAME_DRAWN) {
                framesDrawn++;
                if (frame == 1) {
                    if (options.finishedMarks)
                        nativeFinishGL();
                    firstFrameNanos = System.nanoTime();
                }
                if (listener != null)
                    listener.onFrameDrawn(frame);
                if (watching != null)
                    watching.onFrameDrawn(frame);
            } else {
                if (listener != null)
                    listener.onFrameUnchanged(frame);
                if (watching != null)
                    watching.onFrameUnchanged(frame);
            }
            if (frame == 1 && listener != null) {
                listener.onFirstFrame();
                afterTask(listener);
            }
            if (options.maxFrames > 0 && frame >= options.maxFrames)
                break;
            // A frame that began more than half an interval late (after a slow one) starts the
            // grid anew, so the next keeps a whole interval instead of catching up.
            nextFrame = (now - nextFrame > interval / 2 ? now : nextFrame) + interval;
        }
    }

    private static void drainQueue(Listener listener) {
        for (int n = queue.size(); n > 0; n--) {
            Runnable r = queue.poll();
            if (r == null)
                break;
            runTask(r, listener);
        }
    }

    private static void runTask(Runnable r, Listener listener) {
        final long start = System.nanoTime();
        r.run();
        nativeTaskRan(System.nanoTime() - start);  // the next frame waited for it: its vitals count it
        afterTask(listener);
    }

    private static void afterTask(Listener listener) {
        if (listener != null)
            listener.onTaskRun();
        final FrameObserver watching = observer;
        if (watching != null)
            watching.onTaskRun();
    }

    /** Ends {@link #run} after the current frame. Any thread. */
    public static void finish() {
        finishing = true;
        runOnGLThread(() -> {});
    }

    public static boolean isRunning() { return glThread != null; }

    public static boolean isGLThread() { return Thread.currentThread() == glThread; }

    /** System.nanoTime() when the first frame had been drawn, 0 before. */
    public static long firstFrameNanos() { return firstFrameNanos; }

    /** Frames run so far, drawn or unchanged: the number of the last one seen by the observers. */
    public static long frames() { return frames; }

    /** Frames actually drawn so far (the others showed what was on screen already). */
    public static long framesDrawn() { return framesDrawn; }

    /** The app's own state as a JSON object (its current screen, ...); "{}" when it offers none. GL thread only. */
    public static String appState() {
        return nativeAppState();
    }

    /**
     * The node reached from the running scene by child indexes (in the scene dump's order):
     * {x, y, width, height} of its world bounding box in design units and {windowX, windowY},
     * its centre in window pixels; null when the path leads nowhere. GL thread only.
     */
    public static float[] nodeBox(int... childIndexes) {
        return nativeNodeBox(childIndexes);
    }

    /** A point in design units (origin bottom-left) as window pixels (origin top-left). GL thread only. */
    public static float[] designToWindow(float x, float y) {
        return nativeDesignToWindow(x, y);
    }

    /**
     * A second observer of every frame beside the run's listener, for a host that wraps another
     * host's {@code main} (a test probe); it runs after the listener's callbacks. null removes it.
     * Any thread; it takes effect from the next frame.
     */
    public static void setFrameObserver(FrameObserver frameObserver) {
        observer = frameObserver;
    }

    /**
     * HTTP requests the native core has sent whose replies have not reached the GL thread yet.
     * GL thread only. 0 after a frame means every reply has been handled, so a host can wait for
     * "the app is waiting for nothing" instead of for a time.
     */
    public static int requestsInFlight() {
        return nativeRequestsInFlight();
    }

    /**
     * What the native core still has under way, {requests, jobs, tasks}: HTTP requests whose
     * replies have not been handled, worker jobs queued or running (a downloaded picture's decode
     * and save), functions handed to the GL thread and not yet run (showing that picture). GL
     * thread only. All 0 after a frame: every download has been handled, decoded, shown and
     * drawn, and the app is waiting for nothing.
     */
    public static int[] workInFlight() {
        return nativeWorkInFlight();
    }

    /**
     * The frame vitals so far, as JSON: {"slowMs", "frozenMs", "overall": {...}, "screens": [{"screen",
     * "frames", "drawn", "slow", "frozen", "p50Ms", "p95Ms", "maxMs", "maxFrame"}, ...]}, a frame's time
     * being its step, drawing and swap plus the GL thread's work since the frame before (host
     * tasks, replies); "null" before the engine runs. GL thread only.
     */
    public static String frameVitals() {
        return nativeFrameVitals();
    }

    /**
     * Waits until the GL has finished drawing everything handed to it so far (glFinish), so that
     * a benchmark's mark after it is when the picture is done. Never in the app's frames. GL thread only.
     */
    public static void finishGL() {
        nativeFinishGL();
    }

    /** Queued; runs on the GL thread as soon as it is free, before the next frame. Any thread. */
    public static void runOnGLThread(Runnable r) {
        queue.offer(r);
        if (glThread != null)
            nativeWake();  // the GL thread may be asleep between frames
    }

    /** A touch in window pixels: action 0 began, 1 moved, 2 ended, 3 canceled. */
    public static void touch(int action, float x, float y) {
        runOnGLThread(() -> nativeTouch(action, x, y));
    }

    /** A key; the back key is 6. */
    public static void key(int keyCode, boolean pressed) {
        runOnGLThread(() -> nativeKey(keyCode, pressed));
    }

    /** The app goes to the background: the frame loop stops. */
    public static void pause() {
        runOnGLThread(EngineGlue::nativePause);
    }

    /** The app comes back to the foreground. */
    public static void resume() {
        runOnGLThread(EngineGlue::nativeResume);
    }

    /** The next frame is written to this PNG file (it is drawn even if unchanged). */
    public static void screenshot(String pngPath) {
        runOnGLThread(() -> nativeScreenshot(pngPath));
    }

    /** The running scene as JSON ("null" without one). Waits up to 5 s for the GL thread. */
    public static String sceneDump() {
        return onGLThread(EngineGlue::nativeSceneDump);
    }

    /** Runs the task on the GL thread (at once when already there or when no loop runs) and returns its result. */
    public static <T> T onGLThread(Callable<T> task) {
        if (glThread == null || isGLThread()) {
            try {
                return task.call();
            } catch (RuntimeException e) {
                throw e;
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
        }
        FutureTask<T> future = new FutureTask<>(task);
        runOnGLThread(future);
        try {
            return future.get(5, TimeUnit.SECONDS);
        } catch (Exception e) {
            throw new IllegalStateException("the GL thread did not answer", e);
        }
    }

    /**
     * Before {@link #run}: the run is recorded as a session ("record") or a session is replayed
     * ("replay"; the run then steps its frames back to back at the recorded view size). Returns
     * null, or what is wrong with the file (its line for a replay).
     */
    public static String openSession(String mode, String path) {
        return nativeSessionOpen(mode, path);
    }

    /** A replay's view size {width, height}, as recorded. */
    public static int[] sessionViewSize() {
        return nativeSessionView();
    }

    /** After {@link #run}: 0 recorded or replayed identically, 3 a replay that differed. */
    public static int sessionStatus() {
        return nativeSessionStatus();
    }

    private static native String nativeSessionOpen(String mode, String path);
    private static native int[] nativeSessionView();
    private static native int nativeSessionStatus();
    private static native boolean nativeStart(boolean headless, int width, int height, boolean uncapped);
    private static final int FRAME_ENDED = -1, FRAME_STOPPED = 0, FRAME_DRAWN = 1;
    /** Runs one frame: FRAME_DRAWN, 2 when it was unchanged (not drawn), FRAME_STOPPED in the background, FRAME_ENDED once the engine has ended. */
    private static native int nativeFrame();
    /** Nanoseconds from one frame's start to the next (1 when uncapped). */
    private static native long nativeFrameInterval();
    private static native void nativeStop(String screenshotPath);
    private static native void nativeTouch(int action, float x, float y);
    private static native void nativeKey(int keyCode, boolean pressed);
    private static native void nativePause();
    private static native void nativeResume();
    private static native void nativeScreenshot(String pngPath);
    private static native String nativeSceneDump();
    private static native String nativeAppState();
    private static native float[] nativeNodeBox(int[] childIndexes);
    private static native float[] nativeDesignToWindow(float x, float y);
    private static native int nativeRequestsInFlight();
    private static native int[] nativeWorkInFlight();
    private static native int nativeRunPosted();
    private static native void nativeWaitForWork(long nanos);
    private static native void nativeWake();
    private static native void nativeFinishGL();
    private static native String nativeFrameVitals();
    private static native void nativeTaskRan(long nanos);
}
