package org.sorvane.bench.boot;

import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.concurrent.locks.LockSupport;
import org.sorvane.app.AppActivity;
import org.sorvane.engine.EngineGlue;

/**
 * Runs the desktop host and marks the end of every frame, until a few frames after the main
 * menu's first one. The marks are taken in the glue's frame hook ({@link EngineGlue.FrameObserver}),
 * on the GL thread right after each frame has been drawn, so every mark is exact, uncapped or at
 * 60 fps. A watcher only decides when the run may end: it reads the call log until it shows the
 * main menu's construction.
 *
 * The marks go to the file named by SORVANE_BOOT_CLOCK when the run ends: first
 * {"firstFrameNanos": System.nanoTime() of the first frame}, then one
 * {"frames": N, "nanos": time since the first frame, "exact": true} per frame.
 */
public final class BootClock implements EngineGlue.FrameObserver {
    private static final long POLL_NANOS = 100_000;
    private static final int FRAMES_AFTER_MENU = 3;
    private static final String MENU_MARK = "\"JniAdmobInterstitialLoad\"";

    private static volatile long finishAt = Long.MAX_VALUE;

    // Touched on the GL thread only, and read once the run has ended.
    private static long[] frames = new long[256];
    private static long[] nanos = new long[256];
    private static int count;

    private BootClock() {}

    public static void main(String[] args) throws Exception {
        final String out = System.getenv("SORVANE_BOOT_CLOCK");
        Thread watcher = new Thread(() -> watch(System.getProperty("sorvane.callLog")), "boot-clock");
        watcher.setDaemon(true);
        watcher.start();
        EngineGlue.setFrameObserver(new BootClock());
        try {
            AppActivity.main(args);
        } finally {
            EngineGlue.setFrameObserver(null);
            watcher.interrupt();
            watcher.join(5000);
            if (out != null && !out.isEmpty())
                write(out);
        }
    }

    @Override
    public void onFrameDrawn(long frame) {
        EngineGlue.finishGL(); // the mark is when the picture is done, not when it was handed over
        note(frame, System.nanoTime());
        if (frame >= finishAt)
            EngineGlue.finish();
    }

    // Nothing drawn, so no mark; the run still ends on time.
    @Override
    public void onFrameUnchanged(long frame) {
        if (frame >= finishAt)
            EngineGlue.finish();
    }

    private static void watch(String callLog) {
        final CallLogTail tail = new CallLogTail(callLog);
        while (!Thread.currentThread().isInterrupted()) {
            // The host has opened (and emptied) its log by the first frame; not before.
            if (EngineGlue.framesDrawn() > 0 && tail.findMenu()) {
                finishAt = tail.menuFrame() + FRAMES_AFTER_MENU;
                return;
            }
            LockSupport.parkNanos(POLL_NANOS);
        }
    }

    private static void note(long frame, long now) {
        if (count == frames.length) {
            frames = Arrays.copyOf(frames, count * 2);
            nanos = Arrays.copyOf(nanos, count * 2);
        }
        frames[count] = frame;
        nanos[count] = now;
        count++;
    }

    private static void write(String path) throws IOException {
        final long first = EngineGlue.firstFrameNanos();
        try (Writer w = new OutputStreamWriter(new FileOutputStream(path, false), StandardCharsets.UTF_8)) {
            w.write("{\"firstFrameNanos\": " + first + "}\n");
            for (int i = 0; i < count; i++)
                w.write("{\"frames\": " + frames[i] + ", \"nanos\": " + (nanos[i] - first) + ", \"exact\": true}\n");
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
