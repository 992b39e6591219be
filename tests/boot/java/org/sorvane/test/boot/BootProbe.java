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
import org.sorvane.app.AppActivity;
import org.sorvane.app.Json;
import org.sorvane.engine.EngineGlue;

/**
 * Runs the desktop host and records the running scene on the GL thread after every drawn frame
 * and after every task the host hands over between frames, so no state goes unseen. Each change of the screen's state goes to the file named by
 * SORVANE_BOOT_PROBE as one JSON line: {"layers": tags of the scene's children, "percentage"
 * and "spinner" of the loading layer (tag 1000) when it is there, "frame": the frames drawn
 * before it was seen}; the last line is
 * {"end": true, "frames", "reason", "idleFrame"}.
 *
 * The run ends itself on an event, counted in frames, never on a time:
 * SORVANE_BOOT_PROBE_FINISH_TAG ends it a few frames after a layer with that tag shows;
 * SORVANE_BOOT_PROBE_FINISH_IDLE=N ends it N frames after the first frame at which the app
 * waits for no reply (every request sent has had its reply handled). "reason" says which
 * ended it ("layer", "idle"); it is missing when the run ended otherwise (the app, the bound).
 *
 * SORVANE_BOOT_PROBE_CREDITS, a JSON array of {"coin", "message"}, stands for an offer wall on
 * which the member earned coins: once the main menu (tag 1001) shows and the app waits for no
 * reply, the probe reports them all with NativeJniOfferCoinUpdate in one go, as a provider
 * reports several at once, and writes {"credits": n, "frame"}. The idle that ends the run is
 * then the first one after that report.
 */
public final class BootProbe implements EngineGlue.FrameObserver {
    private static final int FRAMES_AFTER_FINISH_TAG = 10;

    private final Writer out;
    private final Integer finishTag;
    private final int framesAfterIdle;
    private String lastState = null;
    private long finishAt = -1;
    private String reason = null;
    private long idleFrame = -1;
    private final List<Object> credits;
    private long creditsFrame = -1;

    private BootProbe(Writer out, Integer finishTag, int framesAfterIdle, List<Object> credits) {
        this.out = out;
        this.finishTag = finishTag;
        this.framesAfterIdle = framesAfterIdle;
        this.credits = credits;
    }

    public static void main(String[] args) throws Exception {
        String path = System.getenv("SORVANE_BOOT_PROBE");
        String tag = System.getenv("SORVANE_BOOT_PROBE_FINISH_TAG");
        String idle = System.getenv("SORVANE_BOOT_PROBE_FINISH_IDLE");
        String credits = System.getenv("SORVANE_BOOT_PROBE_CREDITS");
        Writer out = path == null || path.isEmpty() ? null
                : new OutputStreamWriter(new FileOutputStream(path, false), StandardCharsets.UTF_8);
        BootProbe probe = new BootProbe(out, tag == null ? null : Integer.valueOf(tag),
                                        idle == null ? -1 : Integer.parseInt(idle),
                                        credits == null ? null : Json.list(Json.parse(credits)));
        // Queued before the engine runs, so it runs on the GL thread ahead of the first frame: the
        // loading screen as it stands before the host starts the boot sequence.
        EngineGlue.runOnGLThread(() -> probe.record(EngineGlue.sceneDump(), 0, true));
        EngineGlue.setFrameObserver(probe);
        try {
            AppActivity.main(args);
        } finally {
            EngineGlue.setFrameObserver(null);
            if (out != null) {
                Map<String, Object> end = new LinkedHashMap<>();
                end.put("end", true);
                end.put("frames", EngineGlue.frames());
                if (probe.reason != null)
                    end.put("reason", probe.reason);
                end.put("idleFrame", probe.idleFrame);
                probe.write(end);
                out.close();
            }
        }
    }

    // A host's answer can change the screen between frames (the retry empties the bar and may get
    // its first reply in the next frame): that state is recorded too, under the last frame drawn.
    @Override
    public void onTaskRun() {
        long frame = EngineGlue.frames();
        if (frame >= 1)
            record(EngineGlue.sceneDump(), frame, false);
    }

    // An unchanged frame shows the last picture drawn, and counts as a frame of the screen it shows.
    @Override
    public void onFrameUnchanged(long frame) {
        onFrameDrawn(frame);
    }

    @Override
    public void onFrameDrawn(long frame) {
        Map<String, Object> state = record(EngineGlue.sceneDump(), frame, frame == 1);
        @SuppressWarnings("unchecked")
        List<Object> layers = (List<Object>) state.get("layers");
        boolean waiting = frame >= 2 && EngineGlue.requestsInFlight() == 0;
        if (credits != null && creditsFrame < 0) {
            if (!waiting || !layers.contains(1001))
                return;
            reportCredits(frame);
            return;
        }
        // The host starts the boot right after the first frame, sending the first request at once;
        // from the second frame on, nothing in flight means the last reply has been handled.
        if (framesAfterIdle >= 0 && idleFrame < 0 && waiting && frame > creditsFrame) {
            idleFrame = frame;
            scheduleFinish(frame + framesAfterIdle, "idle");
        }
        if (finishTag != null && layers.contains(finishTag))
            scheduleFinish(frame + FRAMES_AFTER_FINISH_TAG, "layer");
        if (finishAt >= 0 && frame >= finishAt)
            EngineGlue.finish();
    }

    private void reportCredits(long frame) {
        creditsFrame = frame;
        Map<String, Object> line = new LinkedHashMap<>();
        line.put("credits", credits.size());
        line.put("frame", frame);
        write(line);
        for (Object item : credits) {
            Map<String, Object> credit = Json.object(item);
            AppActivity.NativeJniOfferCoinUpdate((int) Json.number(credit, "coin", 0),
                                                 Json.string(credit, "message", ""));
        }
    }

    private void scheduleFinish(long frame, String why) {
        if (finishAt >= 0)
            return;
        finishAt = frame;
        reason = why;
    }

    // Writes the screen's state when it differs from the last one written; returns it. The screens
    // before the start (before the first frame, and the first frame, after which the host starts
    // the boot) stand apart: they are always written, and so is the first state after them.
    private Map<String, Object> record(String dump, long frame, boolean apart) {
        Map<String, Object> state = summarise(dump);
        String text = Json.write(state);
        if (apart || !text.equals(lastState)) {
            lastState = apart ? null : text;
            Map<String, Object> line = new LinkedHashMap<>(state);
            line.put("frame", frame);
            write(line);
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

    private void write(Map<String, Object> line) {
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
