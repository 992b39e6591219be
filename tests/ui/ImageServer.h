#pragma once

// A loopback server for downloaded pictures: GET /files/NAME answers the body registered for
// NAME (404 for none); a held name answers only once released. It counts what it was asked.

#include "../engine/image/TestImages.h"
#include "InProcessServer.h"

#include "MainThreadPump.h"
#include "base/Engine.h"
#include "core/MainThreadQueue.h"
#include "core/WorkerPool.h"
#include "director/Director.h"
#include "image/Image.h"
#include "net/HttpClient.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::test {

class ImageServer {
public:
    ImageServer() {
        m_http.server().Get(R"(/files/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_requests[name];
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_held.count(name) || m_stopping; });
            auto it = m_bodies.find(name);
            if (it == m_bodies.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "image/png");
        });
    }
    ~ImageServer() { stop(); }

    bool start() { return m_http.start(); }
    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_http.stop();
    }

    std::string url(const std::string& name) const { return m_http.baseUrl() + "files/" + name; }

    void serve(const std::string& name, std::string body) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bodies[name] = std::move(body);
    }
    void forget(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bodies.erase(name);
    }
    void hold(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held[name] = true;
    }
    void release(const std::string& name) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held.erase(name);
        }
        m_changed.notify_all();
    }
    int requests(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests[name];
    }
    // Blocks until NAME has been asked for `count` times (false after 20 s).
    bool waitForRequests(const std::string& name, int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_requests[name] >= count; });
    }

private:
    InProcessServer m_http;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::string> m_bodies;
    std::map<std::string, bool> m_held;
    std::map<std::string, int> m_requests;
    bool m_stopping = false;
};

// A PNG of w x h pixels of one colour, as bytes.
inline std::string pngBytes(int w, int h, uint8_t r = 90, uint8_t g = 160, uint8_t b = 220, uint8_t a = 255) {
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    const std::vector<uint8_t> png = se::test::encodePng({w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels});
    return std::string(png.begin(), png.end());
}

// A large one-bit grey PNG, a few kilobytes however many pixels it has.
inline std::string bigPngBytes(int w, int h) {
    const std::vector<uint8_t> png = se::test::encodePng(
        {w, h, PNG_COLOR_TYPE_GRAY, 1, std::vector<uint8_t>(size_t((w + 7) / 8) * size_t(h), 0)});
    return std::string(png.begin(), png.end());
}

// Steps a frame of 1/60 s each time work reaches the main thread, until pred holds; false when
// nothing more arrives within the bound (a stuck test, not a timing check).
inline bool stepUntil(const std::function<bool()>& pred) {
    return deliverUntil(pred, [] { se::Director::getInstance().stepFrame(1.0f / 60); });
}

// Every reply sent so far has reached the main thread (or was dropped there), and every picture
// they brought has been decoded in the background and handed back to its widget.
inline bool stepUntilRepliesDelivered() {
    if (!stepUntil([] { return se::HttpClient::getInstance()->getInFlightCount() == 0; }))
        return false;
    se::Engine::current().workers().waitIdle(); // what the decodes hand back is queued once it returns
    se::Director::getInstance().stepFrame(1.0f / 60);
    return true;
}

} // namespace sorvane::test
