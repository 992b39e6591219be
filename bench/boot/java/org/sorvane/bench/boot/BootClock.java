package org.sorvane.bench.boot;

import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.locks.LockSupport;
import org.sorvane.app.AppActivity;
import org.sorvane.engine.EngineGlue;

/**
 * Runs the desktop host and marks the ends of its frames, until a few frames after the main
 * menu's first one. A mark is a task queued on the GL thread: it runs between two frames and
 * notes the frame count and the time there. Uncapped, each mark queues the next, one per frame,
 * and as frames follow each other at once, every mark is exact. At 60 fps a watcher queues one
 * whenever the frame count moves, and one as soon as the call log shows the main menu's
 * construction: a mark queued while frame N is being drawn runs right after N ends, so that
 * the end of the main menu's first frame is marked exactly; one queued later is a little late.
 *
 * The marks go to the file named by SORVANE_BOOT_CLOCK when the run ends: first
 * {"firstFrameNanos": System.nanoTime() of the first frame}, then one
 * {"frames": N, "nanos": time since the first frame, "exact": true|false} per frame marked.
 */
public final class BootClock {
    private static final long POLL_NANOS = 100_000;
    private static final int FRAMES_AFTER_MENU = 3;
    private static final String MENU_MARK = "\"JniAdmobInterstitialLoad\"";

    private static final boolean uncapped = Boolean.getBoolean("sorvane.uncapped");
    private static final AtomicBoolean markQueued = new AtomicBoolean();
    private static volatile long finishAt = Long.MAX_VALUE;

    // Touched on the GL thread only, and read once the run has ended.
    private static long[] frames = new long[256];
    private static long[] nanos = new long[256];
    private static boolean[] exact = new boolean[256];
    private static int count;

    private BootClock() {}

    public static void main(String[] args) throws Exception {
        final String out = System.getenv("SORVANE_BOOT_CLOCK");
        Thread watcher = new Thread(() -> watch(System.getProperty("sorvane.callLog")), "boot-clock");
        watcher.setDaemon(true);
        watcher.start();
        try {
            AppActivity.main(args);
        } finally {
            watcher.interrupt();
            watcher.join(5000);
            if (out != null && !out.isEmpty())
                write(out);
        }
    }

    private static void queueMark() {
        if (!markQueued.compareAndSet(false, true))
            return;
        final long queuedAt = EngineGlue.framesDrawn();
        EngineGlue.runOnGLThread(() -> mark(queuedAt));
    }

    private static void mark(long queuedAt) {
        final long now = System.nanoTime();
        final long frame = EngineGlue.framesDrawn();
        markQueued.set(false);
        if (frame > 0 && (count == 0 || frames[count - 1] != frame))
            note(frame, now, uncapped || frame == queuedAt + 1);
        if (frame >= finishAt)
            EngineGlue.finish();
        else if (uncapped && frame > 0)
            queueMark(); // runs before the next frame, since nothing is waited for uncapped
    }

    private static void watch(String callLog) {
        final CallLogTail tail = new CallLogTail(callLog);
        long seen = 0;
        boolean menuSeen = false;
        while (!Thread.currentThread().isInterrupted()) {
            final long frame = EngineGlue.framesDrawn();
            // The host has opened (and emptied) its log by the first frame; not before.
            if (!menuSeen && frame > 0 && tail.findMenu()) {
                menuSeen = true;
                finishAt = tail.menuFrame() + FRAMES_AFTER_MENU;
                queueMark();
            }
            if (frame != seen) {
                seen = frame;
                queueMark();
            }
            LockSupport.parkNanos(POLL_NANOS);
        }
    }

    private static void note(long frame, long now, boolean onTime) {
        if (count == frames.length) {
            frames = Arrays.copyOf(frames, count * 2);
            nanos = Arrays.copyOf(nanos, count * 2);
            exact = Arrays.copyOf(exact, count * 2);
        }
        frames[count] = frame;
        nanos[count] = now;
        exact[count] = onTime;
        count++;
    }

    private static void write(String path) throws IOException {
        final long first = EngineGlue.firstFrameNanos();
        try (Writer w = new OutputStreamWriter(new FileOutputStream(path, false), StandardCharsets.UTF_8)) {
            w.write("{\"firstFrameNanos\": " + first + "}\n");
            for (int i = 0; i < count; i++)
                w.write("{\"frames\": " + frames[i] + ", \"nanos\": " + (nanos[i] - first) + ", \"exact\": "
                        + exact[i] + "}\n");
        }
    }

    /** The call log as written so far, read on from where the last look stopped. */
    private static final class CallLogTail {
        private final String path;
        private FileInputStream in;
        private byte[] text = new byte[0];
        private int lineStart;
        private long menuFrame = -1;

        CallLogTail(String path) {
            this.path = path;
        }

        /** The frame being drawn when the main menu was built: "frames" of that line plus one. */
        long menuFrame() {
            return menuFrame;
        }

        boolean findMenu() {
            readMore();
            for (int end = indexOf((byte) '\n', lineStart); end >= 0; end = indexOf((byte) '\n', lineStart)) {
                final String line = new String(text, lineStart, end - lineStart, StandardCharsets.UTF_8);
                lineStart = end + 1;
                if (line.contains(MENU_MARK)) {
                    menuFrame = framesOf(line) + 1;
                    return true;
                }
            }
            return false;
        }

        private static long framesOf(String line) {
            final String key = "\"frames\":";
            final int at = line.indexOf(key);
            if (at < 0)
                return 0;
            int i = at + key.length();
            while (i < line.length() && line.charAt(i) == ' ')
                i++;
            long value = 0;
            for (; i < line.length() && Character.isDigit(line.charAt(i)); i++)
                value = value * 10 + (line.charAt(i) - '0');
            return value;
        }

        private int indexOf(byte b, int from) {
            for (int i = from; i < text.length; i++)
                if (text[i] == b)
                    return i;
            return -1;
        }

        private void readMore() {
            if (path == null)
                return;
            try {
                if (in == null)
                    in = new FileInputStream(path);
                final byte[] more = in.readAllBytes();
                if (more.length == 0)
                    return;
                final byte[] joined = Arrays.copyOf(text, text.length + more.length);
                System.arraycopy(more, 0, joined, text.length, more.length);
                text = joined;
            } catch (IOException e) {
                in = null; // not there yet: the host opens it as it starts
            }
        }
    }
}
