package org.sorvane.app;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * A tour: a script of steps the desktop host plays on the running app, one a line. The whole
 * file is read and checked before the app starts, so a typing error costs no run. See
 * host/README.md for the language.
 */
public final class Tour {
    /** What a step does; the names are the script's words. */
    public enum Kind { WAIT_NODE, WAIT_GONE, WAIT_SCREEN, WAIT_CALL, WAIT_FRAMES, WAIT_SECONDS, WAIT_IDLE, WAIT_ENABLED,
        TAP_POINT, TAP_NODE, DRAG_POINTS, DRAG_NODE, BACK, ANSWER, PAUSE, RESUME, SHOT,
        EXPECT_SCREEN, EXPECT_TEXT, EXPECT_BALANCE, EXPECT_NODE, EXPECT_GONE }

    /** One line of the script, parsed. */
    public static final class Step {
        public final int line;
        public final String text;
        public final Kind kind;
        public NodePath path;
        public float[] numbers = new float[0];
        public int code;
        public String word;      // a method name, a shot name, "done"/"cancel", an expected text
        public String title;     // answer: the alert title it must have, or null
        public double withinSeconds = 10;

        Step(int line, String text, Kind kind) {
            this.line = line;
            this.text = text;
            this.kind = kind;
        }

        /** How a message names the step: its line and its text. */
        public String name() {
            return "line " + line + " (" + text + ")";
        }

        public boolean isAction() {
            switch (kind) {
            case TAP_POINT: case TAP_NODE: case DRAG_POINTS: case DRAG_NODE: case BACK: case ANSWER:
            case PAUSE: case RESUME:
                return true;
            default:
                return false;
            }
        }
    }

    /** A way down the running scene: each segment a tag ("1001"), a child index ("#2"), or a type ("Menu", "MenuItem#1"). */
    public static final class NodePath {
        public static final class Segment {
            public final Integer tag;     // by tag
            public final String type;     // by type name (with index)
            public final int index;       // the index-th child (of that type, when type is set)

            Segment(Integer tag, String type, int index) {
                this.tag = tag;
                this.type = type;
                this.index = index;
            }
        }

        public final String text;
        public final List<Segment> segments = new ArrayList<>();

        NodePath(String text) {
            this.text = text;
        }
    }

    /** A script that cannot be played: the file, its line and what is wrong there. */
    public static final class SyntaxError extends Exception {
        private static final long serialVersionUID = 1L;
        public final int line;

        SyntaxError(String file, int line, String message) {
            super(file + ":" + line + ": " + message);
            this.line = line;
        }
    }

    public final String file;
    public final List<Step> steps;
    /**
     * What the tour relies on from the host ("set KEY VALUE" lines before the first step): it
     * holds over the config file's, so that the tour plays the same with any config.
     */
    public final Map<String, String> settings;

    private Tour(String file, List<Step> steps, Map<String, String> settings) {
        this.file = file;
        this.steps = steps;
        this.settings = Collections.unmodifiableMap(settings);
    }

    /** Reads and checks a tour file; a file that cannot be read is refused with a one-line reason. */
    public static Tour load(String path) throws IOException, SyntaxError {
        Path file = Path.of(path);
        if (Files.isDirectory(file))
            throw new IOException(path + " is a folder, not a tour file");
        if (!Files.exists(file))
            throw new IOException("no tour file " + path);
        String source;
        try {
            source = Files.readString(file, StandardCharsets.UTF_8);
        } catch (java.nio.charset.CharacterCodingException e) {
            throw new IOException(path + " is not UTF-8 text");
        } catch (IOException e) {
            throw new IOException("cannot read the tour file " + path + " (" + e.getMessage() + ")");
        }
        return parse(path, source);
    }

    /** The tour's settings over the config's. */
    public void applyTo(HostConfig config) throws HostConfig.Invalid {
        for (Map.Entry<String, String> s : settings.entrySet())
            config.set(s.getKey(), s.getValue());
    }

    public static Tour parse(String file, String source) throws SyntaxError {
        List<Step> steps = new ArrayList<>();
        Map<String, String> settings = new LinkedHashMap<>();
        String[] lines = source.split("\r?\n", -1);
        for (int i = 0; i < lines.length; i++) {
            final int n = i + 1;
            List<String> words = words(file, n, lines[i]);
            if (words.isEmpty())
                continue;
            if (words.get(0).equals("set")) {
                setting(file, n, words, settings, !steps.isEmpty());
                continue;
            }
            steps.add(step(file, n, lines[i].trim(), words));
        }
        if (steps.isEmpty())
            throw new SyntaxError(file, Math.max(1, lines.length), "the tour has no steps");
        return new Tour(file, steps, settings);
    }

