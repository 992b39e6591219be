package org.sorvane.app;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import org.sorvane.engine.EngineGlue;

/**
 * Every call between the host and the native core, one JSON object a line:
 * {"time": ms since the host started, "frames": frames drawn before the call, "direction": "out"
 * (native core → host) or "in" (host → native core), "method", "args": [...], "result"}.
 */
public final class CallLog {
    /** Sees every call as it is logged, on the thread that makes it. */
    public interface Observer {
        void onCall(String direction, String method, Object[] args);
    }

    private final Writer out;
    private volatile Observer observer;
    private final long start = System.nanoTime();

    private CallLog(Writer out) {
        this.out = out;
    }

    /** A log that writes to the file (replacing it), or one that keeps nothing for null. */
    public static CallLog open(String path) throws IOException {
        if (path == null || path.isEmpty())
            return new CallLog(null);
        return new CallLog(new OutputStreamWriter(new FileOutputStream(path, false), StandardCharsets.UTF_8));
    }

    public void setObserver(Observer observer) {
        this.observer = observer;
    }

    public void out(String method, Object result, Object... args) {
        write("out", method, result, args);
    }

    public void in(String method, Object... args) {
        write("in", method, null, args);
    }

    private synchronized void write(String direction, String method, Object result, Object[] args) {
        final Observer o = observer;
        if (o != null)
            o.onCall(direction, method, args);
        if (out == null)
            return;
        Map<String, Object> line = new LinkedHashMap<>();
        line.put("time", (System.nanoTime() - start) / 1e6);
        line.put("frames", EngineGlue.frames());
        line.put("direction", direction);
        line.put("method", method);
        line.put("args", Arrays.asList(args));
        line.put("result", result);
        try {
            out.write(Json.write(line));
            out.write('\n');
            out.flush();
        } catch (IOException e) {
            System.err.println("call log: " + e.getMessage());
        }
    }

    public synchronized void close() {
        if (out == null)
            return;
        try {
            out.close();
        } catch (IOException e) {
            System.err.println("call log: " + e.getMessage());
        }
    }
}
