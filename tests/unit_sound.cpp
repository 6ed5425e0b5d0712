// The sound module on its silent device: what it mixes is rendered into memory and measured.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "log_fixture.h"
#include "temp_dir.h"
#include "tarngl/sound.h"
#include "tarngl/testing.h"

namespace {

constexpr int32_t RATE = TARNGL_SOUND_SILENT_RATE;
constexpr double PI = 3.14159265358979;

// OpenAL Soft reads its list of backends once, at its first use: with none, the module finds no
// playback device on any machine and runs on its silent device.
void pretend_no_device() {
    setenv("ALSOFT_DRIVERS", "none", 1);
}

void write_wav(const std::string &path, int32_t channels, double seconds,
               const std::function<float(int64_t frame, int32_t channel)> &sample,
               int32_t format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info = {};
    info.samplerate = RATE;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    int64_t frames = (int64_t)(seconds * RATE);
    std::vector<float> data(frames * channels);
    for (int64_t f = 0; f < frames; f++)
        for (int32_t c = 0; c < channels; c++)
            data[f * channels + c] = sample(f, c);
    ASSERT_EQ(sf_writef_float(file, data.data(), frames), frames);
    sf_close(file);
}

// 441 Hz: one period is exactly 100 frames.
float sine(int64_t frame, double amplitude) {
    return (float)(amplitude * std::sin(2 * PI * 441.0 * (double)frame / RATE));
}

// The test sounds, written once per process into a directory of its own.
struct Files {
    TempDir tmp;
    std::string dir = tmp.path;
    std::string sine;   // 0.5 s, mono, amplitude 0.5
    std::string quiet;  // the same at amplitude 0.25
    std::string late;   // 3 s, mono: silence, then the tone from 2.5 s on
    std::string stereo; // 0.5 s, the tone on the left channel only
    std::string flac;   // the sine as FLAC
    std::string ogg;    // the sine as Ogg Vorbis
    std::string text;   // not a sound
    std::string missing;

    Files() {
        sine = dir + "/sine.wav";
        quiet = dir + "/quiet.wav";
        late = dir + "/late.wav";
        stereo = dir + "/stereo.wav";
        text = dir + "/text.wav";
        flac = dir + "/sine.flac";
        ogg = dir + "/sine.ogg";
        missing = dir + "/missing.wav";
        write_wav(sine, 1, 0.5, [](int64_t f, int32_t) { return ::sine(f, 0.5); });
        write_wav(quiet, 1, 0.5, [](int64_t f, int32_t) { return ::sine(f, 0.25); });
        write_wav(late, 1, 3.0,
                  [](int64_t f, int32_t) { return f < RATE * 5 / 2 ? 0.0f : ::sine(f, 0.5); });
        write_wav(stereo, 2, 0.5,
                  [](int64_t f, int32_t c) { return c == 0 ? ::sine(f, 0.5) : 0.0f; });
        write_wav(
            flac, 1, 0.5, [](int64_t f, int32_t) { return ::sine(f, 0.5); },
            SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        write_wav(
            ogg, 1, 0.5, [](int64_t f, int32_t) { return ::sine(f, 0.5); },
            SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        FILE *file = fopen(text.c_str(), "w");
        fputs("not a sound at all\n", file);
        fclose(file);
    }
};

const Files &files() {
    static Files f;
    return f;
}

std::vector<float> render(int32_t frames) {
    std::vector<float> out(2 * frames, 0.0f);
    _tarngl_sound_render(out.data(), frames);
    return out;
}

// Largest magnitude in the next frames of one channel (0 left, 1 right) or both (-1).
float peak(int32_t frames, int32_t channel = -1) {
    std::vector<float> out = render(frames);
    float p = 0;
    for (size_t i = 0; i < out.size(); i++)
        if (channel < 0 || (int32_t)(i % 2) == channel) p = std::max(p, std::fabs(out[i]));
    return p;
}

// Steady level of what plays now: the first frames are skipped, they may still be fading in.
float level(int32_t channel = -1) {
    render(1024);
    return peak(4410, channel);
}

int32_t zero_crossings(int32_t frames) {
    std::vector<float> out = render(frames);
    int32_t n = 0;
    for (int32_t f = 1; f < frames; f++)
        if ((out[2 * f] < 0) != (out[2 * f - 2] < 0)) n++;
    return n;
}

class Sound : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pretend_no_device();
        files();
    }
    void SetUp() override {
        tarngl_sound_init();
        ASSERT_TRUE(_tarngl_sound_is_silent());
    }
    void TearDown() override { tarngl_sound_shutdown(); }
};

} // namespace

