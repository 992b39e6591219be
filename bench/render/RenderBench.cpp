// Frame time of the busiest screen through the scene graph and GLRenderer, beside a raw GL ES 2
// program drawing the same quads in the fewest calls, on a headless 720 × 1280 EGL surface.
#include "RawQuadBaseline.h"
#include "Results.h"

#include "base/AutoreleasePool.h"
#include "director/Director.h"
#include "image/Image.h"
#include "image/Texture.h"
#include "platform/egl/EGLView.h"
#include "render/gl/GLHeaders.h"
#include "render/gl/GLRenderer.h"
#include "scene/Label.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace se;
using se::bench::RawQuadBaseline;
using se::bench::RecordingQueue;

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
    RefPtr<Image> image(new Image());
    image->release();
    image->initWithRawData(pixels.data(), w, h);
    RefPtr<Texture> texture(new Texture());
    texture->release();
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds per frame (median) of each of two frame functions, each frame finished with
// glFinish; the two alternate so that both see the same machine load.
std::pair<double, double> timeAlternating(int frames, const std::function<void()>& a,
                                          const std::function<void()>& b) {
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 5; ++i) {
        a();
        b();
    }
    glFinish();
    std::vector<double> msA, msB;
    auto timed = [](const std::function<void()>& frame, std::vector<double>& out) {
        const auto t0 = Clock::now();
        frame();
        glFinish();
        out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    };
    for (int i = 0; i < frames; ++i) {
        timed(a, msA);
        timed(b, msB);
    }
    return {median(msA), median(msB)};
}

std::function<void()> ourFrame(GLRenderer& renderer, EGLView& view, Scene* scene) {
    return [&renderer, &view, scene] {
        glBindFramebuffer(GL_FRAMEBUFFER, view.getFramebuffer());
        renderer.setTargetSize(720, 1280);
        renderer.beginFrame({0, 0, 0, 255});
        scene->visit(renderer, view.getDesignToFramebufferTransform(), 255);
        renderer.endFrame();
    };
}

// The scene graph's share: visiting into a queue that only records.
double visitMs(Scene* scene, const AffineTransform& root, int frames) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        RecordingQueue sink;
        const auto t0 = Clock::now();
        scene->visit(sink, root, 255);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return median(ms);
}

} // namespace

int main(int argc, char** argv) {
    int frames = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::max(10, std::atoi(argv[i + 1]));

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

    std::printf("bench_render: 720 x 1280 headless EGL, %s, median of %d frames (glFinish each)\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), frames);

    bool met = true; // a missed target is the exit status too
    se::bench::Results results("bench_render");
    {
        BusyScene sprites = buildBusyScene(false);
        auto frame = ourFrame(renderer, *view, sprites.scene.get());
        const double ms = timeAlternating(frames, frame, [] {}).first;
        const RenderStats stats = renderer.getStats();
        std::printf("  background + 2000 same-texture sprites: %.3f ms, %u draw calls, %u quads\n", ms,
                    stats.drawCalls, stats.quads);
        results.add("background + 2,000 same-texture sprites, draw calls", stats.drawCalls, "calls")
            .atMost(2);
        results.add("background + 2,000 same-texture sprites, frame", ms, "ms").runs(frames);
        if (stats.drawCalls > 2) {
            std::printf("  TARGET MISSED: more than 2 draw calls for one shared texture\n");
            met = false;
        }
    }

    BusyScene busy = buildBusyScene(true);
    const AffineTransform root = view->getDesignToFramebufferTransform();
    RecordingQueue recording;
    busy.scene->visit(recording, root, 255);
    RawQuadBaseline baseline;
    if (!baseline.init(recording.batches)) {
        std::fprintf(stderr, "bench_render: baseline setup failed\n");
        return 1;
    }
    unsigned baselineCalls = 0;
    RenderStats stats;
    auto ours = ourFrame(renderer, *view, busy.scene.get());
    auto raw = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, view->getFramebuffer());
        baselineCalls = baseline.drawFrame(720, 1280);
    };
    const auto [oursMs, rawMs] = timeAlternating(
        frames,
        [&] {
            ours();
            stats = renderer.getStats();
        },
        raw);
    const double visit = visitMs(busy.scene.get(), root, frames);

    const double ratio = rawMs > 0 ? oursMs / rawMs : 0;
    std::printf("  busiest screen (bg, 2000 + 100 sprites over 11 textures, 50 Korean labels):\n");
    std::printf("    scene graph + GLRenderer: %.3f ms, %u draw calls, %u quads (visit alone %.3f ms)\n",
                oursMs, stats.drawCalls, stats.quads, visit);
    std::printf("    raw GL baseline:          %.3f ms, %u draw calls\n", rawMs, baselineCalls);
    std::printf("    ratio: %.2f (target <= 1.5)%s\n", ratio, ratio > 1.5 ? "  TARGET MISSED" : "");

    met = met && ratio <= 1.5;
    results.add("busiest screen, frame", oursMs, "ms")
        .baseline("raw GL, same quads", rawMs)
        .ratioAtMost(1.5)
        .runs(frames);
    results.add("busiest screen, draw calls", stats.drawCalls, "calls").baseline("raw GL", baselineCalls);
    results.add("busiest screen, scene visit alone", visit, "ms");

    busy = {};
    Director::reset();
    AutoreleasePool::current().drain();
    return results.finish(met);
}
