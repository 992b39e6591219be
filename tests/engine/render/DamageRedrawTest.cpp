// Frames drawn only where they changed, onto the picture the view kept, against the same frames
// drawn whole: every pixel read back must be the same, frame after frame of animation.
#include "CaseName.h"
#include "HeadlessView.h"

#include "se/actions/ActionComposite.h"
#include "se/actions/ActionFade.h"
#include "se/actions/ActionInstant.h"
#include "se/actions/ActionTransform.h"
#include "se/platform/loop/AppLoop.h"
#include "se/platform/loop/PlatformView.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLPixels.h"
#include "se/scene/Label.h"
#include "se/scene/LayerColor.h"
#include "se/scene/ProgressTimer.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"
#include "se/widgets/ScrollView.h"

#include <cstdio>
#include <vector>

namespace se::test {
namespace {

constexpr int kWidth = 180, kHeight = 320; // the design's 720 x 1280 at a quarter: edges fall between pixels
constexpr float kInterval = 1.f / 60;

// A w x h picture whose colour and alpha vary across it, with a transparent border: blended
// edges and filtering show in every pixel it touches.
RefPtr<Texture> patternTexture(int w, int h, uint8_t seed) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            pixels.insert(pixels.end(),
                          {uint8_t(seed + x * 37), uint8_t(seed * 3 + y * 23), uint8_t(x * y + seed),
                           uint8_t(border ? 0 : 128 + (x + y) * 9 % 128)});
        }
    RefPtr<Image> image = makeRef<Image>();
    image->initWithRawData(pixels.data(), w, h);
    RefPtr<Texture> texture = makeRef<Texture>();
    texture->initWithImage(image.get());
    return texture;
}

// A headless view standing in for a surface that cannot tell what its back buffer holds (an SDL
// window without EGL_EXT_buffer_age): the loop keeps the picture itself and copies it over.
class UntoldAgeView : public EGLView {
public:
    static UntoldAgeView* create(int width, int height) {
        auto* view = new UntoldAgeView();
        if (!view->init(width, height)) {
            view->release();
            return nullptr;
        }
        view->autorelease();
        return view;
    }
    int getBufferAge() override { return kBufferAgeUntold; }
};

// The menu's kinds of movement on one screen: a fading picture, a jumping character, a spinner,
// a loading bar, a strip scrolling inside its clip, and a toast that comes and goes.
class AnimatedApp : public Application {
public:
    RefPtr<Scene> scene;
    ScrollView* strip = nullptr; // held by the scene
    RefPtr<ProgressTimer> bar;
    std::vector<RefPtr<Texture>> textures;
    bool ageUntold = false;
    bool withBackground = true; // false: the clear shows wherever nothing is drawn

    Sprite* sprite(const RefPtr<Texture>& texture, Vec2 position, float scale) {
        Sprite* s = Sprite::createWithTexture(texture.get());
        s->setPosition(position);
        s->setScale(scale);
        return s;
    }

    bool applicationDidFinishLaunching() override {
        Director& director = Director::getInstance();
        ViewOptions o;
        o.headless = true;
        o.width = kWidth;
        o.height = kHeight;
        GLView* view = ageUntold ? UntoldAgeView::create(kWidth, kHeight) : createPlatformView("Sorvane", o);
        if (!view)
            return false;
        director.setOpenGLView(view);
        director.getOpenGLView()->setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
        director.setAnimationInterval(kInterval);
        for (uint8_t seed : {11, 60, 99, 140, 200})
            textures.push_back(patternTexture(12, 12, seed));
        textures.push_back(solidTexture({250, 240, 230, 255}, 8, 8));

        scene = Scene::create();
        Sprite* background = sprite(textures[5], {360, 640}, 1);
        background->setScaleX(720.f / 8);
        background->setScaleY(1280.f / 8);
        if (withBackground)
            scene->addChild(background);

        Sprite* fading = sprite(textures[0], {441, 1196}, 14);
        fading->runAction(RepeatForever::create(
            Sequence::create(DelayTime::create(0.1f), FadeOut::create(0.3f), FadeIn::create(0.3f))));
        scene->addChild(fading);

        Sprite* character = sprite(textures[1], {471, 1008}, 11);
        character->runAction(RepeatForever::create(JumpBy::create(0.5f, Vec2(0, 0), 50, 1)));
        scene->addChild(character);

        Sprite* spinner = sprite(textures[2], {360, 640}, 9);
        spinner->runAction(RepeatForever::create(RotateBy::create(1.0f, 260)));
        scene->addChild(spinner);

        bar = ProgressTimer::create(sprite(textures[3], {0, 0}, 1));
        bar->setMidpoint({0, 0.5f});
        bar->setBarChangeRate({1, 0});
        bar->setPosition({360, 420});
        bar->setScaleX(40);
        bar->setScaleY(3);
        scene->addChild(bar.get());

        strip = ScrollView::create();
        strip->setDirection(ScrollView::Direction::Horizontal);
        strip->setContentSize({720, 190});
        strip->setPosition({0, 150});
        strip->setInnerContainerSize({1600, 190});
        for (int i = 0; i < 10; ++i) {
            Sprite* cell = sprite(textures[size_t(i % 5)], {88.f + 159.f * float(i), 97}, 10);
            strip->addChild(cell);
        }
        scene->addChild(strip);
        director.runWithScene(scene.get());
        return true;
    }