// ---- The device

TEST(SoundDevice, RunsSilentWithoutAPlaybackDevice) {
    pretend_no_device();
    testing::internal::CaptureStdout();
    tarngl_sound_init();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, testing::HasSubstr("No sound device, running silent"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_TRUE(_tarngl_sound_is_silent());
    EXPECT_EQ(peak(1000), 0.0f);
    tarngl_sound_shutdown();
}

// OpenAL Soft reads its list of drivers once per process, so each start runs in a child with
// the null driver, a playback device that always opens: only a start that skips the search for
// a device ends up silent. The exit status says which device each start took.
TEST(SoundDeathTest, SilentStartTakesTheSilentDeviceEvenWhereAPlaybackDeviceOpens) {
    struct Case {
        const char *name;
        void (*start)();
        int status; // 0: silent, 1: a playback device
    };
    const Case cases[] = {
        {"tarngl_sound_init", tarngl_sound_init, 1},
        {"tarngl_sound_init_silent", tarngl_sound_init_silent, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                setenv("ALSOFT_DRIVERS", "null", 1);
                c.start();
                bool silent = _tarngl_sound_is_silent();
                tarngl_sound_shutdown();
                exit(silent ? 0 : 1);
            },
            testing::ExitedWithCode(c.status), "");
    }
}

TEST(SoundDeathTest, ShutdownWithoutInit) {
    EXPECT_PANIC(tarngl_sound_shutdown(), "tarngl_sound_shutdown without tarngl_sound_init\\?");
    pretend_no_device();
    EXPECT_PANIC(
        {
            tarngl_sound_init();
            tarngl_sound_shutdown();
            tarngl_sound_shutdown();
        },
        "tarngl_sound_shutdown without tarngl_sound_init\\?");
}

// ---- One-shot sounds

TEST_F(Sound, PlayScalesBySfxVolumeAndLoopsKeepTheirOwn) {
    tarngl_sound_add(1, files().sine.c_str());
    tarngl_sound_play(1, 1.0f, 1.0f);
    float full = level();
    EXPECT_GT(full, 0.2f);
    render(RATE); // lets it end

    tarngl_sound_sfx_volume(0.5f);
    tarngl_sound_play(1, 0.8f, 1.0f);
    EXPECT_NEAR(level() / full, 0.4, 0.004);
    render(RATE);

    tarngl_loop_add(2, files().sine.c_str());
    tarngl_loop_volume(2, 0.8f);
    tarngl_loop_set_paused(2, false);
    EXPECT_NEAR(level() / full, 0.8, 0.008);
    EXPECT_FLOAT_EQ(_tarngl_loop_probe(2).gain, 0.8f);

    // The master volume scales loops and one-shots alike.
    tarngl_sound_volume(0.5f);
    EXPECT_FLOAT_EQ(_tarngl_listener_probe().gain, 0.5f);
    EXPECT_NEAR(level() / full, 0.4, 0.004);
    tarngl_loop_set_paused(2, true);
    tarngl_sound_play(1, 0.8f, 1.0f);
    EXPECT_NEAR(level() / full, 0.2, 0.002);
}

TEST_F(Sound, SpeedIsThePitch) {
    tarngl_sound_add(1, files().sine.c_str());
    tarngl_sound_play(1, 1.0f, 1.0f);
    int32_t normal = zero_crossings(4410); // 441 Hz: 88 in 0.1 s
    EXPECT_NEAR(normal, 88, 2);
    render(RATE);
    tarngl_sound_play(1, 1.0f, 2.0f);
    EXPECT_NEAR(zero_crossings(4410), 2 * normal, 3);

    tarngl_loop_add(2, files().sine.c_str());
    tarngl_loop_frequency(2, 0.5f);
    tarngl_loop_set_paused(2, false);
    render(RATE);
    EXPECT_NEAR(zero_crossings(4410), normal / 2, 2);
    EXPECT_FLOAT_EQ(_tarngl_loop_probe(2).pitch, 0.5f);
}

