// Frame time of the app's own screens and of a synthetic busiest screen through the scene graph
// and GLRenderer, each beside a raw GL ES 2 program drawing the same quads in the fewest calls,
// on a headless 720 × 1280 EGL surface.
#include "AppScreens.h"
#include "RawQuadBaseline.h"
#include "Results.h"

#include "se/base/AutoreleasePool.h"
#include "se/director/Director.h"
#include "se/image/Image.h"
#include "se/image/Texture.h"
#include "se/platform/egl/EGLView.h"
#include "se/render/FrameRecording.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLRenderer.h"
#include "se/scene/Label.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace se;
using se::bench::AppScreenRun;
using se::bench::RawQuadBaseline;
using se::bench::RecordingQueue;
using se::bench::Results;
using se::bench::runAppScreens;

namespace {

RefPtr<Texture> patternTexture(int w, int h, uint8_t seed) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 5 + seed * 3);
            p[2] = uint8_t((x ^ y) + seed * 11);
            p[3] = (x + y) % 9 == 0 ? 128 : 255;
        }
    RefPtr<Image> image = makeRef<Image>();
    image->initWithRawData(pixels.data(), w, h);
    RefPtr<Texture> texture = makeRef<Texture>();
    texture->initWithImage(image.get());
    return texture;
}

struct BusyScene {
    RefPtr<Scene> scene;
    std::vector<RefPtr<Texture>> textures;
};

BusyScene buildBusyScene(bool withExtras) {
    BusyScene s;
    s.scene = Scene::create();
    s.textures.push_back(patternTexture(720, 1280, 1));
    Sprite* background = Sprite::createWithTexture(s.textures.back().get());
    background->setPosition(360, 640);
    s.scene->addChild(background);

    s.textures.push_back(patternTexture(32, 32, 2));
    for (int i = 0; i < 2000; ++i) {
        Sprite* sprite = Sprite::createWithTexture(s.textures.back().get());
        sprite->setPosition(float((i * 37) % 720), float((i * 53) % 1280));
        sprite->setRotation(float(i % 360));
        s.scene->addChild(sprite);
    }
    if (!withExtras)
        return s;
    for (int t = 0; t < 10; ++t)
        s.textures.push_back(patternTexture(64, 64, uint8_t(10 + t)));
    for (int i = 0; i < 100; ++i) {
        Sprite* sprite = Sprite::createWithTexture(s.textures[2 + size_t(i % 10)].get());
        sprite->setPosition(float((i * 71) % 680 + 20), float((i * 97) % 1240 + 20));
        s.scene->addChild(sprite);
    }
    for (int i = 0; i < 50; ++i) {
        const std::string text = "코인 " + std::to_string(1000 + i * 37) + "개 남음";
        Label* label = Label::createWithSystemFont(text, "", 28);
        label->setPosition(float(120 + (i % 3) * 240), float(40 + i * 24));
        s.scene->addChild(label);
    }
    return s;
}

struct Samples {
    std::vector<double> wall, cpu; // ms per frame: wall time and the process's CPU time
    // The drawing thread's CPU time until glFinish: the visit, the batching and the GL calls with
    // the driver's work on this thread (for llvmpipe: vertex processing and binning), without the
    // rasteriser's threads, which fill the pixels.
    std::vector<double> submit;
};

double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1) + 0.5)];
}

// The mean of the middle 80 % of the frames: the software rasteriser's threads wake on a loaded
// machine in steps of a few milliseconds, and a median jumps from one step to the next between
// two sides doing the same work; this mean moves smoothly.
double centralMean(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t cut = v.size() / 10;
    double sum = 0;
    for (size_t i = cut; i < v.size() - cut; ++i)
        sum += v[i];
    return sum / double(v.size() - 2 * cut);
}

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall, process CPU and drawing-thread CPU milliseconds of each frame of several frame functions,
// each frame finished with glFinish; they take turns frame by frame so that all see the same load.
std::vector<Samples> timeAlternating(int frames, const std::vector<std::function<void()>>& sides) {
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 5; ++i)
        for (const auto& side : sides)
            side();
    glFinish();
    std::vector<Samples> out(sides.size());
    auto timed = [](const std::function<void()>& frame, Samples& samples) {
        const double c0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID), s0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const auto t0 = Clock::now();
        frame();
        samples.submit.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - s0);
        glFinish();
        samples.wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        samples.cpu.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - c0);
    };
    for (int i = 0; i < frames; ++i)
        for (size_t s = 0; s < sides.size(); ++s)
            timed(sides[s], out[s]);
    return out;
}

