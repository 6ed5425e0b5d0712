// Animated WebP (libwebp's WebPAnimEncoder): lossless, so exactly the captured pixels, looping,
// each frame as long as the GIF's; the island's code in an XMP packet.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <webp/encode.h>
#include <webp/mux.h>

#include "export.h"
#include "tarngl/file.h"

struct _holm_export_webp_state {
    holm_export_info info;
    tarngl_file_out file;
    WebPAnimEncoder *encoder;
    WebPConfig config;
    WebPPicture picture;
    std::string comment;
    int64_t added;
    uint8_t *pixels; // a frame at scale, top row first
};

static void _holm_export_webp_free(_holm_export_webp_state *s) {
    if (s->encoder) WebPAnimEncoderDelete(s->encoder);
    WebPPictureFree(&s->picture);
    tarngl_file_out_abandon(&s->file); // nothing once committed
    free(s->pixels);
    delete s;
}

static bool _holm_export_webp_start(void **state, const holm_export_info *info, char *error,
                                    size_t size) {
    auto *s = new _holm_export_webp_state();
    s->info = *info;
    s->file = tarngl_file_out_zero;
    s->comment = info->comment ? info->comment : "";
    int w = (int)(info->width * info->scale), h = (int)(info->height * info->scale);
    WebPPictureInit(&s->picture);
    if (!tarngl_file_out_open(&s->file, info->path)) {
        holm_export_fail(error, size, "%s", s->file.error);
        _holm_export_webp_free(s);
        return false;
    }
    WebPAnimEncoderOptions options;
    bool ok = WebPAnimEncoderOptionsInit(&options) && WebPConfigInit(&s->config);
    if (ok) {
        options.anim_params.loop_count = 0; // forever
        options.allow_mixed = 0;
        options.kmin = 0; // no forced key frames: the smallest file
        options.kmax = 0;
        // libwebp's default lossless effort (level 6 of 9): small files at a cost that suits
        // a turn of frames.
        ok = WebPConfigLosslessPreset(&s->config, 6);
        s->config.thread_level = 1;
        s->config.exact = 1; // keep the colour under a transparent pixel as given
    }
    if (ok) s->encoder = WebPAnimEncoderNew(w, h, &options);
    s->picture.width = w;
    s->picture.height = h;
    s->picture.use_argb = 1;
    s->pixels = (uint8_t *)malloc((size_t)w * (size_t)h * 4);
    if (!ok || !s->encoder || !s->pixels || !WebPPictureAlloc(&s->picture)) {
        _holm_export_webp_free(s);
        return holm_export_fail(error, size, "the WebP encoder could not start");
    }
    *state = s;
    return true;
}

static bool _holm_export_webp_add(void *state, const uint8_t *rgba, char *error, size_t size) {
    auto *s = (_holm_export_webp_state *)state;
    int w = s->picture.width;
    holm_scale_pixels_flipped(rgba, s->info.width, s->info.height, s->info.scale, s->pixels);
    int timestamp = (int)(s->added * s->info.delay_cs * 10);
    if (!WebPPictureImportRGBA(&s->picture, s->pixels, w * 4) ||
        !WebPAnimEncoderAdd(s->encoder, &s->picture, timestamp, &s->config)) {
        holm_export_fail(error, size, "the WebP encoder failed: %s",
                         WebPAnimEncoderGetError(s->encoder));
        _holm_export_webp_free(s);
        return false;
    }
    s->added++;
    return true;
}

// An XMP packet with the island's code as the picture's description.
static std::string _holm_export_webp_xmp(const std::string &code) {
    return "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
           code +
           "</rdf:li></rdf:Alt></dc:description>"
           "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

static bool _holm_export_webp_finish(void *state, char *error, size_t size) {
    auto *s = (_holm_export_webp_state *)state;
    WebPData data;
    WebPDataInit(&data);
    WebPData assembled;
    WebPDataInit(&assembled);
    int end = (int)(s->added * s->info.delay_cs * 10); // the last frame's end
    bool ok = s->added > 0 && WebPAnimEncoderAdd(s->encoder, nullptr, end, nullptr) &&
              WebPAnimEncoderAssemble(s->encoder, &data);
    if (!ok)
        holm_export_fail(error, size, "the WebP encoder failed: %s",
                         WebPAnimEncoderGetError(s->encoder));
    WebPMux *mux = ok ? WebPMuxCreate(&data, 1) : nullptr;
    if (ok) {
        std::string xmp = _holm_export_webp_xmp(s->comment);
        WebPData chunk = {(const uint8_t *)xmp.data(), xmp.size()};
        ok = mux && WebPMuxSetChunk(mux, "XMP ", &chunk, 1) == WEBP_MUX_OK &&
             WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
        if (!ok) holm_export_fail(error, size, "the WebP muxer failed");
    }
    if (ok && !tarngl_file_out_write(&s->file, assembled.bytes, assembled.size))
        ok = holm_export_fail(error, size, "%s", s->file.error);
    if (ok && !tarngl_file_out_commit(&s->file))
        ok = holm_export_fail(error, size, "%s", s->file.error);
    if (mux) WebPMuxDelete(mux);
    WebPDataClear(&assembled);
    WebPDataClear(&data);
    _holm_export_webp_free(s);
    return ok;
}

static void _holm_export_webp_abandon(void *state) {
    _holm_export_webp_free((_holm_export_webp_state *)state);
}

const holm_export_format holm_export_webp = {
    "Animated WebP",
    "webp",
    true,
    HOLM_EXPORT_MAX_FRAMES,
    1,
    _holm_export_webp_start,
    _holm_export_webp_add,
    _holm_export_webp_finish,
    _holm_export_webp_abandon,
};