TEST_F(Sound, NewestEntryWinsForARepeatedId) {
    tarngl_sound_add(1, files().sine.c_str());
    tarngl_sound_play(1, 1.0f, 1.0f);
    float loud = level();
    render(RATE);

    tarngl_sound_add(1, files().quiet.c_str());
    tarngl_sound_play(1, 1.0f, 1.0f);
    EXPECT_NEAR(level() / loud, 0.5, 0.01);
    render(RATE);

    tarngl_loop_add(2, files().sine.c_str());
    tarngl_loop_add(2, files().quiet.c_str());
    tarngl_loop_set_paused(2, false); // only the second one starts
    EXPECT_NEAR(level() / loud, 0.5, 0.01);
}

TEST_F(Sound, ReadsWavFlacAndOggVorbis) {
    tarngl_sound_add(1, files().sine.c_str());
    tarngl_sound_play(1, 1.0f, 1.0f);
    float wav = level();
    render(RATE);
    const std::string *others[] = {&files().flac, &files().ogg};
    for (const std::string *path : others) {
        SCOPED_TRACE(*path);
        tarngl_sound_add(2, path->c_str());
        tarngl_sound_play(2, 1.0f, 1.0f);
        EXPECT_NEAR(level() / wav, 1.0, 0.05); // Vorbis is lossy
        render(RATE);
    }
}

TEST_F(Sound, StereoFilesKeepTheirSides) {
    tarngl_sound_add(1, files().stereo.c_str());
    tarngl_sound_play(1, 1.0f, 1.0f);
    render(1024);
    float left = peak(4410, 0);
    tarngl_sound_play(1, 1.0f, 1.0f);
    render(1024);
    float right = peak(4410, 1);
    EXPECT_GT(left, 0.2f);
    EXPECT_GT(left, 2 * right);
    render(RATE);

    // Placed in space, both channels become one.
    tarngl_loop_add_positional(2, files().stereo.c_str());
    tarngl_loop_set_listener({0, 0}, {0, 0}, 0);
    tarngl_loop_set_position(2, {0, 1}, {0, 0}); // straight ahead
    tarngl_loop_set_paused(2, false);
    render(1024);
    left = peak(4410, 0);
    right = peak(4410, 1);
    EXPECT_GT(left, 0.05f);
    EXPECT_NEAR(left / right, 1.0, 0.05);
}

TEST_F(Sound, ManyPlaysNeverRunOutOfSources) {
    tarngl_sound_add(1, files().sine.c_str());
    // Spread over time, ended sounds hand their sources on: a 0.5 s sound started every
    // 10 ms never has more than about 50 playing.
    for (int32_t i = 0; i < 1000; i++) {
        tarngl_sound_play(1, 0.5f, 1.0f);
        render(RATE / 100);
    }
    int32_t spread = _tarngl_sound_num_voices();
    EXPECT_GE(spread, 50);
    EXPECT_LE(spread, 52);
    render(RATE);
    tarngl_sound_play(1, 1.0f, 1.0f);
    EXPECT_EQ(_tarngl_sound_num_voices(), spread);
    EXPECT_GT(level(), 0.2f);

    // All at once, with no time for any to end: the oldest make room.
    for (int32_t i = 0; i < 1000; i++)
        tarngl_sound_play(1, 0.001f, 1.0f);
    int32_t burst = _tarngl_sound_num_voices();
    EXPECT_GT(burst, spread);
    EXPECT_LE(burst, 128);
    tarngl_sound_play(1, 1.0f, 1.0f);
    EXPECT_GT(level(), 0.2f);
    EXPECT_EQ(_tarngl_sound_num_voices(), burst);

    // Loops still get their own sources.
    tarngl_loop_add(2, files().quiet.c_str());
    EXPECT_TRUE(_tarngl_loop_probe(2).has_sound);
    tarngl_loop_set_paused(2, false);
    EXPECT_TRUE(_tarngl_loop_probe(2).playing);
}

