#include "tarngl/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
// OpenAL Soft's loopback device and libsndfile are the desktop's. The browser's OpenAL
// (Emscripten's, over Web Audio) has no loopback device and there is no libsndfile to decode
// with: sounds are not loaded there, as if their files were missing.
#ifndef __EMSCRIPTEN__
#include <AL/alext.h>
#include <sndfile.h>
#define TARNGL_SOUND_DESKTOP 1
#else
#include <emscripten.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarngl/log.h"

// The one engine instance: an OpenAL device and its context. Without a playback device it is
// OpenAL Soft's loopback device, which is never rendered, so everything plays silently.
struct tarngl_sound_engine {
    ALCdevice *device;
    ALCcontext *context;
    bool silent;
#ifdef TARNGL_SOUND_DESKTOP
    LPALCRENDERSAMPLESSOFT render;
#endif
};

struct tarngl_sound {
    int32_t id;
    ALuint source; // the decoded sound, shared by every play; 0 when it could not be loaded
};

struct tarngl_loop {
    int32_t id;
    ALuint sound; // its own source, kept for the life of the program; 0 when not loaded
    ALuint buffer;
    bool positional;
    int32_t frames; // length of the decoded sound
    int32_t rate;
};

// A source playing one one-shot sound; it is reused once the sound has ended.
struct tarngl_voice {
    ALuint source;
    uint64_t started;
};

constexpr int32_t TARNGL_MAX_SOUNDS = 64;
constexpr int32_t TARNGL_MAX_LOOPS = 64;
// OpenAL Soft offers 256 sources; this leaves the loops theirs and some to spare.
constexpr int32_t TARNGL_MAX_VOICES = 128;

static tarngl_sound_engine irrklang_engine;
static tarngl_sound sounds[TARNGL_MAX_SOUNDS];
static int32_t num_sounds;
static tarngl_loop loops[TARNGL_MAX_LOOPS];
static int32_t num_loops;
static double global_sound_volume;
static tarngl_voice _voices[TARNGL_MAX_VOICES];
static int32_t _num_voices;
static uint64_t _num_plays;

// ---- Start and end

