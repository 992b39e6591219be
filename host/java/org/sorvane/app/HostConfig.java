package org.sorvane.app;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * The host's part of the app's JSON config file (the native core and the server read the same
 * file for their own keys): the identity strings, the alert scenario and the offer simulation.
 */
public final class HostConfig {
    /** One scripted answer to a host alert. */
    public static final class Answer {
        public boolean done = true;   // "button": "done" (positive) or "cancel" (negative)
        public long afterMs = 0;
        public Integer tag = null;    // matches any tag when null
        public String title = null;   // matches any title when null
        public boolean repeat = false; // stays for later alerts instead of being used up
    }

    /** What the simulated offer wall reports after an offer was opened. */
    public static final class Offer {
        public long delayMs = 1500;
        public int coins = 30;
        public int videoCoins = 10;
        public String message = "오퍼월 적립";
        public String videoMessage = "동영상 광고 적립";
    }

    public String memberId = "desktop-member-0001";
    public String version = "1";
    public String packageName = "org.sorvane.app";
    public boolean androidInit = true;
    public final List<Answer> answers = new ArrayList<>();
    public final Offer offer = new Offer();

    /** A config the host cannot use; the message names the file and the key. */
    public static final class Invalid extends Exception {
        private static final long serialVersionUID = 1L;

        Invalid(String message) {
            super(message);
        }
    }

    /** The keys a tour may set over the config's ("set KEY VALUE"). */
    public static final List<String> SETTABLE = List.of("version", "packageName", "androidInit", "offer.delayMs",
            "offer.coins", "offer.message", "offer.videoCoins", "offer.videoMessage");

    public static HostConfig load(String path) throws Invalid {
        HostConfig config = new HostConfig();
        if (path == null || path.isEmpty())
            return config;
        Path file = Path.of(path);
        Map<String, Object> root = Json.object(parseFile(file, "config file " + path));
        if (root == null)
            throw new Invalid("config file " + path + " does not hold a JSON object");
        Keys keys = new Keys("config file " + path);
        config.memberId = keys.text(root, "memberId", config.memberId);
        config.version = keys.text(root, "version", config.version);
        config.packageName = keys.text(root, "packageName", config.packageName);
        config.androidInit = keys.bool(root, "androidInit", config.androidInit);

        Object scenario = root.get("scenario");
        if (scenario instanceof String) {
            Path scenarioFile = file.toAbsolutePath().getParent().resolve((String) scenario);
            scenario = parseFile(scenarioFile, "scenario file " + scenarioFile + " (the config's scenario)");
        }
        config.readAnswers(scenario, new Keys("config file " + path + ", scenario"));

        Object offerValue = root.get("offer");
        Map<String, Object> offer = Json.object(offerValue);
        if (offerValue != null && offer == null)
            throw new Invalid("config file " + path + ": offer must be an object, e.g. {\"coins\": 100}");
        if (offer != null) {
            Keys o = new Keys("config file " + path + ", offer");
            config.offer.delayMs = o.whole(offer, "delayMs", config.offer.delayMs);
            config.offer.coins = (int) o.whole(offer, "coins", config.offer.coins);
            config.offer.videoCoins = (int) o.whole(offer, "videoCoins", config.offer.videoCoins);
            config.offer.message = o.text(offer, "message", config.offer.message);
            config.offer.videoMessage = o.text(offer, "videoMessage", config.offer.videoMessage);
        }
        return config;
    }

    /** One of SETTABLE from a tour's text; refused with the reason when the value does not fit. */
    public void set(String key, String value) throws Invalid {
        Keys k = new Keys("set " + key);
        switch (key) {
        case "version": version = value; break;
        case "packageName": packageName = value; break;
        case "offer.message": offer.message = value; break;
        case "offer.videoMessage": offer.videoMessage = value; break;
        case "androidInit":
            if (!value.equals("true") && !value.equals("false"))
                throw new Invalid("set androidInit takes true or false, not " + value);
            androidInit = value.equals("true");
            break;
        case "offer.delayMs": offer.delayMs = k.whole(value); break;
        case "offer.coins": offer.coins = (int) k.whole(value); break;
        case "offer.videoCoins": offer.videoCoins = (int) k.whole(value); break;
        default:
            throw new Invalid("set cannot change " + key + "; it sets one of " + String.join(", ", SETTABLE));
        }
    }

