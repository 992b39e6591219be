/*
 * Checks mixing by adding voices with short hand-written sample lists, rendering a few frames and
 * comparing them with sums worked out by hand. Output is interleaved stereo, so the left channel
 * of frame i is out[2 * i]. The mixers run at rate 100, so a sound of rate 100 at pitch 1 moves on
 * one source frame per output frame. Successive renders on one mixer continue from where its
 * voices stopped, which the pause and restart tests rely on.
 */
#include "se/audio/Mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using se::Mixer;
using se::SoundData;

std::shared_ptr<const SoundData> sound(int rate, int channels, std::vector<float> samples) {
    auto s = std::make_shared<SoundData>();
    s->sampleRate = rate;
    s->channels = channels;
    s->samples = std::move(samples);
    return s;
}

std::vector<float> render(Mixer& mixer, size_t frames) {
    std::vector<float> out(frames * 2, 99.0f); // mix must overwrite, not add to, what was there
    mixer.mix(out.data(), frames);
    return out;
}

struct GainPanCase {
    const char* name;
    float pan, gain;
    float left, right;
};

class MixerGainPanTest : public ::testing::TestWithParam<GainPanCase> {};

TEST_P(MixerGainPanTest, MonoSoundIsSpreadByPanAndScaledByGain) {
    const auto& c = GetParam();
    Mixer mixer(100);
    // The braces give loop, pitch, pan and gain in that order; the voice doesn't loop, so its two
    // samples cover just the two frames rendered.
    mixer.addVoice(1, sound(100, 1, {0.5f, 0.5f}), {false, 1.0f, c.pan, c.gain});
    const auto out = render(mixer, 2);
    EXPECT_FLOAT_EQ(out[0], c.left);
    EXPECT_FLOAT_EQ(out[1], c.right);
    EXPECT_FLOAT_EQ(out[2], c.left);
    EXPECT_FLOAT_EQ(out[3], c.right);
}

