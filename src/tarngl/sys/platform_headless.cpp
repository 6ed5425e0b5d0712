// The headless platform, for hidden renders on a machine with no display: Mesa's surfaceless
// EGL platform gives a desktop GL context that is bound to no window and no surface. Everything
// is drawn into the engine's own framebuffers and read back from them, so there is nothing to
// compose, show or poll, and no input.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "tarngl/log.h"
#include "tarngl/sys/gl.h"
#include "tarngl/sys/platform.h"

static EGLDisplay _egl_display = EGL_NO_DISPLAY;
static EGLContext _egl_context = EGL_NO_CONTEXT;
// The pixels a window of the request would have had: the render area search works from them.
static tarngl_ivec _drawable = {0, 0};

// Seconds on the monotonic clock, which neither clock changes nor suspends move backwards.
static double _tarngl_monotonic() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// Restarted as the platform opens, so that the time counts from the engine's set-up.
static double _clock_start = _tarngl_monotonic();

static void _tarngl_headless_close();

// Whether a space-separated extension list names ext as a whole word.
static bool _tarngl_has_extension(const char *list, const char *ext) {
    size_t length = strlen(ext);
    for (const char *p = list ? strstr(list, ext) : nullptr; p; p = strstr(p + 1, ext)) {
        bool starts = p == list || p[-1] == ' ';
        bool ends = p[length] == ' ' || p[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

static const char *_tarngl_egl_error_name(EGLint error) {
    switch (error) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    default:
        return "an unknown EGL error";
    }
}

// Writes "<what> failed (<EGL error>)" as the reason, releases what was made, returns false.
static bool _tarngl_headless_fail(char *reason, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
static bool _tarngl_headless_fail(char *reason, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(reason, size, format, args);
    va_end(args);
    _tarngl_headless_close();
    return false;
}

// Makes a surfaceless GL 3.2 core context current; false with the reason written otherwise.
static bool _tarngl_egl_open(char *reason, size_t size) {
    // Client extensions: asked of no display. Without the surfaceless platform (no Mesa EGL,
    // or a libEGL without vendors) the query fails or leaves it out.
    const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!_tarngl_has_extension(client, "EGL_MESA_platform_surfaceless"))
        return _tarngl_headless_fail(reason, size, "EGL offers no surfaceless platform");
    _egl_display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
    if (_egl_display == EGL_NO_DISPLAY)
        return _tarngl_headless_fail(reason, size, "eglGetPlatformDisplay failed (%s)",
                                     _tarngl_egl_error_name(eglGetError()));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(_egl_display, &major, &minor)) {
        EGLint error = eglGetError();
        _egl_display = EGL_NO_DISPLAY; // nothing to terminate
        return _tarngl_headless_fail(reason, size, "eglInitialize failed (%s)",
                                     _tarngl_egl_error_name(error));
    }
    TARNGL_LOG("EGL %d.%d, %s", (int)major, (int)minor, eglQueryString(_egl_display, EGL_VENDOR));
    // A context without a config, current without a surface: the frames live in framebuffer
    // objects only.
    const char *extensions = eglQueryString(_egl_display, EGL_EXTENSIONS);
    for (const char *needed : {"EGL_KHR_no_config_context", "EGL_KHR_surfaceless_context"})
        if (!_tarngl_has_extension(extensions, needed))
            return _tarngl_headless_fail(reason, size, "the EGL display lacks %s", needed);
    if (!eglBindAPI(EGL_OPENGL_API))
        return _tarngl_headless_fail(reason, size, "EGL offers no desktop OpenGL (%s)",
                                     _tarngl_egl_error_name(eglGetError()));
    // What the window's context asks for: 3.2, core, forward-compatible.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 2,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE,
                                 EGL_TRUE,
                                 EGL_NONE};
    _egl_context = eglCreateContext(_egl_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (_egl_context == EGL_NO_CONTEXT)
        return _tarngl_headless_fail(reason, size, "no OpenGL 3.2 core context (%s)",
                                     _tarngl_egl_error_name(eglGetError()));
    if (!eglMakeCurrent(_egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _egl_context))
        return _tarngl_headless_fail(reason, size, "eglMakeCurrent failed (%s)",
                                     _tarngl_egl_error_name(eglGetError()));
    return true;
}

static void _tarngl_headless_close() {
    if (_egl_display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(_egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (_egl_context != EGL_NO_CONTEXT) eglDestroyContext(_egl_display, _egl_context);
    eglTerminate(_egl_display);
    _egl_context = EGL_NO_CONTEXT;
    _egl_display = EGL_NO_DISPLAY;
}

static bool _tarngl_headless_open(const tarngl_sys_setup *setup, const tarngl_platform_events *,
                                  char *reason, size_t size) {
    _clock_start = _tarngl_monotonic();
    _drawable = {setup->size.x * setup->pixel_size, setup->size.y * setup->pixel_size};
    TARNGL_LOG("No display: rendering through EGL");
    char why[256];
    if (_tarngl_egl_open(why, sizeof(why))) return true;
    snprintf(reason, size, "no display and no EGL: %s; run it under xvfb-run", why);
    return false;
}

static void _tarngl_headless_make_current() {
    TARNGL_LOG("Initiating glew");
    glewExperimental = GL_TRUE;
    GLenum loaded = glewInit();
    // Debian's GLEW is built for GLX: after loading every GL entry point it asks GLX for its
    // extensions, and with an EGL context there is no GLX display to ask. The GL pointers it
    // loaded are good, so that one answer is no failure here.
    if (loaded != GLEW_OK && loaded != GLEW_ERROR_NO_GLX_DISPLAY)
        TARNGL_PANIC("Failed to load OpenGL: %s", (const char *)glewGetErrorString(loaded));
    // glewInit queries extensions the old way, which a core context answers with an error.
    glGetError();
}

static void _tarngl_headless_start(const tarngl_sys_setup *) {}

static double _tarngl_headless_time() {
    return _tarngl_monotonic() - _clock_start;
}

static tarngl_ivec _tarngl_headless_drawable_size() {
    return _drawable;
}

// No window: nothing is shown, polled, focused or put on a clipboard, and there are no devices.
const tarngl_platform _tarngl_platform_headless = {
    "EGL",
    _tarngl_headless_open,
    _tarngl_headless_make_current,
    _tarngl_headless_start,
    _tarngl_headless_close,
    _tarngl_headless_time,
    _tarngl_headless_drawable_size,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