    // set KEY VALUE: one of the host's config keys, checked as the host will apply it.
    private static void setting(String file, int line, List<String> words, Map<String, String> settings,
            boolean afterSteps) throws SyntaxError {
        if (afterSteps)
            throw new SyntaxError(file, line, "set lines come before the first step (they hold for the whole tour)");
        if (words.size() != 3)
            throw new SyntaxError(file, line, "set takes a key and a value: set KEY VALUE, KEY one of "
                    + String.join(", ", HostConfig.SETTABLE));
        String key = words.get(1);
        String value = words.get(2).startsWith("\"") ? words.get(2).substring(1) : words.get(2);
        try {
            new HostConfig().set(key, value);
        } catch (HostConfig.Invalid e) {
            throw new SyntaxError(file, line, e.getMessage());
        }
        settings.put(key, value);
    }

    // Words separated by blanks; "double quotes" keep blanks (\" and \\ inside); # starts a comment.
    private static List<String> words(String file, int line, String text) throws SyntaxError {
        List<String> out = new ArrayList<>();
        int i = 0;
        while (i < text.length()) {
            char c = text.charAt(i);
            if (Character.isWhitespace(c)) {
                i++;
            } else if (c == '#' && (i == 0 || Character.isWhitespace(text.charAt(i - 1)))) {
                break;
            } else if (c == '"') {
                StringBuilder word = new StringBuilder();
                i++;
                boolean closed = false;
                while (i < text.length()) {
                    char d = text.charAt(i++);
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    if (d == '\\' && i < text.length()) {
                        char e = text.charAt(i++);
                        word.append(e == 'n' ? '\n' : e);
                    } else {
                        word.append(d);
                    }
                }
                if (!closed)
                    throw new SyntaxError(file, line, "a quoted text is not closed");
                out.add("\"" + word);  // the mark tells a quoted word from a bare one
            } else {
                int start = i;
                while (i < text.length() && !Character.isWhitespace(text.charAt(i)))
                    i++;
                out.add(text.substring(start, i));
            }
        }
        return out;
    }

    private static final String USAGE = "a step is one of: wait node|gone PATH, wait screen CODE, wait call METHOD,"
            + " wait enabled PATH, wait idle, wait frames N, wait seconds S (waits take \"within SECONDS\"), tap X Y, tap PATH,"
            + " drag X1 Y1 X2 Y2, drag PATH DX DY, back, answer done|cancel [\"TITLE\"], pause, resume, shot NAME,"
            + " expect screen CODE, expect text PATH \"TEXT\", expect balance N, expect node|gone PATH;"
            + " before the first step, set KEY VALUE";

    private static Step step(String file, int line, String text, List<String> words) throws SyntaxError {
        Cursor c = new Cursor(file, line, words);
        String verb = c.bare("a step");
        Step s;
        switch (verb) {
        case "wait": {
            String what = c.bare("what to wait for (node, gone, enabled, screen, call, idle, frames, seconds)");
            switch (what) {
            case "node": s = new Step(line, text, Kind.WAIT_NODE); s.path = c.path(); break;
            case "gone": s = new Step(line, text, Kind.WAIT_GONE); s.path = c.path(); break;
            case "screen": s = new Step(line, text, Kind.WAIT_SCREEN); s.code = c.integer("a screen code"); break;
            case "call": s = new Step(line, text, Kind.WAIT_CALL); s.word = c.method(); break;
            case "idle": s = new Step(line, text, Kind.WAIT_IDLE); break;
            case "enabled": s = new Step(line, text, Kind.WAIT_ENABLED); s.path = c.path(); break;
            case "frames":
                s = new Step(line, text, Kind.WAIT_FRAMES);
                s.code = c.integer("a number of frames");
                if (s.code < 1)
                    throw c.error("wait frames needs at least 1");
                break;
            case "seconds":
                s = new Step(line, text, Kind.WAIT_SECONDS);
                s.numbers = new float[] {c.number("a number of seconds")};
                if (s.numbers[0] < 0)
                    throw c.error("wait seconds needs a number that is not negative");
                break;
            default:
                throw c.error("cannot wait for \"" + what + "\"; wait node, gone, enabled, screen, call, idle, frames or seconds");
            }
            if (c.more() && s.kind != Kind.WAIT_FRAMES && s.kind != Kind.WAIT_SECONDS) {
                if (!"within".equals(c.bare("\"within SECONDS\"")))
                    throw c.error("after the thing to wait for, only \"within SECONDS\" may follow");
                s.withinSeconds = c.number("a number of seconds");
                if (s.withinSeconds <= 0)
                    throw c.error("within needs a positive number of seconds");
            }
            break;
        }
        case "tap":
            if (c.nextIsNumber()) {
                s = new Step(line, text, Kind.TAP_POINT);
                s.numbers = new float[] {c.number("x"), c.number("y")};
            } else {
                s = new Step(line, text, Kind.TAP_NODE);
                s.path = c.path();
            }
            break;
        case "drag":
            if (c.nextIsNumber()) {
                s = new Step(line, text, Kind.DRAG_POINTS);
                s.numbers = new float[] {c.number("x1"), c.number("y1"), c.number("x2"), c.number("y2")};
            } else {
                s = new Step(line, text, Kind.DRAG_NODE);
                s.path = c.path();
                s.numbers = new float[] {c.number("dx"), c.number("dy")};
            }
            break;
        case "back": s = new Step(line, text, Kind.BACK); break;
        case "pause": s = new Step(line, text, Kind.PAUSE); break;
        case "resume": s = new Step(line, text, Kind.RESUME); break;
        case "answer": {
            s = new Step(line, text, Kind.ANSWER);
            s.word = c.bare("done or cancel");
            if (!s.word.equals("done") && !s.word.equals("cancel"))
                throw c.error("answer takes done or cancel, not " + s.word);
            if (c.more())
                s.title = c.quoted("the alert's title in quotes");
            break;
        }
        case "shot": {
            s = new Step(line, text, Kind.SHOT);
            s.word = c.bare("a picture name");
            if (!s.word.matches("[A-Za-z0-9][A-Za-z0-9._-]*") || s.word.contains(".."))
                throw c.error("a picture name is letters, digits, '.', '_' and '-': " + s.word);
            break;
        }
        case "expect": {
            String what = c.bare("what to expect (screen, text, balance, node, gone)");
            switch (what) {
            case "screen": s = new Step(line, text, Kind.EXPECT_SCREEN); s.code = c.integer("a screen code"); break;
            case "balance": s = new Step(line, text, Kind.EXPECT_BALANCE); s.code = c.integer("a balance"); break;
            case "node": s = new Step(line, text, Kind.EXPECT_NODE); s.path = c.path(); break;
            case "gone": s = new Step(line, text, Kind.EXPECT_GONE); s.path = c.path(); break;
            case "text":
                s = new Step(line, text, Kind.EXPECT_TEXT);
                s.path = c.path();
                s.word = c.quoted("the expected text in quotes");
                break;
            default:
                throw c.error("cannot expect \"" + what + "\"; expect screen, text, balance, node or gone");
            }
            break;
        }
        default:
            throw c.error("unknown step \"" + verb + "\"; " + USAGE);
        }
        if (c.more())
            throw c.error("unexpected \"" + c.peek() + "\" at the end of the step");
        return s;
    }

