package org.sorvane.run;

import org.sorvane.app.HostConfig;
import org.sorvane.app.Tour;

/**
 * The host's part of ./do run's checks before anything starts: the config's host keys and the
 * tour, read as AppActivity reads them. Usage: Check [--config FILE] [--tour FILE]; exit 2 with
 * one line when either is refused.
 */
public final class Check {
    private Check() {}

    public static void main(String[] args) {
        String config = null, tour = null;
        for (int i = 0; i + 1 < args.length; i += 2) {
            if (args[i].equals("--config"))
                config = args[i + 1];
            else if (args[i].equals("--tour"))
                tour = args[i + 1];
        }
        try {
            HostConfig host = HostConfig.load(config);
            if (tour != null)
                Tour.load(tour).applyTo(host);
        } catch (HostConfig.Invalid e) {
            refuse("config refused: " + e.getMessage());
        } catch (Tour.SyntaxError | java.io.IOException e) {
            refuse("tour refused: " + e.getMessage());
        }
    }

    private static void refuse(String line) {
        System.err.println(line);
        System.exit(2);
    }
}