    // A toast as the app shows one: a bar and a line of text, faded in, held, faded out, gone.
    void showToast() {
        LayerColor* toast = LayerColor::create({35, 35, 35, 230}, 720, 69);
        toast->setPosition({0, 560});
        toast->setOpacity(0);
        Label* text = Label::createWithSystemFont("사진을 저장했습니다", "", 30);
        text->setPosition({360, 34});
        text->setTextColor({255, 255, 255, 255});
        toast->addChild(text);
        toast->runAction(Sequence::create(FadeTo::create(0.1f, 230), DelayTime::create(0.2f),
                                          FadeOut::create(0.2f), RemoveSelf::create()));
        scene->addChild(toast, 10);
    }
};

struct Surface {
    const char* name;
    bool ageUntold;
    bool background = true;
};

class DamageRedraw : public ::testing::TestWithParam<Surface> {
protected:
    void SetUp() override {
        m_app.ageUntold = GetParam().ageUntold;
        m_app.withBackground = GetParam().background;
        m_loop = std::make_unique<AppLoop>(m_app);
        if (!m_loop->start())
            GTEST_SKIP() << "EGL cannot initialise on this machine";
        // The frame drawn whole for comparison goes into a framebuffer of its own.
        glGenFramebuffers(1, &m_framebuffer);
        glGenRenderbuffers(1, &m_colour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        m_loop->getView()->makeCurrent();
    }
    void TearDown() override {
        if (m_loop && m_loop->isStarted()) {
            m_loop->getView()->makeCurrent();
            glDeleteFramebuffers(1, &m_framebuffer);
            glDeleteRenderbuffers(1, &m_colour);
        }
        m_app.scene.reset();
        m_app.strip = nullptr;
        m_app.bar.reset();
        m_app.textures.clear();
        m_loop.reset();
        Director::reset();
        AutoreleasePool::current().drain();
    }

    static std::vector<uint8_t> pixelsOf(unsigned framebuffer) {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        EXPECT_TRUE(gl::readPixels(framebuffer, 0, 0, kWidth, kHeight, pixels.data()));
        return pixels;
    }
    // What the view shows: its own framebuffer.
    std::vector<uint8_t> shownPixels() {
        return pixelsOf(static_cast<EGLView*>(m_loop->getView())->getFramebuffer());
    }

    // The running scene as it stands, drawn whole into the framebuffer of our own.
    std::vector<uint8_t> wholeRedraw() {
        GLRenderer& renderer = *m_loop->getRenderer();
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        renderer.setTargetSize(kWidth, kHeight);
        renderer.beginFrame({0, 0, 0, 255});
        m_app.scene->visit(renderer, m_loop->getView()->getDesignToFramebufferTransform(), 255);
        renderer.endFrame();
        std::vector<uint8_t> pixels = pixelsOf(m_framebuffer);
        m_loop->getView()->makeCurrent();
        return pixels;
    }

    // Where the two pictures differ: the count of pixels and the first one.
    static std::string difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t count = 0, first = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3])
                if (count++ == 0)
                    first = i / 4;
        char text[160];
        std::snprintf(text, sizeof text, "%zu pixels differ, the first at (%zu, %zu)", count, first % kWidth,
                      first / kWidth);
        return text;
    }

    AnimatedApp m_app;
    std::unique_ptr<AppLoop> m_loop;
    GLuint m_framebuffer = 0, m_colour = 0;
};

TEST_P(DamageRedraw, EveryFrameShowsWhatAWholeRedrawShows) {
    constexpr int kFrames = 75;
    int drawn = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame == 8 || frame == 40)
            m_app.showToast();
        // The strip scrolls left by a few pixels a frame, then back; the bar fills.
        const float scroll = frame < 40 ? -7.f * float(frame) : -7.f * float(80 - frame);
        m_app.strip->setInnerContainerPosition({scroll, 0});
        m_app.bar->setPercentage(float(frame % 50) * 2);
        const FrameOutcome outcome = m_loop->drawFrame(kInterval);
        ASSERT_NE(outcome, FrameOutcome::None);
        if (outcome != FrameOutcome::Drawn)
            continue;
        ++drawn;
        const std::vector<uint8_t> kept = shownPixels();
        const std::vector<uint8_t> whole = wholeRedraw();
        ASSERT_TRUE(kept == whole) << "frame " << frame << ": " << difference(kept, whole);
    }
    // Something moves in every frame, and after the first, all were drawn in part.
    EXPECT_EQ(drawn, kFrames);
    EXPECT_EQ(m_loop->getFramesDrawnInPart(), static_cast<unsigned long>(kFrames - 1));
}

const Surface kSurfaces[] = {
    {"keepsItsPicture", false},                    // the headless view's framebuffer
    {"tellsNoAge", true},                          // the loop's kept framebuffer, copied over
    {"keepsItsPictureOverTheClear", false, false}, // no opaque background: areas are cleared
};
INSTANTIATE_TEST_SUITE_P(Surfaces, DamageRedraw, ::testing::ValuesIn(kSurfaces),
                         [](const auto& caseInfo) { return sorvane::test::caseName(caseInfo.param.name); });

} // namespace
} // namespace se::test
