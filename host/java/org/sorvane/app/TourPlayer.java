package org.sorvane.app;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.sorvane.engine.EngineGlue;

/**
 * Plays a {@link Tour} on the running app, on the GL thread: one look at the current step after
 * every frame drawn (or skipped while the app is in the background), so a wait ends in the frame
 * that shows what it waited for. Touches, the back key and alert answers go in as a user's
 * would: touches in window pixels through the glue, the back key and the answers through the
 * host. Every finished step is a line of tour.jsonl in the output folder; each shot a PNG of
 * the frame and, beside it, the scene dump of that frame. When the tour ends, vitals.json holds
 * the frame vitals of the run per screen ({@link EngineGlue#frameVitals}).
 */
final class TourPlayer implements CallLog.Observer {
    private static final int DRAG_FRAMES = 12;

    private final Tour tour;
    private final Path outDir;
    private final Writer report;
    private final long start = System.nanoTime();

    private static final class Call {
        final String direction;
        final String method;
        final Object[] args;

        Call(String direction, String method, Object[] args) {
            this.direction = direction;
            this.method = method;
            this.args = args;
        }
    }

    private static final class Alert {
        final String title;
        final int tag;

        Alert(String title, int tag) {
            this.title = title;
            this.tag = tag;
        }
    }

    private final List<Call> calls = new ArrayList<>();
    private final List<Alert> openAlerts = new ArrayList<>();
    private int callMark = 0;      // calls before this index happened before the last action

    private int current = 0;
    private int shots = 0;
    private int phase = 0;         // progress inside a step that spans frames
    private long stepStart = System.nanoTime();
    private long stepFrame = 0;    // frames run when the step started
    private long stepDrawn = 0;    // frames drawn then
    private boolean stepStarted;
    private float[] from, to;      // a touch's window positions
    private String failure;        // set once the tour failed
    private boolean finished;

    TourPlayer(Tour tour, Path outDir) throws IOException {
        this.tour = tour;
        this.outDir = outDir;
        Files.createDirectories(outDir);
        this.report = new OutputStreamWriter(new FileOutputStream(outDir.resolve("tour.jsonl").toFile(), false),
                StandardCharsets.UTF_8);
    }

    /** The failure message, or null when every step held (or the tour is still running). */
    synchronized String failure() {
        return failure;
    }

    synchronized boolean done() {
        return finished;
    }

    @Override
    public synchronized void onCall(String direction, String method, Object[] args) {
        calls.add(new Call(direction, method, args));
        if ("out".equals(direction) && "JniShowAlertDialog".equals(method) && args.length == 5)
            openAlerts.add(new Alert(String.valueOf(args[0]), ((Number) args[4]).intValue()));
    }

    /** After each frame (drawn, unchanged or skipped in the background), and once more when the run ends. */
    synchronized void tick(boolean runEnding) {
        if (finished)
            return;
        try {
            // Steps that end at once run back to back; one that needs a later frame stops the loop.
            while (current < tour.steps.size()) {
                Tour.Step step = tour.steps.get(current);
                if (!stepStarted) {
                    stepStarted = true;
                    stepStart = System.nanoTime();
                    stepFrame = EngineGlue.frames();
                    stepDrawn = EngineGlue.framesDrawn();
                    if (step.isAction())
                        callMark = calls.size();
                }
                String problem = play(step);
                if (problem == null)
                    return;  // not yet: look again after the next frame
                if (!problem.isEmpty()) {
                    fail(step, problem);
                    return;
                }
                finishStep(step, null);
            }
            complete();
        } catch (RuntimeException e) {
            fail(tour.steps.get(Math.min(current, tour.steps.size() - 1)), "the host failed: " + e);
        } finally {
            if (!finished && runEnding && current < tour.steps.size())
                fail(tour.steps.get(current), "the app ended before this step was done");
        }
    }