// ---- Loops

TEST_F(Sound, LoopIsSilentUntilUnpaused) {
    tarngl_loop_add(1, files().sine.c_str());
    tarngl_loop_add_positional(2, files().sine.c_str());
    EXPECT_EQ(peak(RATE), 0.0f);
    tarngl_loop_set_paused(1, true);
    EXPECT_EQ(peak(4410), 0.0f);
    for (int32_t id : {1, 2}) {
        tarngl_sound_probe probe = _tarngl_loop_probe(id);
        EXPECT_TRUE(probe.has_sound);
        EXPECT_TRUE(probe.looping);
        EXPECT_FALSE(probe.playing);
    }

    tarngl_loop_set_paused(1, false);
    EXPECT_TRUE(_tarngl_loop_probe(1).playing);
    EXPECT_GT(level(), 0.2f);
    render(RATE); // past the end of the file: it starts over
    EXPECT_GT(peak(4410), 0.2f);

    // Unpausing what plays already does not start it over.
    int32_t offset = _tarngl_loop_probe(1).sample_offset;
    EXPECT_GT(offset, 0);
    tarngl_loop_set_paused(1, false);
    EXPECT_EQ(_tarngl_loop_probe(1).sample_offset, offset);

    tarngl_loop_set_paused(1, true);
    EXPECT_TRUE(_tarngl_loop_probe(1).paused);
    EXPECT_EQ(peak(4410), 0.0f);
    EXPECT_EQ(_tarngl_loop_probe(1).sample_offset, offset);
    tarngl_loop_set_paused(1, false);
    EXPECT_GT(peak(4410), 0.2f);
}

TEST_F(Sound, SeekSetsThePlayPosition) {
    tarngl_loop_add(1, files().late.c_str()); // silent until 2.5 s
    tarngl_loop_seek(1, 2.5f);
    tarngl_loop_set_paused(1, false);
    EXPECT_EQ(_tarngl_loop_probe(1).sample_offset, 2500 * RATE / 1000);
    EXPECT_EQ(_tarngl_loop_probe(1).frequency, RATE);
    EXPECT_GT(peak(2205), 0.2f);

    // While it plays.
    tarngl_loop_seek(1, 1.0f);
    EXPECT_EQ(_tarngl_loop_probe(1).sample_offset, RATE);
    EXPECT_EQ(peak(2205), 0.0f);

    // Whole milliseconds: 1.5 ms is 1 ms.
    tarngl_loop_seek(1, 0.0015f);
    EXPECT_EQ(_tarngl_loop_probe(1).sample_offset, RATE / 1000);

    // Without a seek it starts at the silent beginning.
    tarngl_loop_add(2, files().late.c_str());
    tarngl_loop_set_paused(1, true);
    tarngl_loop_set_paused(2, false);
    EXPECT_EQ(peak(4410), 0.0f);
}

TEST(SoundDeathTest, SeekOutsideTheSoundPanics) {
    pretend_no_device();
    const std::string late = files().late; // 3 s long
    for (float seconds : {3.0f, 10.0f, -1.0f}) {
        SCOPED_TRACE(seconds);
        EXPECT_PANIC(
            {
                tarngl_sound_init();
                tarngl_loop_add(1, late.c_str());
                tarngl_loop_seek(1, seconds);
            },
            "failed to seek");
    }
}