// Pan only turns down the side it moves away from: at 0.5 the left is 0.5 * (1 - 0.5) = 0.25 while
// the right keeps its full 0.5. A pan of -3 acts as -1, and a negative gain gives silence instead
// of an inverted signal.
INSTANTIATE_TEST_SUITE_P(Cases, MixerGainPanTest,
                         ::testing::Values(GainPanCase{"Centre", 0.0f, 1.0f, 0.5f, 0.5f},
                                           GainPanCase{"Left", -1.0f, 1.0f, 0.5f, 0.0f},
                                           GainPanCase{"Right", 1.0f, 1.0f, 0.0f, 0.5f},
                                           GainPanCase{"HalfRight", 0.5f, 1.0f, 0.25f, 0.5f},
                                           GainPanCase{"HalfGain", 0.0f, 0.5f, 0.25f, 0.25f},
                                           GainPanCase{"PanClamped", -3.0f, 1.0f, 0.5f, 0.0f},
                                           GainPanCase{"NegativeGainIsSilence", 0.0f, -1.0f, 0.0f, 0.0f}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct PitchCase {
    const char* name;
    int sourceRate;
    float pitch;
    std::vector<float> expected; // left channel of the first frames
};

class MixerPitchTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(MixerPitchTest, ResamplesByPitchAndRateWithLinearInterpolation) {
    const auto& c = GetParam();
    Mixer mixer(100);
    mixer.addVoice(1, sound(c.sourceRate, 1, {0.0f, 0.2f, 0.4f, 0.6f, 0.8f}), {false, c.pitch, 0.0f, 1.0f});
    const auto out = render(mixer, c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_NEAR(out[2 * i], c.expected[i], 1e-6) << "frame " << i;
}

// The source position advances by pitch * sourceRate / 100 per output frame. OctaveDown steps by
// 0.5, so frame 1 falls halfway between 0.0 and 0.2 and reads 0.1; HalfRateSourceOctaveUp steps by
// 1 and reads the samples as they are. The closing 0.0 in the first two cases lies past the last
// sample.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixerPitchTest,
    ::testing::Values(PitchCase{"Unchanged", 100, 1.0f, {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.0f}},
                      PitchCase{"OctaveUp", 100, 2.0f, {0.0f, 0.4f, 0.8f, 0.0f}},
                      PitchCase{"OctaveDown", 100, 0.5f, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}},
                      PitchCase{"HalfRateSource", 50, 1.0f, {0.0f, 0.1f, 0.2f, 0.3f}},
                      PitchCase{"HalfRateSourceOctaveUp", 50, 2.0f, {0.0f, 0.2f, 0.4f}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(MixerTest, StereoSourceKeepsItsChannels) {
    Mixer mixer(100);
    mixer.addVoice(1, sound(100, 2, {0.1f, -0.3f, 0.2f, -0.4f}), {});
    const auto out = render(mixer, 2);
    EXPECT_FLOAT_EQ(out[0], 0.1f);
    EXPECT_FLOAT_EQ(out[1], -0.3f);
    EXPECT_FLOAT_EQ(out[2], 0.2f);
    EXPECT_FLOAT_EQ(out[3], -0.4f);
}

TEST(MixerTest, OneShotEndsAndIsDroppedWhileALoopWrapsAround) {
    Mixer mixer(100);
    mixer.addVoice(1, sound(100, 1, {0.1f, 0.2f, 0.3f}), {false});
    mixer.addVoice(2, sound(100, 1, {0.01f, 0.02f}), {true});
    const auto out = render(mixer, 5);
    // Frame 2 is 0.3 + 0.01, as the two-sample loop has wrapped to its start; from frame 3 on only
    // the loop is heard.
    const float expected[] = {0.11f, 0.22f, 0.31f, 0.02f, 0.01f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(out[2 * i], expected[i], 1e-6) << i;
    EXPECT_FALSE(mixer.hasVoice(1));
    EXPECT_TRUE(mixer.hasVoice(2));
}

TEST(MixerTest, PausedVoiceIsSilentAndResumesWhereItStopped) {
    Mixer mixer(100);
    mixer.addVoice(7, sound(100, 1, {0.1f, 0.2f, 0.3f, 0.4f}), {});
    EXPECT_FLOAT_EQ(render(mixer, 1)[0], 0.1f);
    mixer.setPaused(7, true);
    EXPECT_TRUE(mixer.isPaused(7));
    // Index 4 is the left channel of the third paused frame.
    EXPECT_FLOAT_EQ(render(mixer, 3)[4], 0.0f);
    mixer.setPausedIf([](unsigned id) { return id == 7; }, false);
    // The three frames rendered while paused didn't move the position, so the second sample comes
    // next.
    EXPECT_FLOAT_EQ(render(mixer, 1)[0], 0.2f);
}

TEST(MixerTest, SumIsClampedAndRemovedVoicesFallSilent) {
    Mixer mixer(100);
    mixer.addVoice(1, sound(100, 1, {0.8f, 0.8f}), {true});
    mixer.addVoice(2, sound(100, 1, {0.8f, 0.8f}), {true});
    // Gain may exceed 1: this voice adds -0.9 * 4 = -3.6, so the sum is 1.6 - 3.6 = -2, clamped to
    // -1. Limiting each voice by itself would give 0.6 instead.
    mixer.addVoice(3, sound(100, 1, {-0.9f}), {true, 1.0f, 0.0f, 4.0f});
    auto out = render(mixer, 1);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    mixer.removeVoice(3);
    EXPECT_FLOAT_EQ(render(mixer, 1)[0], 1.0f);
    mixer.removeIf([](unsigned) { return true; });
    EXPECT_EQ(mixer.voiceCount(), 0u);
    EXPECT_FLOAT_EQ(render(mixer, 1)[0], 0.0f);
}

TEST(MixerTest, AddingWithAnIdInUseRestartsThatVoice) {
    Mixer mixer(100);
    auto s = sound(100, 1, {0.1f, 0.2f, 0.3f});
    mixer.addVoice(1, s, {});
    // Moves the voice on to its third sample, so without a restart the last check would read 0.3,
    // not 0.1.
    render(mixer, 2);
    mixer.addVoice(1, s, {});
    EXPECT_EQ(mixer.voiceCount(), 1u);
    EXPECT_FLOAT_EQ(render(mixer, 1)[0], 0.1f);
}

} // namespace