    // null: the step goes on; "": it is done; otherwise why it failed.
    private String play(Tour.Step s) {
        final double waited = (System.nanoTime() - stepStart) / 1e9;
        switch (s.kind) {
        case WAIT_NODE: case WAIT_GONE: case WAIT_SCREEN: case WAIT_CALL: case WAIT_IDLE: case WAIT_ENABLED: {
            String state = waitState(s);
            if (state == null)
                return "";
            return waited >= s.withinSeconds ? "not within " + s.withinSeconds + " s: " + state : null;
        }
        case WAIT_FRAMES:
            return EngineGlue.frames() - stepFrame >= s.code ? "" : null;
        case WAIT_SECONDS:
            return waited >= s.numbers[0] ? "" : null;
        case TAP_POINT: case TAP_NODE: case DRAG_POINTS: case DRAG_NODE:
            return touch(s);
        case BACK:
            if (phase++ == 0) {
                AppActivity.backPressed();
                return null;
            }
            return "";
        case PAUSE:
            if (phase++ == 0) {
                EngineGlue.pause();
                return null;
            }
            return "";
        case RESUME:
            if (phase++ == 0) {
                EngineGlue.resume();
                return null;
            }
            return "";
        case ANSWER:
            return answer(s, waited);
        case SHOT:
            return shot(s, waited);
        case EXPECT_SCREEN: {
            int screen = screen();
            return screen == s.code ? "" : "the screen is " + screen + ", not " + s.code;
        }
        case EXPECT_BALANCE: {
            int coin = number(state(), "coin");
            return coin == s.code ? "" : "the balance is " + coin + ", not " + s.code;
        }
        case EXPECT_NODE: case EXPECT_GONE: {
            Found f = find(s.path);
            boolean shown = f.node != null && f.shown;
            if (shown == (s.kind == Tour.Kind.EXPECT_NODE))
                return "";
            return shown ? s.path.text + " is on screen" : f.why;
        }
        case EXPECT_TEXT: {
            Found f = find(s.path);
            if (f.node == null)
                return f.why;
            Object text = f.node.get("text");
            if (!(text instanceof String))
                return s.path.text + " is a " + f.node.get("type") + ", which shows no text";
            return s.word.equals(text) ? "" : s.path.text + " shows \"" + text + "\", not \"" + s.word + "\"";
        }
        default:
            return "this step cannot be played";
        }
    }

    // null when the awaited thing holds; otherwise what is seen instead.
    private String waitState(Tour.Step s) {
        switch (s.kind) {
        case WAIT_SCREEN: {
            int screen = screen();
            return screen == s.code ? null : "the screen is " + screen;
        }
        case WAIT_ENABLED: {
            Found f = find(s.path);
            if (f.node == null)
                return f.why;
            if (!(f.node.get("enabled") instanceof Boolean))
                return s.path.text + " is a " + f.node.get("type") + ", which is never enabled or disabled";
            return Boolean.TRUE.equals(f.node.get("enabled")) ? null : s.path.text + " is disabled";
        }
        case WAIT_IDLE:
            return busy(EngineGlue.workInFlight());
        case WAIT_CALL:
            for (int i = callMark; i < calls.size(); i++)
                if (calls.get(i).method.equals(s.word))
                    return null;
            return "no " + s.word + " since the last action";
        case WAIT_NODE: {
            Found f = find(s.path);
            return f.node != null && f.shown ? null : f.node != null ? s.path.text + " is hidden" : f.why;
        }
        default: { // WAIT_GONE
            Found f = find(s.path);
            return f.node == null || !f.shown ? null : s.path.text + " is still on screen";
        }
        }
    }