// The scene graph's share: visiting into a queue that only records.
double visitMs(const std::function<void(RenderQueue&)>& visit, int frames) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        RecordingQueue sink;
        const auto t0 = Clock::now();
        visit(sink);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return quantile(ms, 0.5);
}

class Bench {
public:
    Bench(EGLView& view, GLRenderer& renderer, Results& results, int frames, std::string shots)
        : m_view(view), m_renderer(renderer), m_results(results), m_frames(frames),
          m_shots(std::move(shots)) {}

    // One frame of ours: the visit (or the director's whole frame) into GLRenderer.
    void ourFrame(const std::function<void(RenderQueue&)>& visit) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_view.getFramebuffer());
        m_renderer.setTargetSize(720, 1280);
        m_renderer.beginFrame({0, 0, 0, 255});
        visit(m_renderer);
        m_renderer.endFrame();
    }

    // Our frame of a screen (`visit`) against the raw programs drawing the quads of one recorded
    // visit of the screen as asked (`asked`: everything its nodes draw).
    bool compare(const std::string& name, const std::function<void(RenderQueue&)>& visit,
                 const std::function<void(RenderQueue&)>& asked, bool appScreen) {
        RecordingQueue recording;
        asked(recording);
        RawQuadBaseline grouped, inOrder;
        if (!grouped.init(recording.batches, RawQuadBaseline::Mode::grouped) ||
            !inOrder.init(recording.batches, RawQuadBaseline::Mode::inOrder)) {
            std::fprintf(stderr, "bench_render: baseline setup failed for %s\n", name.c_str());
            return false;
        }
        unsigned groupedCalls = 0, inOrderCalls = 0;
        RenderStats stats;
        auto raw = [&] {
            glBindFramebuffer(GL_FRAMEBUFFER, m_view.getFramebuffer());
            groupedCalls = grouped.drawFrame(720, 1280);
        };
        const std::vector<Samples> sides =
            timeAlternating(m_frames, {[&] {
                                           ourFrame(visit);
                                           stats = m_renderer.getStats();
                                       },
                                       raw,
                                       [&] {
                                           glBindFramebuffer(GL_FRAMEBUFFER, m_view.getFramebuffer());
                                           inOrderCalls = inOrder.drawFrame(720, 1280);
                                       }});
        const Samples &ours = sides[0], &base = sides[1], &naive = sides[2];
        const double oursMs = centralMean(ours.wall), rawMs = centralMean(base.wall),
                     naiveMs = centralMean(naive.wall);
        const double ratio = rawMs > 0 ? oursMs / rawMs : 0;
        const size_t quads = recording.quadCount();
        m_visitMs = visitMs(visit, std::min(m_frames, 50));
        std::printf("  %s\n", name.c_str());
        auto line = [](const char* who, const Samples& s, double ms, unsigned calls) {
            std::printf("    %-6s %.3f ms (median %.3f, p10-p90 %.3f-%.3f, CPU %.3f ms, drawing thread until "
                        "glFinish %.3f ms), %u draw calls\n",
                        who, ms, quantile(s.wall, 0.5), quantile(s.wall, 0.1), quantile(s.wall, 0.9),
                        centralMean(s.cpu), centralMean(s.submit), calls);
        };
        line("ours", ours, oursMs, stats.drawCalls);
        line("raw", base, rawMs, groupedCalls);
        line("naive", naive, naiveMs, inOrderCalls);
        std::printf("    %zu quads (%u unblended, %u fills cleared by ours); visit alone %.3f ms; engine CPU "
                    "outside the rasteriser %.3f ms\n",
                    quads, stats.unblendedQuads, stats.clearedFills, m_visitMs,
                    centralMean(ours.submit) - centralMean(base.submit));
        std::printf("    ratio %.2f against raw (target <= 1.5), %.2f against naive\n", ratio,
                    naiveMs > 0 ? oursMs / naiveMs : 0);
        m_results.add(name + ", frame against raw GL with the same opaque treatment", oursMs, "ms")
            .baseline("raw GL, grouped, opaque unblended, fills cleared", rawMs)
            .ratioAtMost(1.5)
            .spreadOf(ours.wall)
            .cpuMs(centralMean(ours.cpu));
        m_results.add(name + ", frame against naive GL in drawing order", oursMs, "ms")
            .baseline("naive GL, in order, always blended", naiveMs)
            .spreadOf(ours.wall)
            .cpuMs(centralMean(ours.cpu));
        // The engine's own CPU time: its drawing thread's beyond the raw program's for the same quads,
        // whose GL calls cost the driver what ours do (llvmpipe shades the vertices and bins the
        // triangles on the calling thread); what is left is the director's frame, the visit, the
        // recording, the batching and the engine's GL calls beyond the fewest.
        const double oursSubmit = centralMean(ours.submit), rawSubmit = centralMean(base.submit);
        m_results.add(name + ", drawing thread CPU until glFinish", oursSubmit, "ms")
            .baseline("raw GL, grouped", rawSubmit)
            .spreadOf(ours.submit);
        se::bench::Figure& own =
            m_results.add(name + ", engine CPU outside the rasteriser", oursSubmit - rawSubmit, "ms");
        if (appScreen && quads > m_busiestAppQuads) {
            m_busiestAppQuads = quads;
            m_busiestAppOwn = &own;
        }
        m_results.add(name + ", draw calls", stats.drawCalls, "calls")
            .baseline("raw GL, grouped", groupedCalls);
        m_results.add(name + ", quads", double(quads), "quads");
        m_rows.push_back({name, oursMs, rawMs, naiveMs, ratio, stats.drawCalls, groupedCalls, inOrderCalls,
                          unsigned(quads)});
        if (!sameWhenReordered(visit)) {
            std::fprintf(stderr, "bench_render: %s: merging same-texture sprites changed the picture\n",
                         name.c_str());
            return false;
        }
        if (!m_shots.empty())
            shoot(name, visit, raw);
        return true;
    }

    // The target on the engine's own CPU time goes to the app screen with the most quads.
    void targetBusiestAppScreen(double limitMs) {
        if (m_busiestAppOwn)
            m_busiestAppOwn->atMost(limitMs);
    }

    // The last screen's visit into a queue that only records, in ms.
    double lastVisitMs() const { return m_visitMs; }

    void summary() const {
        std::printf(
            "\n  | screen | ours ms | raw ms | naive ms | ratio to raw | draw calls ours / raw / naive | "
            "quads |\n");
        for (const Row& r : m_rows)
            std::printf("  | %s | %.2f | %.2f | %.2f | %.2f | %u / %u / %u | %u |\n", r.name.c_str(), r.ours,
                        r.raw, r.naive, r.ratio, r.oursCalls, r.rawCalls, r.naiveCalls, r.quads);
    }