    private static final class Cursor {
        final String file;
        final int line;
        final List<String> words;
        int at = 0;

        Cursor(String file, int line, List<String> words) {
            this.file = file;
            this.line = line;
            this.words = words;
        }

        SyntaxError error(String message) {
            return new SyntaxError(file, line, message);
        }

        boolean more() {
            return at < words.size();
        }

        String peek() {
            String w = words.get(at);
            return w.startsWith("\"") ? w.substring(1) : w;
        }

        String next(String what) throws SyntaxError {
            if (!more())
                throw error("missing " + what);
            return words.get(at++);
        }

        String bare(String what) throws SyntaxError {
            String w = next(what);
            if (w.startsWith("\""))
                throw error("expected " + what + ", not a quoted text");
            return w;
        }

        String quoted(String what) throws SyntaxError {
            String w = next(what);
            if (!w.startsWith("\""))
                throw error("expected " + what + ", not " + w);
            return w.substring(1);
        }

        boolean nextIsNumber() {
            return more() && words.get(at).matches("-?[0-9]+(\\.[0-9]+)?");
        }

        float number(String what) throws SyntaxError {
            String w = bare(what);
            try {
                float v = Float.parseFloat(w);
                if (!Float.isFinite(v))
                    throw error(what + " must be a number, not " + w);
                return v;
            } catch (NumberFormatException e) {
                throw error(what + " must be a number, not " + w);
            }
        }

        int integer(String what) throws SyntaxError {
            String w = bare(what);
            try {
                return Integer.parseInt(w);
            } catch (NumberFormatException e) {
                throw error(what + " must be a whole number, not " + w);
            }
        }

        String method() throws SyntaxError {
            String w = bare("a host call's name (e.g. JniShowOffer)");
            if (!w.matches("(Jni|NativeJni)[A-Za-z0-9_]+"))
                throw error("a host call's name starts with Jni (app to host) or NativeJni (host to app): " + w);
            return w;
        }

        NodePath path() throws SyntaxError {
            String w = bare("a node path (tags from the running scene, e.g. 1001/2)");
            NodePath p = new NodePath(w);
            for (String part : w.split("/", -1)) {
                if (part.matches("-?[0-9]+")) {
                    p.segments.add(new NodePath.Segment(Integer.parseInt(part), null, 0));
                } else if (part.matches("#[0-9]+")) {
                    p.segments.add(new NodePath.Segment(null, null, Integer.parseInt(part.substring(1))));
                } else if (part.matches("[A-Za-z][A-Za-z0-9_]*(#[0-9]+)?")) {
                    int hash = part.indexOf('#');
                    String type = hash < 0 ? part : part.substring(0, hash);
                    int index = hash < 0 ? 0 : Integer.parseInt(part.substring(hash + 1));
                    p.segments.add(new NodePath.Segment(null, type, index));
                } else {
                    throw error("\"" + part + "\" in " + w
                            + " is not a tag, #index or type name (a path is e.g. 1001/2 or 1001/Menu/#0)");
                }
            }
            return p;
        }
    }
}