    // null when the app waits for nothing (looked at after a frame, so what the last task showed
    // has been drawn); otherwise what is still under way.
    static String busy(int[] work) {
        final String[] what = {" request%s in flight", " job%s on the worker threads (decoding, saving)",
                               " task%s queued for the GL thread (showing a result)"};
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < what.length && work != null && i < work.length; i++) {
            if (work[i] == 0)
                continue;
            out.append(out.length() == 0 ? "" : ", ").append(work[i])
                    .append(String.format(what[i], work[i] == 1 ? "" : "s"));
        }
        return out.length() == 0 ? null : out.toString();
    }

    private String touch(Tour.Step s) {
        if (phase == 0) {
            if (s.kind == Tour.Kind.TAP_NODE || s.kind == Tour.Kind.DRAG_NODE) {
                Found f = find(s.path);
                if (f.node == null)
                    return f.why;
                if (!f.shown)
                    return s.path.text + " is hidden";
                float[] box = EngineGlue.nodeBox(f.indexes);
                if (box == null)
                    return s.path.text + " has gone";
                from = new float[] {box[4], box[5]};
                // A drag from the node's centre by (dx, dy) design units.
                to = s.kind == Tour.Kind.DRAG_NODE
                        ? EngineGlue.designToWindow(box[0] + box[2] / 2 + s.numbers[0], box[1] + box[3] / 2 + s.numbers[1])
                        : from;
            } else {
                from = EngineGlue.designToWindow(s.numbers[0], s.numbers[1]);
                to = s.kind == Tour.Kind.DRAG_POINTS ? EngineGlue.designToWindow(s.numbers[2], s.numbers[3]) : from;
            }
            if (from == null || to == null)
                return "the app has no view";
            EngineGlue.touch(0, from[0], from[1]);
            phase = 1;
            return null;
        }
        final boolean drag = s.kind == Tour.Kind.DRAG_POINTS || s.kind == Tour.Kind.DRAG_NODE;
        final int moves = drag ? DRAG_FRAMES : 0;
        if (phase <= moves) {
            float t = (float) phase / moves;
            EngineGlue.touch(1, from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t);
            phase++;
            return null;
        }
        if (phase == moves + 1) {
            EngineGlue.touch(2, to[0], to[1]);
            phase++;
            return null;
        }
        return "";
    }

    private String answer(Tour.Step s, double waited) {
        if (phase == 1)
            return "";
        if (openAlerts.isEmpty())
            return waited >= s.withinSeconds ? "no alert was shown within " + s.withinSeconds + " s" : null;
        Alert alert = openAlerts.remove(0);
        if (s.title != null && !s.title.equals(alert.title))
            return "the open alert is \"" + alert.title + "\", not \"" + s.title + "\"";
        AppActivity.answerAlert(alert.tag, s.word.equals("done"));
        phase = 1;
        return null;
    }

    // Numbered in tour order, so that a folder listing shows them as they were taken.
    private String shotName(Tour.Step s) {
        return String.format("%02d-%s", shots + 1, s.word);
    }

    private String shot(Tour.Step s, double waited) {
        if (phase == 0) {
            EngineGlue.screenshot(outDir.resolve(shotName(s) + ".png").toString());
            phase = 1;
            return null;
        }
        // A frame with a screenshot to take is always drawn, unchanged or not.
        if (EngineGlue.framesDrawn() <= stepDrawn)
            return waited >= s.withinSeconds ? "no frame was drawn for the picture (is the app paused?)" : null;
        try {
            Files.writeString(outDir.resolve(shotName(s) + ".json"), EngineGlue.sceneDump(), StandardCharsets.UTF_8);
        } catch (IOException e) {
            return "cannot write the scene dump: " + e.getMessage();
        }
        return "";
    }

    private static final class Found {
        Map<String, Object> node;
        int[] indexes;
        boolean shown = true;  // the node and every node above it visible and not fully transparent
        String why;
    }

    private Found find(Tour.NodePath path) {
        Found f = new Found();
        Map<String, Object> node = Json.object(Json.parse(EngineGlue.sceneDump()));
        if (node == null) {
            f.why = "no scene is running";
            return f;
        }
        int[] indexes = new int[path.segments.size()];
        StringBuilder walked = new StringBuilder();
        for (int level = 0; level < indexes.length; level++) {
            Tour.NodePath.Segment seg = path.segments.get(level);
            List<Object> children = Json.list(node.get("children"));
            int found = -1, seen = 0;
            for (int i = 0; children != null && i < children.size() && found < 0; i++) {
                Map<String, Object> child = Json.object(children.get(i));
                if (child == null)
                    continue;
                boolean fits = seg.tag != null ? seg.tag.equals(intOf(child.get("tag")))
                        : seg.type == null ? i == seg.index : seg.type.equals(child.get("type")) && seen++ == seg.index;
                if (fits)
                    found = i;
            }
            if (found < 0) {
                f.why = "no node " + path.text + " (nothing at \"" + segmentText(seg) + "\" below "
                        + (walked.length() == 0 ? "the running scene" : walked) + ")";
                return f;
            }
            walked.append(walked.length() == 0 ? "" : "/").append(segmentText(seg));
            indexes[level] = found;
            node = Json.object(children.get(found));
            // Hidden, or faded out to nothing: not on screen.
            if (Boolean.FALSE.equals(node.get("visible")) || Integer.valueOf(0).equals(intOf(node.get("opacity"))))
                f.shown = false;
        }
        f.node = node;
        f.indexes = indexes;
        return f;
    }

    private static String segmentText(Tour.NodePath.Segment seg) {
        if (seg.tag != null)
            return seg.tag.toString();
        return seg.type == null ? "#" + seg.index : seg.index == 0 ? seg.type : seg.type + "#" + seg.index;
    }

    private static Integer intOf(Object value) {
        return value instanceof Number ? ((Number) value).intValue() : null;
    }

    // The tag of the running scene's first child: the screen's layer (1000 loading, 1001 main menu, ...).
    private static Object topLayerTag() {
        Map<String, Object> scene = Json.object(Json.parse(EngineGlue.sceneDump()));
        List<Object> children = scene == null ? null : Json.list(scene.get("children"));
        Map<String, Object> first = children == null || children.isEmpty() ? null : Json.object(children.get(0));
        return first == null ? null : first.get("tag");
    }

    private static Map<String, Object> state() {
        Map<String, Object> state = Json.object(Json.parse(EngineGlue.appState()));
        return state != null ? state : new LinkedHashMap<>();
    }

    private static int number(Map<String, Object> map, String key) {
        return (int) Json.number(map, key, Integer.MIN_VALUE);
    }

    private static int screen() {
        return number(state(), "screen");
    }

    private void finishStep(Tour.Step step, String problem) {
        Map<String, Object> line = new LinkedHashMap<>();
        line.put("step", current + 1);
        line.put("line", step.line);
        line.put("text", step.text);
        line.put("ok", problem == null);
        if (problem != null)
            line.put("error", problem);
        line.put("frame", EngineGlue.frames());
        line.put("ms", (System.nanoTime() - start) / 1e6);
        Map<String, Object> state = state();
        line.put("screen", state.get("screen"));
        line.put("coin", state.get("coin"));
        line.put("layer", topLayerTag());
        if (step.kind == Tour.Kind.SHOT && problem == null)
            line.put("shot", shotName(step) + ".png");
        write(line);
        if (problem == null && (step.kind == Tour.Kind.SHOT || step.isAction() || step.kind == Tour.Kind.WAIT_SCREEN))
            System.out.println("[tour " + (current + 1) + "/" + tour.steps.size() + "] " + step.text);
        if (step.kind == Tour.Kind.SHOT && problem == null)
            shots++;
        current++;
        phase = 0;
        stepStarted = false;
    }

    private void fail(Tour.Step step, String problem) {
        failure = "tour " + tour.file + " failed at step " + (current + 1) + " of " + tour.steps.size() + ", "
                + step.name() + ": " + problem;
        System.err.println("[host] " + failure);
        finishStep(step, problem);
        finish();
    }

    private void complete() {
        System.out.println("[tour] all " + tour.steps.size() + " steps held");
        finish();
    }

    private void finish() {
        finished = true;
        close();
        writeVitals();
        EngineGlue.finish();
    }

    private void writeVitals() {
        try {
            String vitals = EngineGlue.frameVitals();
            Files.writeString(outDir.resolve("vitals.json"), vitals + "\n", StandardCharsets.UTF_8);
            Map<String, Object> parsed = Json.object(Json.parse(vitals));
            Map<String, Object> all = parsed == null ? null : Json.object(parsed.get("overall"));
            if (all != null)
                System.out.printf("[tour] frame vitals: %d frames, %d slow, %d frozen (vitals.json)%n",
                        (long) Json.number(all, "frames", 0), (long) Json.number(all, "slow", 0),
                        (long) Json.number(all, "frozen", 0));
        } catch (IOException e) {
            System.err.println("tour vitals: " + e.getMessage());
        }
    }

    private void write(Map<String, Object> line) {
        try {
            report.write(Json.write(line));
            report.write('\n');
            report.flush();
        } catch (IOException e) {
            System.err.println("tour report: " + e.getMessage());
        }
    }

    synchronized void close() {
        try {
            report.close();
        } catch (IOException e) {
            System.err.println("tour report: " + e.getMessage());
        }
    }
}
