/*
 * Drives a real SDL window view with synthetic events and checks what reaches the engine. Each
 * test calls open, which creates the view, hands it to the Director and registers touch and key
 * listeners that append to the fixture's records. Events pushed into SDL's queue are handled when
 * pollEvents runs, so a test pushes, polls, then compares the records or asks the view for its
 * state. The drawing tests run a GLRenderer on the view's context and read pixels back.
 */
#include "se/platform/sdl/SDLView.h"
#include "se/base/AutoreleasePool.h"
#include "se/director/Director.h"
#include "se/input/EventDispatcher.h"
#include "se/platform/Application.h"
#include "se/render/gl/GLRenderer.h"

#include <SDL.h>

#include <cstdio>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace se {
namespace {

// SDL's offscreen video driver gives a real window object and GL ES context without a display.
class SDLViewTest : public ::testing::Test {
protected:
    void open(int width, int height) {
        // SDL picks its video driver when the video subsystem starts, so the variable has to be
        // set before the view is created.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        SDLView* view = SDLView::create("Sorvane", width, height);
        if (!view)
            GTEST_SKIP() << "SDL cannot open an offscreen GL ES window here";
        m_view = view;
        m_view->setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
        Director::getInstance().setOpenGLView(view);

        auto* touch = EventListenerTouchOneByOne::create();
        touch->onTouchBegan = [this](Touch* t, Event*) {
            m_touches.push_back({TouchPhase::Began, t->getLocation()});
            return true;
        };
        touch->onTouchMoved = [this](Touch* t, Event*) {
            m_touches.push_back({TouchPhase::Moved, t->getLocation()});
        };
        touch->onTouchEnded = [this](Touch* t, Event*) {
            m_touches.push_back({TouchPhase::Ended, t->getLocation()});
        };
        Director::getInstance().getEventDispatcher().addEventListenerWithFixedPriority(touch, 1);
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyPressed = [this](KeyCode k, Event*) { m_keys.push_back({k, true}); };
        keys->onKeyReleased = [this](KeyCode k, Event*) { m_keys.push_back({k, false}); };
        Director::getInstance().getEventDispatcher().addEventListenerWithFixedPriority(keys, 1);
    }

    // The director goes first because open gave it the view and the listeners that capture this
    // fixture; then the fixture's own reference, then whatever the autorelease pool still holds.
    void TearDown() override {
        Director::reset();
        m_view.reset();
        AutoreleasePool::current().drain();
        unsetenv("SDL_VIDEODRIVER");
    }

    // Coordinates are window pixels with y down. SDL_Event is a union, so only the member that
    // matches the type is filled. SDL copies the event into its queue, which lets the local go out
    // of scope before pollEvents.
    void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }

    // The scancode is filled in as well as the keycode, because a letter key is expected to arrive
    // as kScancodeKeyBase plus its scancode.
    void key(Uint32 type, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        SDL_PushEvent(&e);
    }

    struct TouchRecord {
        TouchPhase phase;
        Vec2 at;
    };
    struct KeyRecord {
        KeyCode code;
        bool pressed;
        bool operator==(const KeyRecord&) const = default;
    };

    RefPtr<SDLView> m_view;
    std::vector<TouchRecord> m_touches;
    std::vector<KeyRecord> m_keys;
};

TEST_F(SDLViewTest, GivesAGLES2ContextTheRendererCanUse) {
    open(90, 160);
    EXPECT_TRUE(m_view->isOpenGLReady());
    EXPECT_EQ(m_view->getFrameSize(), Size(90, 160));
    GLRenderer renderer;
    ASSERT_TRUE(renderer.init());
    renderer.setTargetSize(90, 160);
    renderer.beginFrame({10, 200, 30, 255});
    renderer.endFrame();
    uint8_t p[4];
    // Read before the swap: once swapped, the back buffer's content is no longer guaranteed.
    ASSERT_TRUE(renderer.readPixels(45, 80, 1, 1, p));
    EXPECT_EQ((Color4B{p[0], p[1], p[2], p[3]}), (Color4B{10, 200, 30, 255}));
    m_view->swapBuffers();
}

// Frames drawn only where they changed trust the age the view gives: the back buffer must then
// hold the picture of the frame drawn that many swaps ago.
TEST_F(SDLViewTest, BackBufferHoldsThePictureOfTheFrameItsAgeNames) {
    open(90, 160);
    GLRenderer renderer;
    ASSERT_TRUE(renderer.init());
    renderer.setTargetSize(90, 160);
    std::vector<Color4B> drawn;
    int known = 0;
    for (int frame = 0; frame < 6; ++frame) {
        const int age = m_view->getBufferAge();
        ASSERT_GE(age, GLView::kBufferAgeUntold);
        // Age 1 means the last frame drawn. At frame 3 with age 2, drawn holds three colours and
        // index 3 - 2 = 1 is the one expected. An age of zero or less, or one reaching back before
        // the first frame, names no picture to compare.
        if (age > 0 && size_t(age) <= drawn.size()) {
            uint8_t p[4];
            ASSERT_TRUE(renderer.readPixels(45, 80, 1, 1, p));
            EXPECT_EQ((Color4B{p[0], p[1], p[2], p[3]}), drawn[drawn.size() - size_t(age)])
                << "frame " << frame;
            ++known;
        }
        // Red climbs from 0 to 200 and green falls from 200 to 50 over the six frames, so each
        // colour is distinct and fits a byte.
        const Color4B colour{uint8_t(40 * frame), uint8_t(200 - 30 * frame), 77, 255};
        renderer.beginFrame(colour);
        renderer.endFrame();
        drawn.push_back(colour);
        m_view->swapBuffers();
    }
    if (known == 0)
        GTEST_SKIP() << "this surface tells no buffer age, so no picture was checked against it";
}