    private static Object parseFile(Path file, String what) throws Invalid {
        String text;
        try {
            if (Files.isDirectory(file))
                throw new Invalid(what + " is a folder, not a file");
            text = Files.readString(file, StandardCharsets.UTF_8);
        } catch (java.nio.file.NoSuchFileException e) {
            throw new Invalid(what + " does not exist");
        } catch (IOException e) {
            throw new Invalid("cannot read " + what + ": " + e.getMessage());
        }
        try {
            return Json.parse(text);
        } catch (IllegalArgumentException e) {
            throw new Invalid(what + " is not valid JSON (" + e.getMessage() + ")");
        }
    }

    /** Typed reads of present keys: a key of the wrong type is refused, naming it. */
    private static final class Keys {
        final String where;

        Keys(String where) {
            this.where = where;
        }

        Invalid wrong(String key, String wanted, Object value) {
            return new Invalid(where + ": " + key + " must be " + wanted + ", not " + Json.write(value));
        }

        String text(Map<String, Object> map, String key, String fallback) throws Invalid {
            Object v = map.get(key);
            if (v == null)
                return fallback;
            if (!(v instanceof String))
                throw wrong(key, "a text in quotes", v);
            return (String) v;
        }

        boolean bool(Map<String, Object> map, String key, boolean fallback) throws Invalid {
            Object v = map.get(key);
            if (v == null)
                return fallback;
            if (!(v instanceof Boolean))
                throw wrong(key, "true or false", v);
            return (Boolean) v;
        }

        long whole(Map<String, Object> map, String key, long fallback) throws Invalid {
            Object v = map.get(key);
            if (v == null)
                return fallback;
            if (!(v instanceof Number) || !fitsWhole(((Number) v).doubleValue()))
                throw wrong(key, "a whole number from 0 to 2147483647", v);
            return (long) ((Number) v).doubleValue();
        }

        long whole(String text) throws Invalid {
            try {
                double d = Double.parseDouble(text);
                if (text.matches("[0-9]+") && fitsWhole(d))
                    return (long) d;
            } catch (NumberFormatException e) {
                // refused below
            }
            throw new Invalid(where + " takes a whole number from 0 to 2147483647, not " + text);
        }

        static boolean fitsWhole(double d) {
            return d >= 0 && d <= Integer.MAX_VALUE && d == Math.floor(d);
        }
    }

    // A list of answers, or an object with the list under "alerts".
    private void readAnswers(Object scenario, Keys keys) throws Invalid {
        if (scenario == null)
            return;
        Map<String, Object> wrapper = Json.object(scenario);
        List<Object> list = Json.list(wrapper != null ? wrapper.get("alerts") : scenario);
        if (list == null)
            throw new Invalid(keys.where + " must be a list of answers, an object with the list under \"alerts\","
                    + " or the name of a JSON file holding either");
        for (Object item : list) {
            Map<String, Object> a = Json.object(item);
            if (a == null)
                throw keys.wrong("an answer", "an object like {\"button\": \"done\"}", item);
            Answer answer = new Answer();
            String button = keys.text(a, "button", "done");
            if (!button.equals("done") && !button.equals("cancel"))
                throw keys.wrong("button", "\"done\" or \"cancel\"", button);
            answer.done = button.equals("done");
            answer.afterMs = keys.whole(a, "afterMs", 0);
            if (a.get("tag") != null) {
                if (!(a.get("tag") instanceof Number) || ((Number) a.get("tag")).doubleValue() % 1 != 0)
                    throw keys.wrong("tag", "a whole number", a.get("tag"));
                answer.tag = ((Number) a.get("tag")).intValue();
            }
            answer.title = keys.text(a, "title", null);
            answer.repeat = keys.bool(a, "repeat", false);
            answers.add(answer);
        }
    }

    /** The first answer that fits the alert, used up unless it repeats; null when none fits. */
    public synchronized Answer takeAnswer(String title, int tag) {
        for (int i = 0; i < answers.size(); i++) {
            Answer a = answers.get(i);
            if ((a.tag == null || a.tag == tag) && (a.title == null || a.title.equals(title))) {
                if (!a.repeat)
                    answers.remove(i);
                return a;
            }
        }
        return null;
    }
}
