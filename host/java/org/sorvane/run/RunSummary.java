package org.sorvane.run;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.sorvane.app.Json;

/**
 * The short report at the end of ./do run, from the files the run left: the tour's steps
 * (shots/tour.jsonl) and frame vitals (shots/vitals.json), the server's request log (requests.jsonl) and the host's call log
 * (calls.jsonl). Usage: RunSummary --out DIR [--tour FILE] [--status N] [--member ID]
 * [--before COINS] [--after COINS].
 */
public final class RunSummary {
    private RunSummary() {}

    private static final Map<Integer, String> SCREENS = new LinkedHashMap<>();
    static {
        SCREENS.put(1001, "main menu");
        SCREENS.put(4001, "category 3");
        SCREENS.put(6001, "image notice");
        SCREENS.put(6002, "cross-promotion popup");
        SCREENS.put(800001, "purchase popup / purchase pending");
        int[] layers = {2001, 3001, 5001};
        String[] categories = {"category 1", "category 2", "category 4"};
        String[] states = {"list", "offer layer", "item view", "information overlay"};
        for (int c = 0; c < layers.length; c++)
            for (int s = 0; s < states.length; s++)
                SCREENS.put(layers[c] + s, categories[c] + " " + states[s]);
    }

    /** A screen code with what it shows, e.g. "2001 category 1 list". */
    public static String screenName(Object code) {
        if (!(code instanceof Number))
            return "?";
        int c = ((Number) code).intValue();
        String name = SCREENS.get(c);
        return name == null ? String.valueOf(c) : c + " " + name;
    }

    public static void main(String[] args) throws IOException {
        Map<String, String> o = new LinkedHashMap<>();
        for (int i = 0; i + 1 < args.length; i += 2)
            o.put(args[i], args[i + 1]);
        Path out = Path.of(o.getOrDefault("--out", "out/run"));
        String tour = o.getOrDefault("--tour", "");
        int status = Integer.parseInt(o.getOrDefault("--status", "0"));

        System.out.println("== summary");
        List<Map<String, Object>> steps = lines(out.resolve("shots/tour.jsonl"));
        if (!tour.isEmpty()) {
            Map<String, Object> last = steps.isEmpty() ? null : steps.get(steps.size() - 1);
            if (status == 2)
                System.out.println("tour " + tour + ": refused (see the message above); the app did not start");
            else if (last != null && Boolean.FALSE.equals(last.get("ok")))
                System.out.println("tour " + tour + ": FAILED at step " + num(last.get("step")) + ", line "
                        + num(last.get("line")) + " (" + last.get("text") + "): " + last.get("error"));
            else if (status == 0)
                System.out.println("tour " + tour + ": all " + steps.size() + " steps held");
            else
                System.out.println("tour " + tour + ": did not finish (exit status " + status + ")");
        } else {
            System.out.println("exit status: " + status);
        }

        System.out.println("screens visited (pictures in order):");
        int pictures = 0;
        for (Map<String, Object> step : steps) {
            if (step.get("shot") == null)
                continue;
            pictures++;
            boolean loading = step.get("layer") instanceof Number && ((Number) step.get("layer")).intValue() == 1000;
            System.out.printf("  %-34s %s%n", step.get("shot"), loading ? "loading screen" : screenName(step.get("screen")));
        }
        if (pictures == 0)
            System.out.println("  (none)");

        vitals(out.resolve("shots/vitals.json"));

        System.out.println("requests to the content server (path: HTTP status, result):");
        Map<String, Integer> files = new LinkedHashMap<>();
        for (Map<String, Object> r : lines(out.resolve("requests.jsonl"))) {
            String path = String.valueOf(r.get("path"));
            if (path.contains("/files/")) {
                files.merge(String.valueOf(num(r.get("status"))), 1, Integer::sum);
                continue;
            }
            System.out.printf("  %-36s %s, result %s%n", path.replaceFirst("^/", ""), num(r.get("status")),
                    r.get("result") == null ? "-" : num(r.get("result")));
        }
        if (!files.isEmpty()) {
            StringBuilder line = new StringBuilder("  image downloads (files/...):");
            files.forEach((code, n) -> line.append(' ').append(n).append(" × HTTP ").append(code));
            System.out.println(line);
        }

        String member = o.getOrDefault("--member", "?");
        String before = o.getOrDefault("--before", "?"), after = o.getOrDefault("--after", "?");
        System.out.println("balance of " + member + " on the server: before "
                + ("none".equals(before) ? "(a new member)" : before) + ", after " + after);

        System.out.println("host calls (out: app → host, in: host → app):");
        Map<String, Integer> calls = new LinkedHashMap<>();
        for (Map<String, Object> c : lines(out.resolve("calls.jsonl")))
            calls.merge(c.get("direction") + " " + c.get("method"), 1, Integer::sum);
        calls.forEach((name, n) -> System.out.printf("  %-40s %d%n", name, n));

        System.out.println("pictures: " + out.resolve("shots") + " (" + pictures + " PNG, scene dumps beside them)");
        if (Files.exists(out.resolve("contact-sheet.png")))
            System.out.println("contact sheet: " + out.resolve("contact-sheet.png"));
        if (Files.exists(out.resolve("last.png")))
            System.out.println("last screen: " + out.resolve("last.png"));
        System.out.println("logs: " + out.resolve("app.log") + ", " + out.resolve("server.log") + ", "
                + out.resolve("calls.jsonl") + ", " + out.resolve("requests.jsonl"));
    }