TEST_F(SDLViewTest, WindowTallerThanTheDisplayOpensScaledDownWithDesignUnitsKept) {
    open(90, 160); // SDL's video is up from here on
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0) << SDL_GetError();
    // Multiplying before dividing keeps the integers close to 9:16: a display 1000 high asks for
    // 900 × 1600.
    const int width = display.h * 9 / 10, height = display.h * 16 / 10; // half again as tall
    // The first view and its listeners must be gone before open runs again, or the one press below
    // could be recorded twice.
    Director::reset();
    m_view.reset();
    AutoreleasePool::current().drain();
    open(width, height);

    const Size frame = m_view->getFrameSize();
    EXPECT_LE(frame.height, display.h);
    EXPECT_LT(frame.width, width);
    EXPECT_NEAR(frame.width / frame.height, 9.0f / 16.0f, 0.01f); // its shape kept
    int x = 0, y = 0;
    SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &x, &y);
    EXPECT_GE(y, display.y);
    EXPECT_GE(x, display.x);
    // The middle of the smaller window is still the middle of the design.
    mouse(SDL_MOUSEBUTTONDOWN, int(frame.width / 2), int(frame.height / 2));
    m_view->pollEvents();
    ASSERT_EQ(m_touches.size(), 1u);
    // 720 / frame.width is design units per pixel, so the tolerance is one and a half pixels. It
    // absorbs the halves cut off by the int casts: a frame 450 wide allows 2.4 units.
    EXPECT_NEAR(m_touches[0].at.x, 360, 720 / frame.width * 1.5f);
    EXPECT_NEAR(m_touches[0].at.y, 640, 1280 / frame.height * 1.5f);
}

TEST_F(SDLViewTest, MouseIsTheSingleTouchInDesignUnitsThroughTheLetterbox) {
    // 160 × 160: scale 0.125, design area 90 wide starting 35 pixels in.
    open(160, 160);
    // Subtract the bar, divide by the scale and flip y: pixel (80, 80) gives x = (80 - 35) / 0.125
    // = 360 and y = (160 - 80) / 0.125 = 640.
    mouse(SDL_MOUSEBUTTONDOWN, 35, 0);
    mouse(SDL_MOUSEMOTION, 80, 80);
    mouse(SDL_MOUSEBUTTONUP, 125, 160);
    mouse(SDL_MOUSEMOTION, 10, 10); // no button held: not a touch
    m_view->pollEvents();
    ASSERT_EQ(m_touches.size(), 3u);
    const TouchRecord expected[] = {
        {TouchPhase::Began, {0, 1280}}, {TouchPhase::Moved, {360, 640}}, {TouchPhase::Ended, {720, 0}}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_touches[i].phase, expected[i].phase) << i;
        EXPECT_NEAR(m_touches[i].at.x, expected[i].at.x, 1e-3) << i;
        EXPECT_NEAR(m_touches[i].at.y, expected[i].at.y, 1e-3) << i;
    }
}

TEST_F(SDLViewTest, EscapeAndBackspaceAreTheBackKey) {
    open(90, 160);
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_BACKSPACE);
    key(SDL_KEYUP, SDLK_RETURN);
    key(SDL_KEYUP, SDLK_a);
    m_view->pollEvents();
    // Records are expected in the order the events were pushed, with Escape and Backspace giving
    // the same code.
    const std::vector<KeyRecord> expected{{KeyCode::Back, true},
                                          {KeyCode::Back, false},
                                          {KeyCode::Back, false},
                                          {KeyCode::Enter, false},
                                          {KeyCode(SDLView::kScancodeKeyBase + SDL_SCANCODE_A), false}};
    EXPECT_EQ(m_keys, expected);
}

TEST_F(SDLViewTest, QuitRequestClosesTheWindow) {
    open(90, 160);
    EXPECT_FALSE(m_view->windowShouldClose());
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    m_view->pollEvents();
    EXPECT_TRUE(m_view->windowShouldClose());
}

TEST_F(SDLViewTest, AnExposedWindowAsksForTheNextFrameToBeDrawn) {
    open(90, 160);
    m_view->pollEvents(); // whatever the window's opening queued
    // Taking a request also clears it, so one left from the opening cannot be mistaken for an
    // answer to the key event.
    m_view->takeRedrawRequest();
    key(SDL_KEYUP, SDLK_a);
    m_view->pollEvents();
    EXPECT_FALSE(m_view->takeRedrawRequest());
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    SDL_PushEvent(&e);
    m_view->pollEvents();
    EXPECT_TRUE(m_view->takeRedrawRequest());
    EXPECT_FALSE(m_view->takeRedrawRequest());
}

// A window's minimise and restore go to whoever drives the app (a session notes them as it notes
// the host's pause and resume), once each.
TEST_F(SDLViewTest, MinimiseAndRestoreGoToTheBackgroundListener) {
    open(90, 160);
    m_view->pollEvents(); // whatever the window's opening queued
    std::vector<bool> heard;
    m_view->setBackgroundListener([&](bool toBackground) { heard.push_back(toBackground); });
    const auto windowEvent = [](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        SDL_PushEvent(&e);
    };
    // Each event is sent twice in a row; the repeat changes nothing, so four events give two
    // calls.
    for (Uint8 what : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED,
                       SDL_WINDOWEVENT_RESTORED})
        windowEvent(what);
    m_view->pollEvents();
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace se