static bool _tarngl_sound_open_silent() {
#ifndef TARNGL_SOUND_DESKTOP
    return false;
#else
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto open =
        (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
    auto render = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
    if (open == nullptr || render == nullptr) return false;
    ALCdevice *device = open(nullptr);
    if (device == nullptr) return false;
    // A fixed, plain format: no HRTF and no limiter, so what is mixed is what was asked for.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 TARNGL_SOUND_SILENT_RATE,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 0};
    ALCcontext *context = alcCreateContext(device, attributes);
    if (context == nullptr) {
        alcCloseDevice(device);
        return false;
    }
    irrklang_engine = {device, context, true, render};
    return true;
#endif
}

// The default playback device and its context, or false.
static bool _tarngl_sound_open_playback() {
    ALCdevice *device = alcOpenDevice(nullptr);
    ALCcontext *context = device != nullptr ? alcCreateContext(device, nullptr) : nullptr;
    if (context == nullptr && device != nullptr) alcCloseDevice(device);
    if (context == nullptr) return false;
    irrklang_engine = {};
    irrklang_engine.device = device;
    irrklang_engine.context = context;
    return true;
}

// Runs open with standard error muted. Looking for a sound server or card (OpenAL Soft does so
// on its first call, whichever device is asked for) makes the audio libraries underneath print
// there when there is none; the module logs its own one line instead.
static bool _tarngl_sound_quietly(bool (*open)()) {
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    bool opened = open();
    fflush(stderr);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (null >= 0) close(null);
    return opened;
}

// The module's tables, empty, over the device just opened.
static void _tarngl_sound_start() {
    if (!alcMakeContextCurrent(irrklang_engine.context))
        TARNGL_PANIC("Could not startup irrklang engine\n");
    num_sounds = 0;
    num_loops = 0;
    global_sound_volume = 1.0;
    _num_voices = 0;
    _num_plays = 0;
}

static void _tarngl_sound_open() {
    irrklang_engine = {};
    if (!_tarngl_sound_quietly(_tarngl_sound_open_playback)) {
        // Servers and CI have no sound card; the program needs none to run.
        TARNGL_LOG("No sound device, running silent");
        if (!_tarngl_sound_open_silent()) TARNGL_PANIC("Could not startup irrklang engine\n");
    }
    _tarngl_sound_start();
}

#ifdef TARNGL_SOUND_DESKTOP
void tarngl_sound_init() {
    _tarngl_sound_open();
}

void tarngl_sound_update() {}
#else
// A browser starts a page's audio only once the person has used the page, and opening the
// device costs the page's start a long moment: it opens at the first update after a press of a
// key, a button or a finger. The page's own events say so; the browser's sticky activation is
// not asked, since it can be set before anyone has touched the page (a browser under automation
// sets it at once), which would put the device's cost back into the start.
static bool _tarngl_sound_waiting = false;

// clang-format off
EM_JS(void, _tarngl_sound_watch_gestures, (), {
    Module.tarnglGestureSeen = false;
    var seen = function (event) {
        if (!event.isTrusted) return;
        Module.tarnglGestureSeen = true;
        ['keydown', 'pointerdown', 'touchend'].forEach(function (type) {
            window.removeEventListener(type, seen, true);
        });
    };
    ['keydown', 'pointerdown', 'touchend'].forEach(function (type) {
        window.addEventListener(type, seen, true);
    });
});
EM_JS(bool, _tarngl_sound_gesture_seen, (), {
    return !!Module.tarnglGestureSeen;
});
// clang-format on

void tarngl_sound_init() {
    irrklang_engine = {};
    _tarngl_sound_waiting = true;
    _tarngl_sound_watch_gestures();
}

void tarngl_sound_update() {
    if (!_tarngl_sound_waiting || !_tarngl_sound_gesture_seen()) return;
    _tarngl_sound_waiting = false;
    _tarngl_sound_open();
}
#endif

void tarngl_sound_init_silent() {
    irrklang_engine = {};
    // Where the silent device is missing (the browser), the usual device is the fallback.
    if (!_tarngl_sound_quietly(_tarngl_sound_open_silent) &&
        !_tarngl_sound_quietly(_tarngl_sound_open_playback))
        TARNGL_PANIC("Could not startup irrklang engine\n");
    _tarngl_sound_start();
}

void tarngl_sound_shutdown() {
#ifndef TARNGL_SOUND_DESKTOP
    if (_tarngl_sound_waiting) { // never opened
        _tarngl_sound_waiting = false;
        return;
    }
#endif
    if (irrklang_engine.device == nullptr)
        TARNGL_PANIC("tarngl_sound_shutdown without tarngl_sound_init?");
    for (int32_t i = 0; i < _num_voices; i++)
        alDeleteSources(1, &_voices[i].source);
    for (int32_t i = 0; i < num_loops; i++) {
        if (loops[i].sound != 0) alDeleteSources(1, &loops[i].sound);
        if (loops[i].buffer != 0) alDeleteBuffers(1, &loops[i].buffer);
    }
    for (int32_t i = 0; i < num_sounds; i++)
        if (sounds[i].source != 0) alDeleteBuffers(1, &sounds[i].source);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(irrklang_engine.context);
    alcCloseDevice(irrklang_engine.device);
    irrklang_engine = {};
    num_sounds = 0;
    num_loops = 0;
    _num_voices = 0;
}

void tarngl_sound_volume(float volume) {
    alListenerf(AL_GAIN, volume);
}

void tarngl_sound_sfx_volume(float volume) {
    global_sound_volume = volume;
}

// ---- Files

// Decodes a whole file into a new buffer: mono or stereo as the file has it, or mono when
// asked (only mono sounds are placed in space) or when the file has more than two channels.
static bool _tarngl_sound_decode(const char *filename, bool mono, ALuint *buffer, int32_t *frames,
                                 int32_t *rate) {
#ifndef TARNGL_SOUND_DESKTOP
    (void)filename, (void)mono, (void)frames, (void)rate;
    *buffer = 0;
    return false;
#else
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    SNDFILE *file = sf_open(filename, SFM_READ, &info);
    if (file == nullptr) return false;
    int32_t channels = (mono || info.channels > 2) ? 1 : info.channels;
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0 ||
        info.frames > INT_MAX / 2 / info.channels) {
        sf_close(file);
        return false;
    }
    float *in = (float *)malloc(sizeof(float) * info.frames * info.channels);
    int16_t *out = (int16_t *)malloc(sizeof(int16_t) * info.frames * channels);
    sf_count_t read = in != nullptr && out != nullptr ? sf_readf_float(file, in, info.frames) : 0;
    sf_close(file);
    for (sf_count_t f = 0; f < read; f++) {
        for (int32_t c = 0; c < channels; c++) {
            float v = 0;
            if (channels == info.channels) {
                v = in[f * info.channels + c];
            } else {
                for (int32_t k = 0; k < info.channels; k++)
                    v += in[f * info.channels + k];
                v /= (float)info.channels;
            }
            float s = v * 32768.0f;
            out[f * channels + c] = (int16_t)(s > 32767.0f ? 32767.0f
                                              : s < -32768.0f ? -32768.0f
                                                              : s);
        }
    }
    bool ok = read > 0;
    if (ok) {
        alGetError();
        alGenBuffers(1, buffer);
        ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) {
        ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        alBufferData(*buffer, format, out, (ALsizei)(sizeof(int16_t) * read * channels),
                     info.samplerate);
        ok = alGetError() == AL_NO_ERROR;
        if (!ok) alDeleteBuffers(1, buffer);
    }
    free(in);
    free(out);
    if (!ok) {
        *buffer = 0;
        return false;
    }
    *frames = (int32_t)read;
    *rate = info.samplerate;
    return true;
#endif
}

