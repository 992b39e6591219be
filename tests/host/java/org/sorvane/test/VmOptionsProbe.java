package org.sorvane.test;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * A host that only reports how its VM was started, where the launcher puts the call log: the
 * VM's options, one a line, then "maxHeap N" (bytes), "collector NAME" for each collector and
 * "LP_NUM_THREADS VALUE" as the process has it.
 */
public final class VmOptionsProbe {
    private VmOptionsProbe() {}

    public static void main(String[] args) throws IOException {
        List<String> lines = new ArrayList<>(ManagementFactory.getRuntimeMXBean().getInputArguments());
        lines.add("maxHeap " + Runtime.getRuntime().maxMemory());
        ManagementFactory.getGarbageCollectorMXBeans().forEach(gc -> lines.add("collector " + gc.getName()));
        lines.add("LP_NUM_THREADS " + System.getenv("LP_NUM_THREADS"));
        Files.write(Path.of(System.getProperty("sorvane.callLog")), lines, StandardCharsets.UTF_8);
    }
}
