package org.sorvane.test.boot;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.TimeUnit;
import org.sorvane.app.AppActivity;
import org.sorvane.app.Json;
import org.sorvane.engine.EngineGlue;

/**
 * Runs the desktop host and watches the running scene once per drawn frame. Each change of the
 * screen's state goes to the file named by SORVANE_BOOT_PROBE as one JSON line:
 * {"frame", "layers": tags of the scene's children, "percentage" and "spinner" of the loading
 * layer (tag 1000) when it is there}; the last line is {"end": true, "frames"}.
 * SORVANE_BOOT_PROBE_FINISH_TAG ends the run a few frames after a layer with that tag shows.
 */
public final class BootProbe {
    private static final int FRAMES_AFTER_FINISH_TAG = 10;

    private BootProbe() {}

    public static void main(String[] args) throws Exception {
        String path = System.getenv("SORVANE_BOOT_PROBE");
        String finishTag = System.getenv("SORVANE_BOOT_PROBE_FINISH_TAG");
        Writer out = path == null || path.isEmpty() ? null
                : new OutputStreamWriter(new FileOutputStream(path, false), StandardCharsets.UTF_8);
        // Queued before the engine runs, so it runs on the GL thread ahead of the first frame: the
        // loading screen as it stands before the host starts the boot sequence is always seen.
        EngineGlue.runOnGLThread(() -> record(out, EngineGlue.sceneDump(), 0));
        Thread sampler = new Thread(() -> sample(out, finishTag == null ? null : Integer.valueOf(finishTag)),
                "boot-probe");
        sampler.setDaemon(true);
        sampler.start();
        try {
            AppActivity.main(args);
        } finally {
            sampler.interrupt();
            sampler.join(5000);
            if (out != null) {
                Map<String, Object> end = new LinkedHashMap<>();
                end.put("end", true);
                end.put("frames", EngineGlue.framesDrawn());
                write(out, end);
                out.close();
            }
        }
    }

    // The dump is taken on the GL thread between two frames; it is read here.
    private static void sample(Writer out, Integer finishTag) {
        ArrayBlockingQueue<String> dumps = new ArrayBlockingQueue<>(1);
        long lastFrame = 0;
        long finishAt = -1;
        try {
            while (!Thread.currentThread().isInterrupted()) {
                long frame = EngineGlue.framesDrawn();
                if (frame == lastFrame || !EngineGlue.isRunning()) {
                    Thread.sleep(1);
                    continue;
                }
                lastFrame = frame;
                EngineGlue.runOnGLThread(() -> {
                    if (EngineGlue.isGLThread())
                        dumps.offer(EngineGlue.sceneDump());
                });
                String dump = dumps.poll(5, TimeUnit.SECONDS);
                if (dump == null)
                    continue;
                Map<String, Object> state = record(out, dump, frame);
                @SuppressWarnings("unchecked")
                List<Object> layers = (List<Object>) state.get("layers");
                if (finishTag != null && finishAt < 0 && layers.contains(finishTag))
                    finishAt = frame + FRAMES_AFTER_FINISH_TAG;
                if (finishAt >= 0 && frame >= finishAt)
                    EngineGlue.finish();
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private static String lastState = null;

    // Writes the screen's state when it differs from the last one written; returns it.
    private static synchronized Map<String, Object> record(Writer out, String dump, long frame) {
        Map<String, Object> state = summarise(dump);
        String text = Json.write(state);
        if (!text.equals(lastState)) {
            // The screen before the start stands apart: the first state after it is always written.
            lastState = frame == 0 ? null : text;
            Map<String, Object> line = new LinkedHashMap<>(state);
            line.put("frame", frame);
            write(out, line);
        }
        return state;
    }

    private static Map<String, Object> summarise(String dump) {
        Map<String, Object> state = new LinkedHashMap<>();
        List<Object> layers = new ArrayList<>();
        state.put("layers", layers);
        Map<String, Object> scene = Json.object(Json.parse(dump));
        if (scene == null)
            return state;
        for (Object child : children(scene)) {
            Map<String, Object> layer = Json.object(child);
            int tag = (int) Json.number(layer, "tag", -1);
            layers.add(tag);
            if (tag != 1000)
                continue;
            for (Object item : children(layer)) {
                Map<String, Object> node = Json.object(item);
                String type = Json.string(node, "type", "");
                if (type.equals("ProgressTimer"))
                    state.put("percentage", Json.number(node, "percentage", -1));
                else if (type.equals("Sprite") && Json.string(node, "texture", "").endsWith("progress_img.png"))
                    state.put("spinner", Json.bool(node, "visible", false));
            }
        }
        return state;
    }

    private static List<Object> children(Map<String, Object> node) {
        List<Object> list = Json.list(node == null ? null : node.get("children"));
        return list == null ? List.of() : list;
    }

    private static void write(Writer out, Map<String, Object> line) {
        if (out == null)
            return;
        try {
            out.write(Json.write(line));
            out.write('\n');
            out.flush();
        } catch (IOException e) {
            System.err.println("boot probe: " + e.getMessage());
        }
    }
}