// ---- One-shot sounds

static int32_t _tarngl_get_sound_index(int32_t id) {
    int32_t found = -1;
    for (int32_t i = 0; i < num_sounds; i++)
        if (sounds[i].id == id) found = i;
    return found;
}

void tarngl_sound_add(int32_t id, const char *filename) {
    if (num_sounds == TARNGL_MAX_SOUNDS) TARNGL_PANIC("ran out of sounds");
    tarngl_sound *sound = &sounds[num_sounds];
    sound->id = id;
    sound->source = 0;
    int32_t frames, rate;
    if (!_tarngl_sound_decode(filename, false, &sound->source, &frames, &rate))
        TARNGL_LOG("Could not load sound %s", filename);
    num_sounds++;
}

// A source for one more one-shot sound: one whose sound has ended, a new one, or, when all are
// busy, the one playing the oldest sound.
static ALuint _tarngl_sound_take_voice() {
    for (int32_t i = 0; i < _num_voices; i++) {
        ALint state = AL_PLAYING;
        alGetSourcei(_voices[i].source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED || state == AL_INITIAL) {
            _voices[i].started = _num_plays;
            return _voices[i].source;
        }
    }
    if (_num_voices < TARNGL_MAX_VOICES) {
        ALuint source = 0;
        alGetError();
        alGenSources(1, &source);
        if (alGetError() == AL_NO_ERROR) {
            // One-shots sound where the listener is, wherever it goes.
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(source, AL_POSITION, 0, 0, 0);
            _voices[_num_voices++] = {source, _num_plays};
            return source;
        }
    }
    if (_num_voices == 0) return 0;
    int32_t oldest = 0;
    for (int32_t i = 1; i < _num_voices; i++)
        if (_voices[i].started < _voices[oldest].started) oldest = i;
    alSourceStop(_voices[oldest].source);
    _voices[oldest].started = _num_plays;
    return _voices[oldest].source;
}