TEST_F(Sound, PositionalLoopHasAPlaceAndVelocity) {
    tarngl_loop_add_positional(1, files().sine.c_str());
    tarngl_loop_add(2, files().sine.c_str());
    tarngl_loop_set_position(1, {3, 4}, {60, -30});
    tarngl_loop_set_position(2, {3, 4}, {60, -30}); // a plain loop has no place
    tarngl_sound_probe placed = _tarngl_loop_probe(1);
    EXPECT_FALSE(placed.relative);
    EXPECT_EQ(std::vector<float>(placed.position, placed.position + 3),
              (std::vector<float>{3, 4, 0}));
    EXPECT_EQ(std::vector<float>(placed.velocity, placed.velocity + 3),
              (std::vector<float>{1, -0.5f, 0}));
    tarngl_sound_probe plain = _tarngl_loop_probe(2);
    EXPECT_TRUE(plain.relative);
    EXPECT_EQ(std::vector<float>(plain.position, plain.position + 3),
              (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(plain.velocity, plain.velocity + 3),
              (std::vector<float>{0, 0, 0}));
}

TEST_F(Sound, DistanceAttenuatesOnlyPositionalLoops) {
    tarngl_loop_add_positional(1, files().sine.c_str());
    tarngl_loop_add(2, files().sine.c_str());
    tarngl_sound_add(3, files().sine.c_str());
    tarngl_loop_set_listener({0, 0}, {0, 0}, 0);

    tarngl_loop_set_position(1, {0, 1}, {0, 0});
    tarngl_loop_set_paused(1, false);
    float near = level();
    tarngl_loop_set_position(1, {0, 10}, {0, 0});
    EXPECT_NEAR(level() / near, 0.1, 0.01);
    tarngl_loop_set_paused(1, true);

    tarngl_loop_set_paused(2, false);
    float plain = level();
    tarngl_loop_set_listener({500, -300}, {0, 0}, 1.0);
    EXPECT_NEAR(level() / plain, 1.0, 0.01);
    tarngl_loop_set_paused(2, true);

    tarngl_sound_play(3, 1.0f, 1.0f);
    EXPECT_NEAR(level() / plain, 1.0, 0.01);
}

TEST_F(Sound, ListenerLooksAlongItsAngle) {
    struct Case {
        double angle;
        float x, y;
    };
    const Case cases[] = {{0, 0, 1}, {1.570796326795, 1, 0}, {3.14159265359, 0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        tarngl_loop_set_listener({3, 4}, {60, -30}, c.angle);
        tarngl_listener_probe probe = _tarngl_listener_probe();
        EXPECT_NEAR(probe.at[0], c.x, 1e-6);
        EXPECT_NEAR(probe.at[1], c.y, 1e-6);
        EXPECT_EQ(probe.at[2], 0.0f);
        EXPECT_EQ(std::vector<float>(probe.position, probe.position + 3),
                  (std::vector<float>{3, 4, 0}));
        EXPECT_EQ(std::vector<float>(probe.velocity, probe.velocity + 3),
                  (std::vector<float>{1, -0.5f, 0}));
        // Up is +z of the module's left-handed world, which is -z in the engine's.
        EXPECT_EQ(std::vector<float>(probe.up, probe.up + 3), (std::vector<float>{0, 0, -1}));
    }
}

TEST_F(Sound, ListenerHearsLeftAndRight) {
    // Seen from above with y growing down the screen: facing down the screen (angle 0), a sound
    // to the screen's right (+x) is on the listener's left hand.
    tarngl_loop_add_positional(1, files().sine.c_str());
    tarngl_loop_set_position(1, {5, 0}, {0, 0});
    tarngl_loop_set_paused(1, false);
    struct Case {
        double angle;
        int32_t louder; // channel, or -1 for both alike
    };
    const Case cases[] = {{0, 0}, {3.14159265359, 1}, {1.570796326795, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        tarngl_loop_set_listener({0, 0}, {0, 0}, c.angle);
        render(1024);
        float left = peak(4410, 0);
        float right = peak(4410, 1);
        EXPECT_GT(left + right, 0.05f);
        if (c.louder == 0) {
            EXPECT_GT(left, 1.5f * right);
        } else if (c.louder == 1) {
            EXPECT_GT(right, 1.5f * left);
        } else {
            EXPECT_NEAR(left / right, 1.0, 0.05);
        }
    }
}

// ---- Failures

TEST_F(Sound, UnloadableFileLeavesASilentEntry) {
    testing::internal::CaptureStdout();
    tarngl_sound_add(1, files().missing.c_str());
    tarngl_sound_add(2, files().text.c_str());
    tarngl_loop_add(3, files().missing.c_str());
    tarngl_loop_add_positional(4, files().text.c_str());
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, testing::HasSubstr(files().missing));
    EXPECT_THAT(log, testing::HasSubstr(files().text));

    tarngl_sound_play(1, 1.0f, 1.0f);
    tarngl_sound_play(2, 1.0f, 1.0f);
    for (int32_t id : {3, 4}) {
        tarngl_loop_volume(id, 1.0f);
        tarngl_loop_set_paused(id, false);
        tarngl_loop_seek(id, 100.0f); // would be refused for a real one
        tarngl_loop_frequency(id, 2.0f);
        tarngl_loop_set_position(id, {1, 1}, {1, 1});
        EXPECT_FALSE(_tarngl_loop_probe(id).has_sound);
    }
    EXPECT_EQ(peak(4410), 0.0f);
    EXPECT_EQ(_tarngl_sound_num_voices(), 0);

    // The entries took their places in the tables: later ones still work.
    tarngl_sound_add(5, files().sine.c_str());
    tarngl_sound_play(5, 1.0f, 1.0f);
    EXPECT_GT(level(), 0.2f);
}

TEST_F(Sound, TablesHold64SoundsAnd64LoopsEach) {
    const std::string &sine = files().sine;
    for (int32_t i = 0; i < 64; i++)
        tarngl_sound_add(100 + i, sine.c_str());
    for (int32_t i = 0; i < 64; i++) {
        if (i % 2)
            tarngl_loop_add(200 + i, sine.c_str());
        else
            tarngl_loop_add_positional(200 + i, sine.c_str());
    }
    tarngl_sound_play(163, 1.0f, 1.0f);
    EXPECT_GT(level(), 0.2f);
    render(RATE);
    tarngl_loop_set_paused(263, false);
    EXPECT_GT(level(), 0.2f);
}

TEST(SoundDeathTest, A65thSoundOrLoopPanics) {
    pretend_no_device();
    const std::string sine = files().sine;
    auto fill = [&](int32_t sounds, int32_t loops, int32_t positional) {
        tarngl_sound_init();
        for (int32_t i = 0; i < sounds; i++)
            tarngl_sound_add(i, sine.c_str());
        for (int32_t i = 0; i < loops; i++)
            tarngl_loop_add(i, sine.c_str());
        for (int32_t i = 0; i < positional; i++)
            tarngl_loop_add_positional(i, sine.c_str());
    };
    EXPECT_PANIC(fill(65, 0, 0), "ran out of sounds");
    EXPECT_PANIC(fill(64, 65, 0), "ran out of loops");
    EXPECT_PANIC(fill(0, 60, 5), "ran out of loops");
    EXPECT_PANIC(fill(0, 0, 65), "ran out of loops");
}

TEST(SoundDeathTest, UnknownIdsPanic) {
    pretend_no_device();
    const std::string sine = files().sine;
    auto engine = [&] {
        tarngl_sound_init();
        tarngl_sound_add(5, sine.c_str());
        tarngl_loop_add(6, sine.c_str());
    };
    EXPECT_PANIC((engine(), tarngl_sound_play(7, 1, 1)), "ERR Cannot find sound 7");
    EXPECT_PANIC((engine(), tarngl_sound_play(6, 1, 1)), "ERR Cannot find sound 6");
    const std::function<void(int32_t)> loop_ops[] = {
        [](int32_t id) { tarngl_loop_volume(id, 1); },
        [](int32_t id) { tarngl_loop_set_paused(id, false); },
        [](int32_t id) { tarngl_loop_seek(id, 0); },
        [](int32_t id) { tarngl_loop_frequency(id, 1); },
        [](int32_t id) {
            tarngl_loop_set_position(id, {0, 0}, {0, 0});
        },
    };
    for (const auto &op : loop_ops) {
        EXPECT_PANIC((engine(), op(9)), "ERR Cannot find loop 9");
        EXPECT_PANIC((engine(), op(5)), "ERR Cannot find loop 5");
    }
}