    /** The frame vitals per screen, as the tour left them: what a user would have felt of each screen. */
    private static void vitals(Path file) throws IOException {
        if (!Files.exists(file))
            return;
        Map<String, Object> v = Json.object(Json.parse(Files.readString(file, StandardCharsets.UTF_8)));
        if (v == null)
            return;
        System.out.printf("frame vitals (slow > %s ms, frozen > %s ms; a frame: the GL thread's work for it, swap included):%n",
                v.get("slowMs"), num(v.get("frozenMs")));
        System.out.printf("  %-42s %7s %6s %6s %8s %8s %8s%n", "screen", "frames", "slow", "frozen", "p50 ms", "p95 ms",
                "max ms");
        List<Object> screens = Json.list(v.get("screens"));
        for (int i = 0; screens != null && i < screens.size(); i++) {
            Map<String, Object> screen = Json.object(screens.get(i));
            if (screen != null)
                vitalsLine(vitalsScreenName(screen.get("screen")), screen);
        }
        Map<String, Object> overall = Json.object(v.get("overall"));
        if (overall != null)
            vitalsLine("whole run", overall);
    }

    // "loading" or a screen code, as the app's screen namer gives it.
    private static String vitalsScreenName(Object key) {
        String text = String.valueOf(key);
        if ("loading".equals(text))
            return "loading screen";
        try {
            return screenName(Integer.parseInt(text));
        } catch (NumberFormatException e) {
            return text;
        }
    }

    private static void vitalsLine(String name, Map<String, Object> t) {
        System.out.printf("  %-42s %7s %6s %6s %8.1f %8.1f %8.1f%n", name, num(t.get("frames")), num(t.get("slow")),
                num(t.get("frozen")), Json.number(t, "p50Ms", 0), Json.number(t, "p95Ms", 0), Json.number(t, "maxMs", 0));
    }

    private static String num(Object value) {
        return value instanceof Number ? String.valueOf(((Number) value).longValue()) : String.valueOf(value);
    }

    private static List<Map<String, Object>> lines(Path file) throws IOException {
        List<Map<String, Object>> out = new ArrayList<>();
        if (!Files.exists(file))
            return out;
        for (String line : Files.readAllLines(file, StandardCharsets.UTF_8)) {
            Map<String, Object> value = line.isBlank() ? null : Json.object(Json.parse(line));
            if (value != null)
                out.add(value);
        }
        return out;
    }
}