void tarngl_sound_play(int32_t id, float volume, float speed) {
    int32_t i = _tarngl_get_sound_index(id);
    if (i < 0) TARNGL_PANIC("ERR Cannot find sound %d", id);
    if (sounds[i].source == 0) return;
    _num_plays++;
    ALuint source = _tarngl_sound_take_voice();
    if (source == 0) return;
    alSourcei(source, AL_BUFFER, (ALint)sounds[i].source);
    alSourcef(source, AL_GAIN, (float)((double)volume * global_sound_volume));
    alSourcef(source, AL_PITCH, speed);
    alSourcePlay(source);
    alGetError(); // a refused volume or speed keeps the source's last one; no caller to tell
}

// ---- Loops

static int32_t _tarngl_get_loop_index(int32_t id) {
    int32_t found = -1;
    for (int32_t i = 0; i < num_loops; i++)
        if (loops[i].id == id) found = i;
    return found;
}

static tarngl_loop *_tarngl_find_loop(int32_t id) {
    int32_t i = _tarngl_get_loop_index(id);
    if (i < 0) TARNGL_PANIC("ERR Cannot find loop %d", id);
    return &loops[i];
}

static void _tarngl_loop_add(int32_t id, const char *filename, bool positional) {
    if (num_loops == TARNGL_MAX_LOOPS) TARNGL_PANIC("ran out of loops");
    tarngl_loop *loop = &loops[num_loops];
    *loop = {};
    loop->id = id;
    loop->positional = positional;
    if (_tarngl_sound_decode(filename, positional, &loop->buffer, &loop->frames, &loop->rate)) {
        alGetError();
        alGenSources(1, &loop->sound);
        if (alGetError() != AL_NO_ERROR) {
            loop->sound = 0;
            alDeleteBuffers(1, &loop->buffer);
            loop->buffer = 0;
        }
    }
    if (loop->sound != 0) {
        // Created and left unplayed: it stays silent until unpaused.
        alSourcei(loop->sound, AL_BUFFER, (ALint)loop->buffer);
        alSourcei(loop->sound, AL_LOOPING, AL_TRUE);
        alSource3f(loop->sound, AL_POSITION, 0, 0, 0);
        if (!positional) alSourcei(loop->sound, AL_SOURCE_RELATIVE, AL_TRUE);
    } else {
        TARNGL_LOG("Could not load sound %s", filename);
    }
    num_loops++;
}

void tarngl_loop_add(int32_t id, const char *filename) {
    _tarngl_loop_add(id, filename, false);
}

void tarngl_loop_add_positional(int32_t id, const char *filename) {
    _tarngl_loop_add(id, filename, true);
}

void tarngl_loop_volume(int32_t id, float volume) {
    tarngl_loop *loop = _tarngl_find_loop(id);
    if (loop->sound != 0) alSourcef(loop->sound, AL_GAIN, volume);
}

void tarngl_loop_set_paused(int32_t id, bool paused) {
    tarngl_loop *loop = _tarngl_find_loop(id);
    if (loop->sound == 0) return;
    ALint state = AL_INITIAL;
    alGetSourcei(loop->sound, AL_SOURCE_STATE, &state);
    // Playing a source that plays already would start it over.
    if (paused && state == AL_PLAYING) alSourcePause(loop->sound);
    if (!paused && state != AL_PLAYING) alSourcePlay(loop->sound);
}

void tarngl_loop_seek(int32_t id, float seconds) {
    tarngl_loop *loop = _tarngl_find_loop(id);
    if (loop->sound == 0) return;
    float ms = seconds * 1000.0f;
    // A position before the start or past the end of the sound is refused.
    bool ok = ms >= 0.0f && ms < 4294967296.0f;
    int64_t frame = ok ? (int64_t)(uint32_t)ms * loop->rate / 1000 : 0;
    ok = ok && frame < loop->frames;
    if (ok) {
        alGetError();
        alSourcei(loop->sound, AL_SAMPLE_OFFSET, (ALint)frame);
        ok = alGetError() == AL_NO_ERROR;
    }
    if (!ok) TARNGL_PANIC("failed to seek");
}