private:
    struct Row {
        std::string name;
        double ours, raw, naive, ratio;
        unsigned oursCalls, rawCalls, naiveCalls, quads;
    };

    // Our picture with the renderer free to merge same-texture sprites equals the one drawn in order.
    bool sameWhenReordered(const std::function<void(RenderQueue&)>& visit) {
        std::vector<uint8_t> inOrder(size_t(720) * 1280 * 4), reordered(inOrder.size());
        m_renderer.setReordering(false);
        ourFrame(visit);
        const bool read = m_renderer.readPixels(0, 0, 720, 1280, inOrder.data());
        m_renderer.setReordering(true);
        ourFrame(visit);
        return read && m_renderer.readPixels(0, 0, 720, 1280, reordered.data()) && inOrder == reordered;
    }

    // Both pictures of a screen as PNGs, to look at by eye.
    void shoot(const std::string& name, const std::function<void(RenderQueue&)>& visit,
               const std::function<void()>& raw) {
        std::string file;
        for (char c : name)
            file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        const std::string stem = m_shots + "/" + std::to_string(m_rows.size()) + "-" + file;
        ourFrame(visit);
        m_renderer.saveScreenshot(stem + ".png");
        raw();
        m_renderer.saveScreenshot(stem + "-raw.png");
    }

    EGLView& m_view;
    GLRenderer& m_renderer;
    Results& m_results;
    int m_frames;
    std::string m_shots;
    std::vector<Row> m_rows;
    double m_visitMs = 0;
    size_t m_busiestAppQuads = 0;
    se::bench::Figure* m_busiestAppOwn = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    int frames = 100;
    std::string shots; // --shots DIR: each screen as drawn, ours and raw, as PNGs
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::max(10, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--shots") == 0)
            shots = argv[i + 1];
    }

    RefPtr<EGLView> view(EGLView::create(720, 1280));
    if (!view) {
        std::fprintf(stderr, "bench_render: no headless EGL\n");
        return 1;
    }
    view->setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
    Director::getInstance().setOpenGLView(view.get());
    GLRenderer renderer;
    if (!renderer.init())
        return 1;

    std::printf("bench_render: 720 x 1280 headless EGL, %s, median of %d frames each (glFinish each), "
                "ours and raw alternating\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), frames);

    Results results("bench_render");
    Bench bench(*view, renderer, results, frames, shots);
    const AffineTransform root = view->getDesignToFramebufferTransform();
    {
        BusyScene sprites = buildBusyScene(false);
        const Samples ms =
            timeAlternating(frames, {[&] {
                                bench.ourFrame([&](RenderQueue& q) { sprites.scene->visit(q, root, 255); });
                            }})
                .front();
        const RenderStats stats = renderer.getStats();
        std::printf("  background + 2000 same-texture sprites: %.3f ms, %u draw calls, %u quads\n",
                    centralMean(ms.wall), stats.drawCalls, stats.quads);
        results.add("background + 2,000 same-texture sprites, draw calls", stats.drawCalls, "calls")
            .atMost(2);
        results.add("background + 2,000 same-texture sprites, frame", centralMean(ms.wall), "ms")
            .spreadOf(ms.wall);
    }

    {
        // Two textures alternating in drawing order, none overlapping another: a grid of 40 × 50.
        RefPtr<Texture> two[] = {patternTexture(16, 16, 3), patternTexture(16, 16, 4)};
        RefPtr<Scene> grid = Scene::create();
        for (int i = 0; i < 2000; ++i) {
            Sprite* sprite = Sprite::createWithTexture(two[i % 2].get());
            sprite->setPosition(9 + 18.f * float(i % 40), 12 + 25.6f * float(i / 40));
            grid->addChild(sprite);
        }
        bench.ourFrame([&](RenderQueue& q) { grid->visit(q, root, 255); });
        const RenderStats stats = renderer.getStats();
        std::printf("  2000 sprites of two interleaved textures: %u draw calls, %u quads\n", stats.drawCalls,
                    stats.quads);
        results.add("2,000 sprites of two interleaved textures, draw calls", stats.drawCalls, "calls")
            .atMost(4);
    }

    bool ok = true;
    {
        BusyScene busy = buildBusyScene(true);
        std::printf(
            "  (busiest screen: a background, 2000 + 100 sprites over 11 textures, 50 Korean labels)\n");
        const auto visit = [&](RenderQueue& q) { busy.scene->visit(q, root, 255); };
        ok = bench.compare("busiest screen", visit, visit, false);
        results.add("busiest screen, scene visit alone", bench.lastVisitMs(), "ms");
    }

    // The app's own screens as the app's frame loop draws them: the director's whole frame
    // recorded (which forgets what a quad covering the frame hides), then replayed into the
    // renderer; time stands still, so that every frame draws the picture the raw programs were given.
    FrameRecording recording;
    auto appFrame = [&recording](RenderQueue& q) {
        recording.begin(720, 1280, {0, 0, 0, 255});
        Director::getInstance().stepFrame(0, &recording);
        recording.replay(q);
        recording.releaseTextures();
    };
    auto asked = [](RenderQueue& q) { Director::getInstance().stepFrame(0, &q); };
    AppScreenRun run;
    run.atScreen = [&](const std::string& name) { ok = bench.compare(name, appFrame, asked, true) && ok; };
    std::string error;
    if (!runAppScreens(view.get(), run, error)) {
        std::fprintf(stderr, "bench_render: the app's screens: %s\n", error.c_str());
        ok = false;
    }
    bench.summary();
    bench.targetBusiestAppScreen(0.5);

    Director::reset();
    AutoreleasePool::current().drain();
    return results.finish(ok);
}
