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

    public static HostConfig load(String path) throws IOException {
        HostConfig config = new HostConfig();
        if (path == null || path.isEmpty())
            return config;
        Path file = Path.of(path);
        Map<String, Object> root = Json.object(Json.parse(Files.readString(file, StandardCharsets.UTF_8)));
        if (root == null)
            throw new IOException(path + ": the config is not a JSON object");
        config.memberId = Json.string(root, "memberId", config.memberId);
        config.version = Json.string(root, "version", config.version);
        config.packageName = Json.string(root, "packageName", config.packageName);
        config.androidInit = Json.bool(root, "androidInit", config.androidInit);

        Object scenario = root.get("scenario");
        if (scenario instanceof String) {
            Path scenarioFile = file.toAbsolutePath().getParent().resolve((String) scenario);
            scenario = Json.parse(Files.readString(scenarioFile, StandardCharsets.UTF_8));
        }
        config.readAnswers(scenario);

        Map<String, Object> offer = Json.object(root.get("offer"));
        if (offer != null) {
            config.offer.delayMs = (long) Json.number(offer, "delayMs", config.offer.delayMs);
            config.offer.coins = (int) Json.number(offer, "coins", config.offer.coins);
            config.offer.videoCoins = (int) Json.number(offer, "videoCoins", config.offer.videoCoins);
            config.offer.message = Json.string(offer, "message", config.offer.message);
            config.offer.videoMessage = Json.string(offer, "videoMessage", config.offer.videoMessage);
        }
        return config;
    }

    // A list of answers, or an object with the list under "alerts".
    private void readAnswers(Object scenario) {
        Map<String, Object> wrapper = Json.object(scenario);
        List<Object> list = Json.list(wrapper != null ? wrapper.get("alerts") : scenario);
        if (list == null)
            return;
        for (Object item : list) {
            Map<String, Object> a = Json.object(item);
            if (a == null)
                continue;
            Answer answer = new Answer();
            answer.done = !"cancel".equals(Json.string(a, "button", "done"));
            answer.afterMs = (long) Json.number(a, "afterMs", 0);
            if (a.get("tag") instanceof Number)
                answer.tag = ((Number) a.get("tag")).intValue();
            answer.title = Json.string(a, "title", null);
            answer.repeat = Json.bool(a, "repeat", false);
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