void tarngl_loop_frequency(int32_t id, float speed) {
    tarngl_loop *loop = _tarngl_find_loop(id);
    if (loop->sound != 0) alSourcef(loop->sound, AL_PITCH, speed);
}

// The module's flat world is left-handed (x right, y down, z up towards the viewer, as seen
// from above), OpenAL's space right-handed: mirroring z keeps left and right where they belong.
// Positions and velocities lie in z = 0, so only the up vector changes.
void tarngl_loop_set_listener(tarngl_fvec pos, tarngl_fvec speed, double angle) {
    tarngl_fvec look = tarngl_angle_to_fvec(TARNGL_PI / 2 - angle);
    const float up[3] = {0, 0, 1};
    const float orientation[6] = {(float)look.x, (float)look.y, 0, up[0], up[1], -up[2]};
    alListener3f(AL_POSITION, (float)pos.x, (float)pos.y, 0);
    alListenerfv(AL_ORIENTATION, orientation);
    alListener3f(AL_VELOCITY, (float)(speed.x / 60), (float)(speed.y / 60), 0);
}

void tarngl_loop_set_position(int32_t id, tarngl_fvec pos, tarngl_fvec speed) {
    tarngl_loop *loop = _tarngl_find_loop(id);
    // Only positional loops have a place; the others sound at the listener.
    if (loop->sound == 0 || !loop->positional) return;
    alSource3f(loop->sound, AL_POSITION, (float)pos.x, (float)pos.y, 0);
    alSource3f(loop->sound, AL_VELOCITY, (float)(speed.x / 60), (float)(speed.y / 60), 0);
}

// ---- Test probes

bool _tarngl_sound_is_silent() {
    return irrklang_engine.silent;
}

void _tarngl_sound_render(float *out, int32_t frames) {
#ifdef TARNGL_SOUND_DESKTOP
    if (!irrklang_engine.silent) return;
    irrklang_engine.render(irrklang_engine.device, out, frames);
#else
    (void)out, (void)frames;
#endif
}

tarngl_sound_probe _tarngl_loop_probe(int32_t id) {
    tarngl_loop *loop = _tarngl_find_loop(id);
    tarngl_sound_probe probe = {};
    if (loop->sound == 0) return probe;
    ALuint s = loop->sound;
    probe.has_sound = true;
    ALint state = 0, looping = 0, relative = 0, offset = 0, frequency = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    alGetSourcei(s, AL_LOOPING, &looping);
    alGetSourcei(s, AL_SOURCE_RELATIVE, &relative);
    alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
    alGetBufferi(loop->buffer, AL_FREQUENCY, &frequency);
    probe.playing = state == AL_PLAYING;
    probe.paused = state == AL_PAUSED;
    probe.looping = looping == AL_TRUE;
    probe.relative = relative == AL_TRUE;
    probe.sample_offset = offset;
    probe.frequency = frequency;
    alGetSourcef(s, AL_GAIN, &probe.gain);
    alGetSourcef(s, AL_PITCH, &probe.pitch);
    alGetSourcefv(s, AL_POSITION, probe.position);
    alGetSourcefv(s, AL_VELOCITY, probe.velocity);
    return probe;
}

tarngl_listener_probe _tarngl_listener_probe() {
    tarngl_listener_probe probe = {};
    float orientation[6] = {};
    alGetListenerf(AL_GAIN, &probe.gain);
    alGetListenerfv(AL_POSITION, probe.position);
    alGetListenerfv(AL_VELOCITY, probe.velocity);
    alGetListenerfv(AL_ORIENTATION, orientation);
    memcpy(probe.at, orientation, sizeof(probe.at));
    memcpy(probe.up, orientation + 3, sizeof(probe.up));
    return probe;
}

int32_t _tarngl_sound_num_voices() {
    return _num_voices;
}
