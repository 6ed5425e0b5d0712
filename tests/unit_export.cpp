// Every format of the build writes a small turn of a few colours, and a reader of its own
// (giflib, libwebp's demuxer, libpng with the atlas, FFmpeg's decoders) reads it back: the
// pictures (exact where the format is lossless, close for video), each frame's time, the loop,
// the colour tags, the sheet's cells and its atlas, the island's code.
#include <gif_lib.h>
#include <sched.h>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <png.h>
#include <webp/demux.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
// libwebp's answer to "has the CPU this feature?", which its code paths are chosen by; not in
// its public headers, but exported, and asked again when it changes.
extern int (*VP8GetCPUInfo)(int feature);
}

#include <nlohmann/json.hpp>

#include "export.h"
#include "temp_dir.h"

namespace {

const int64_t W = 32, H = 16, FRAMES = 7; // 7: the sheet has a cell to spare
const int32_t SCALE = 2;
const char *const CODE = "vy1test-code";

// Saturated colours far apart, so that a swapped channel or a wrong matrix shows in video.
const uint8_t COLOURS[][3] = {{220, 30, 30},  {30, 40, 220},  {30, 200, 60},   {230, 210, 40},
                              {200, 40, 200}, {40, 200, 210}, {240, 240, 240}, {20, 20, 20}};
const int COLOUR_COUNT = 8;

using picture = std::vector<uint8_t>; // RGBA, top row first

// Frame i at 1x, top row first: a band along the top and two halves below, each its colour.
picture frame_of(int64_t i) {
    picture p((size_t)(W * H * 4));
    for (int64_t y = 0; y < H; y++)
        for (int64_t x = 0; x < W; x++) {
            int c = y < 4       ? (int)(i % COLOUR_COUNT)
                    : x < W / 2 ? (int)((i + 3) % COLOUR_COUNT)
                                : (int)((i + 5) % COLOUR_COUNT);
            uint8_t *px = &p[(size_t)((y * W + x) * 4)];
            memcpy(px, COLOURS[c], 3);
            px[3] = 255;
        }
    return p;
}

picture scaled(const picture &p, int64_t k) {
    picture out((size_t)(W * H * k * k * 4));
    holm_scale_pixels(p.data(), W, H, (int32_t)k, out.data());
    return out;
}

// What a reader found in a file.
struct turn {
    std::vector<picture> frames; // at scale, top row first
    std::vector<int64_t> durations_ms;
    int loop = -1;    // 0: forever; -1: the file says nothing
    std::string code; // the island's code as the file keeps it
    // Video only: the stream's colour tags.
    int range = -1, matrix = -1, primaries = -1, transfer = -1;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- readers

turn read_gif(const std::string &path) {
    turn t;
    int error = 0;
    GifFileType *g = DGifOpenFileName(path.c_str(), &error);
    if (!g) {
        ADD_FAILURE() << GifErrorString(error);
        return t;
    }
    EXPECT_EQ(DGifSlurp(g), GIF_OK);
    picture canvas((size_t)(g->SWidth * g->SHeight * 4), 0);
    for (int i = 0; i < g->ImageCount; i++) {
        const SavedImage &image = g->SavedImages[i];
        GraphicsControlBlock gcb = {};
        DGifSavedExtensionToGCB(g, i, &gcb);
        for (int e = 0; e < image.ExtensionBlockCount; e++) {
            const ExtensionBlock &b = image.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < image.ExtensionBlockCount)
                t.loop = image.ExtensionBlocks[e + 1].Bytes[1] |
                         image.ExtensionBlocks[e + 1].Bytes[2] << 8;
            if (b.Function == COMMENT_EXT_FUNC_CODE)
                t.code.assign((const char *)b.Bytes, (size_t)b.ByteCount);
        }
        const ColorMapObject *map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : g->SColorMap;
        const GifImageDesc &d = image.ImageDesc;
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                int index = image.RasterBits[y * d.Width + x];
                if (index == gcb.TransparentColor) continue;
                uint8_t *px = &canvas[(size_t)(((d.Top + y) * g->SWidth + d.Left + x) * 4)];
                GifColorType c = map->Colors[index];
                px[0] = c.Red, px[1] = c.Green, px[2] = c.Blue, px[3] = 255;
            }
        t.frames.push_back(canvas);
        t.durations_ms.push_back(gcb.DelayTime * 10);
    }
    DGifCloseFile(g, &error);
    return t;
}

turn read_webp(const std::string &path) {
    turn t;
    std::string bytes = slurp(path);
    WebPData data = {(const uint8_t *)bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) {
        ADD_FAILURE() << "not a WebP animation";
        return t;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    t.loop = (int)info.loop_count;
    int before = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t *rgba = nullptr;
        int timestamp = 0; // the frame's end
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) break;
        t.frames.emplace_back(rgba, rgba + info.canvas_width * info.canvas_height * 4);
        t.durations_ms.push_back(timestamp - before);
        before = timestamp;
    }
    WebPDemuxer *demux = WebPDemux(&data);
    WebPChunkIterator chunk;
    if (demux && WebPDemuxGetChunk(demux, "XMP ", 1, &chunk)) {
        std::string xmp((const char *)chunk.chunk.bytes, chunk.chunk.size);
        size_t at = xmp.find("vy1");
        if (at != std::string::npos) t.code = xmp.substr(at, xmp.find('<', at) - at);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    WebPAnimDecoderDelete(decoder);
    return t;
}

// A PNG of any colour type as RGBA, with its Comment text.
bool read_png(const std::string &path, int64_t *w, int64_t *h, picture *rgba, std::string *comment,
              int *color_type = nullptr, int *depth = nullptr) {
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    if (color_type) *color_type = png_get_color_type(png, info);
    if (depth) *depth = png_get_bit_depth(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    rgba->assign((size_t)(*w * *h * 4), 0);
    std::vector<png_bytep> rows((size_t)*h);
    for (int64_t y = 0; y < *h; y++)
        rows[(size_t)y] = rgba->data() + y * *w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_textp texts = nullptr;
    int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; i++)
        if (strcmp(texts[i].key, "Comment") == 0) *comment = texts[i].text;
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return true;
}

turn read_still(const std::string &path) {
    turn t;
    int64_t w = 0, h = 0;
    picture p;
    EXPECT_TRUE(read_png(path, &w, &h, &p, &t.code));
    t.frames.push_back(p);
    return t;
}

// The sheet's frames cut out where its atlas says, in the atlas's order; the atlas's own
// promises checked on the way.
turn read_sheet(const std::string &path) {
    turn t;
    int64_t w = 0, h = 0;
    picture sheet;
    int color_type = -1;
    EXPECT_TRUE(read_png(path, &w, &h, &sheet, &t.code, &color_type));
    // A turn of eight colours is a palette picture.
    EXPECT_EQ(color_type, PNG_COLOR_TYPE_PALETTE);
    std::string json_path = path.substr(0, path.size() - 4) + ".json";
    auto atlas = nlohmann::json::parse(slurp(json_path), nullptr, false);
    if (atlas.is_discarded()) {
        ADD_FAILURE() << "the atlas is not JSON";
        return t;
    }
    EXPECT_EQ(atlas["meta"]["island"], t.code);
    EXPECT_EQ(atlas["meta"]["size"]["w"], w);
    EXPECT_EQ(atlas["meta"]["size"]["h"], h);
    const auto &frames = atlas["frames"];
    std::vector<bool> covered((size_t)(w * h), false);
    const auto &tag = atlas["meta"]["frameTags"][0];
    EXPECT_EQ(tag["name"], "turn");
    EXPECT_EQ(tag["from"], 0);
    EXPECT_EQ(tag["to"], (int64_t)frames.size() - 1) << "the tag does not cover the turn";
    for (size_t i = 0; i < frames.size(); i++) {
        const auto &f = frames[i];
        EXPECT_EQ(f["filename"], std::to_string(i));
        int64_t x0 = f["frame"]["x"], y0 = f["frame"]["y"], fw = f["frame"]["w"],
                fh = f["frame"]["h"];
        picture cut;
        for (int64_t y = y0; y < y0 + fh && y < h; y++) {
            cut.insert(cut.end(), sheet.begin() + (y * w + x0) * 4,
                       sheet.begin() + (y * w + std::min(x0 + fw, w)) * 4);
            for (int64_t x = x0; x < x0 + fw && x < w; x++)
                covered[(size_t)(y * w + x)] = true;
        }
        t.frames.push_back(cut);
        t.durations_ms.push_back(f["duration"]);
    }
    for (size_t i = 0; i < covered.size(); i++)
        if (!covered[i] && sheet[i * 4 + 3] != 0) {
            ADD_FAILURE() << "a pixel outside every frame is not transparent";
            break;
        }
    return t;
}

turn read_video(const std::string &path) {
    turn t;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "FFmpeg cannot open " << path;
        return t;
    }
    avformat_find_stream_info(format, nullptr);
    if (const AVDictionaryEntry *e = av_dict_get(format->metadata, "comment", nullptr, 0))
        t.code = e->value;
    AVStream *stream = format->streams[0];
    const AVCodecParameters *par = stream->codecpar;
    t.range = par->color_range;
    t.matrix = par->color_space;
    t.primaries = par->color_primaries;
    t.transfer = par->color_trc;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, par);
    EXPECT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    std::vector<int64_t> times;
    // Back to RGBA as a player does: by the matrix and range the stream is tagged with.
    auto take = [&](AVFrame *f) {
        SwsContext *sws =
            sws_getContext(f->width, f->height, (AVPixelFormat)f->format, f->width, f->height,
                           AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
        int matrix = par->color_space == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        const int *table = sws_getCoefficients(matrix);
        sws_setColorspaceDetails(sws, table, par->color_range == AVCOL_RANGE_JPEG, table, 1, 0,
                                 1 << 16, 1 << 16);
        picture p((size_t)(f->width * f->height * 4));
        uint8_t *out[1] = {p.data()};
        int strides[1] = {f->width * 4};
        sws_scale(sws, f->data, f->linesize, 0, f->height, out, strides);
        sws_freeContext(sws);
        t.frames.push_back(p);
        times.push_back(av_rescale_q(f->best_effort_timestamp, stream->time_base, {1, 1000}));
    };
    auto drain = [&]() {
        while (avcodec_receive_frame(decoder, frame) == 0)
            take(frame);
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream->index && avcodec_send_packet(decoder, packet) == 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    for (size_t i = 0; i + 1 < times.size(); i++)
        t.durations_ms.push_back(times[i + 1] - times[i]);
    if (!times.empty()) // the last frame's length is the stream's frame rate's
        t.durations_ms.push_back(av_rescale_q(1, av_inv_q(stream->avg_frame_rate), {1, 1000}));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return t;
}

// ---- the table

struct expectation {
    const char *extension; // of the format, or "sheet"
    std::function<turn(const std::string &)> read;
    bool exact;      // the pictures are the given ones, bit for bit
    int64_t frames;  // that come back
    int64_t turn_ms; // each frame's share of it; 0: the file keeps no times
    int loop;        // -1: no loop to check
    bool video;      // BT.709 in the limited range
};

const std::vector<expectation> &expectations() {
    // The sheet: a whole GIF turn (128 frames of 40 ms) whatever the number of frames.
    static const std::vector<expectation> all = {
        {"gif", read_gif, true, FRAMES, FRAMES * 40, 0, false},
        {"webp", read_webp, true, FRAMES, FRAMES * 40, 0, false},
        {"mp4", read_video, false, FRAMES, FRAMES * 40, -1, true},
        {"webm", read_video, false, FRAMES, FRAMES * 40, -1, true},
        {"sheet", read_sheet, true, FRAMES, HOLM_EXPORT_MAX_FRAMES * 40, -1, false},
        {"png", read_still, true, 1, 0, -1, false},
    };
    return all;
}

// Writes the turn through format into path; false with the reason on failure.
bool write_turn(const holm_export_format *format, const std::string &path, int32_t threads,
                std::string *why, int32_t scale = SCALE) {
    std::vector<tarngl_sys_color> palette(16, tarngl_sys_color{0, 0, 0, 0}); // the GIF's table
    for (int i = 0; i < COLOUR_COUNT; i++)
        palette[(size_t)i + 1] = {COLOURS[i][0], COLOURS[i][1], COLOURS[i][2], 255};
    holm_export_info info = holm_export_info_zero;
    info.path = path.c_str();
    info.width = W;
    info.height = H;
    info.scale = scale;
    info.frames = format->animated ? FRAMES : 1;
    info.delay_cs = 4;
    info.palette = palette.data();
    info.palette_count = (int64_t)palette.size();
    info.comment = CODE;
    info.threads = threads;
    char error[512] = "";
    void *state = nullptr;
    bool ok = format->start(&state, &info, error, sizeof(error));
    for (int64_t i = 0; ok && i < info.frames; i++) {
        picture top = frame_of(i), bottom_up(top.size());
        for (int64_t y = 0; y < H; y++)
            memcpy(&bottom_up[(size_t)((H - 1 - y) * W * 4)], &top[(size_t)(y * W * 4)],
                   (size_t)(W * 4));
        ok = format->add_frame(state, bottom_up.data(), error, sizeof(error));
    }
    ok = ok && format->finish(state, error, sizeof(error));
    *why = error;
    return ok;
}

// The largest difference of any channel at the middle of each of the frame's three parts.
int worst_colour_error(const picture &got, int64_t i) {
    picture want = scaled(frame_of(i), SCALE);
    int64_t w = W * SCALE, h = H * SCALE;
    const int64_t points[3][2] = {{w / 2, 2 * SCALE}, {w / 4, h * 3 / 4}, {w * 3 / 4, h * 3 / 4}};
    int worst = 0;
    for (const auto &p : points)
        for (int c = 0; c < 3; c++) {
            size_t at = (size_t)((p[1] * w + p[0]) * 4 + c);
            worst = std::max(worst, std::abs((int)got[at] - (int)want[at]));
        }
    return worst;
}

std::vector<const holm_export_format *> every_format() {
    int64_t count = 0;
    const holm_export_format *const *formats = holm_export_formats(&count);
    return std::vector<const holm_export_format *>(formats, formats + count);
}

TEST(ExportFormats, EachReadsBackAsTheTurnItWasGiven) {
    TempDir dir;
    for (const holm_export_format *format : every_format()) {
        bool sheet = format == holm_export_sheet_format();
        std::string name = sheet ? "sheet" : format->extension;
        SCOPED_TRACE(name);
        const expectation *e = nullptr;
        for (const expectation &x : expectations())
            if (name == x.extension) e = &x;
        ASSERT_NE(e, nullptr) << "no reader for the format " << format->name;
        std::string path = dir.sub(std::string("turn.") + format->extension);
        std::string why;
        ASSERT_TRUE(write_turn(format, path, 3, &why)) << why;
        turn t = e->read(path);
        EXPECT_EQ(t.code, CODE);
        ASSERT_EQ((int64_t)t.frames.size(), e->frames);
        for (int64_t i = 0; i < e->frames; i++) {
            SCOPED_TRACE("frame " + std::to_string(i));
            ASSERT_EQ(t.frames[(size_t)i].size(), (size_t)(W * H * SCALE * SCALE * 4));
            if (e->exact)
                EXPECT_TRUE(t.frames[(size_t)i] == scaled(frame_of(i), SCALE));
            else
                EXPECT_LE(worst_colour_error(t.frames[(size_t)i], i), 12);
        }
        if (e->turn_ms) {
            ASSERT_EQ((int64_t)t.durations_ms.size(), e->frames);
            int64_t total = 0;
            for (int64_t d : t.durations_ms) {
                EXPECT_NEAR((double)d, (double)e->turn_ms / (double)e->frames, 1.0);
                total += d;
            }
            EXPECT_EQ(total, e->turn_ms);
        }
        if (e->loop >= 0) {
            EXPECT_EQ(t.loop, e->loop);
        }
        if (e->video) {
            EXPECT_EQ(t.range, AVCOL_RANGE_MPEG);
            EXPECT_EQ(t.matrix, AVCOL_SPC_BT709);
            EXPECT_EQ(t.primaries, AVCOL_PRI_BT709);
            EXPECT_EQ(t.transfer, AVCOL_TRC_BT709);
        }
    }
}

// Every format gives the same bytes with no workers, one or several, and again; and on one
// core as on all of them (the libraries' encoders count the cores the calling thread may use,
// and the threads they start inherit it).
TEST(ExportFormats, TheSameBytesForAnyNumberOfWorkersAndCores) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    TempDir dir;
    const struct {
        int32_t threads;
        bool one_core;
    } runs[] = {{0, true}, {1, false}, {5, false}, {5, true}, {5, false}};
    for (const holm_export_format *format : every_format()) {
        SCOPED_TRACE(format->name);
        std::string first;
        for (const auto &run : runs) {
            std::string path = dir.sub(std::string("same.") + format->extension), why;
            ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), run.one_core ? &one : &all), 0);
            // Large enough frames for the video encoders to split among threads.
            bool written = write_turn(format, path, run.threads, &why, 16);
            ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
            ASSERT_TRUE(written) << why;
            std::string bytes = slurp(path);
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first)
                    << "with " << run.threads << " workers" << (run.one_core ? " on one core" : "");
        }
    }
}

// A CPU without the SIMD this one has gets the same bytes, as far as a test can take it away:
// FFmpeg's own (the colour conversion and the muxers) and libwebp's beyond the SSE2 every x86-64
// has. (The MP4's x264 is held to SSE2 by the format itself; libvpx chooses once, at its start,
// and the end-to-end test runs it without.)
TEST(ExportFormats, TheSameBytesWithoutTheCpusSimd) {
    static int (*const detected)(int) = VP8GetCPUInfo;
    struct without_simd {
        without_simd() {
            av_force_cpu_flags(0);
            VP8GetCPUInfo = [](int feature) -> int {
                return feature == 0 && detected && detected(0);
            };
        }
        ~without_simd() {
            av_force_cpu_flags(-1);
            VP8GetCPUInfo = detected;
        }
    };
    TempDir dir;
    for (const holm_export_format *format : every_format())
        for (int32_t scale : {3, 4}) { // video converts colours at full size, and at 1x
            SCOPED_TRACE(std::string(format->name) + " at " + std::to_string(scale) + "x");
            std::string path = dir.sub(std::string("simd.") + format->extension), why;
            ASSERT_TRUE(write_turn(format, path, 3, &why, scale)) << why;
            std::string with = slurp(path);
            bool written;
            {
                without_simd off;
                written = write_turn(format, path, 3, &why, scale);
            }
            ASSERT_TRUE(written) << why;
            EXPECT_TRUE(slurp(path) == with);
        }
}

// A disk that fills up (met through a file-size limit) fails the turn with the system's reason,
// whichever call meets it (a format on workers may learn of it a few frames after it was
// given), and the file that was there stays as it was, with no temporary file beside it.
TEST(ExportFormats, AFullDiskFailsTheTurnAndKeepsTheEarlierFile) {
    TempDir dir;
    struct rlimit unlimited;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
    const std::string earlier = "the file that was here";
    for (const holm_export_format *format : every_format())
        for (int32_t threads : {0, 3}) {
            SCOPED_TRACE(std::string(format->name) + " on " + std::to_string(threads) + " workers");
            std::string path = dir.sub(std::string("full.") + format->extension);
            {
                std::ofstream out(path, std::ios::binary);
                out << earlier;
            }
            struct rlimit limit = unlimited;
            limit.rlim_cur = 256; // past the headers of some, mid-turn or at the end for others
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            std::string why;
            bool written = write_turn(format, path, threads, &why, 16);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
            EXPECT_FALSE(written);
            EXPECT_NE(why.find(strerror(EFBIG)), std::string::npos) << why;
            EXPECT_EQ(slurp(path), earlier);
            for (const auto &entry : std::filesystem::directory_iterator(dir.path))
                EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        }
    signal(SIGXFSZ, SIG_DFL);
}

// A sheet of 8 colours packs 4 bits a pixel, of 40 colours 8, and of more than a palette holds
// stays RGBA: each with the very pixels, the cells no frame fills transparent. At 8x the first
// and the last take several bands of rows.
TEST(ExportFormats, TheSheetKeepsEveryColour) {
    TempDir dir;
    const struct {
        int colours;
        int64_t frames;
        int color_type, depth;
    } cases[] = {
        {8, 37, PNG_COLOR_TYPE_PALETTE, 4},
        {40, 5, PNG_COLOR_TYPE_PALETTE, 8},
        {300, 4, PNG_COLOR_TYPE_RGBA, 8}, // 512 pixels of 300 colours in all
    };
    const int32_t k = 8;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.colours) + " colours");
        // Scattered colours whose rows repeat every fourth row: a band's rows repeat rows of
        // the band before, as deflate finds them through the window it starts from.
        auto frame = [&](int64_t i) {
            picture p((size_t)(W * H * 4));
            for (int64_t y = 0; y < H; y++)
                for (int64_t x = 0; x < W; x++) {
                    uint32_t v = (uint32_t)(x + W * (y % 4) + W * 4 * i) * 2654435761u % 512;
                    uint32_t n = v % (uint32_t)c.colours;
                    uint8_t px[4] = {(uint8_t)(n * 7), (uint8_t)(n / 37 * 40),
                                     (uint8_t)(n % 5 * 50), (uint8_t)(n == 3 ? 128 : 255)};
                    memcpy(&p[(size_t)((y * W + x) * 4)], px, 4);
                }
            return p;
        };
        std::string path = dir.sub("colours.png");
        holm_export_info info = holm_export_info_zero;
        info.path = path.c_str();
        info.width = W;
        info.height = H;
        info.scale = k;
        info.frames = c.frames;
        info.comment = CODE;
        info.threads = 2;
        const holm_export_format *sheet = holm_export_sheet_format();
        char error[512] = "";
        void *state = nullptr;
        ASSERT_TRUE(sheet->start(&state, &info, error, sizeof(error))) << error;
        for (int64_t i = 0; i < info.frames; i++) {
            picture top = frame(i), bottom_up(top.size());
            for (int64_t y = 0; y < H; y++)
                memcpy(&bottom_up[(size_t)((H - 1 - y) * W * 4)], &top[(size_t)(y * W * 4)],
                       (size_t)(W * 4));
            ASSERT_TRUE(sheet->add_frame(state, bottom_up.data(), error, sizeof(error))) << error;
        }
        ASSERT_TRUE(sheet->finish(state, error, sizeof(error))) << error;
        int64_t w = 0, h = 0;
        picture got;
        std::string comment;
        int color_type = -1, depth = -1;
        ASSERT_TRUE(read_png(path, &w, &h, &got, &comment, &color_type, &depth));
        EXPECT_EQ(color_type, c.color_type);
        EXPECT_EQ(depth, c.depth);
        // The RGBA sheet: each frame where the atlas puts it, nothing elsewhere.
        auto atlas = nlohmann::json::parse(slurp(dir.sub("colours.json")));
        ASSERT_EQ((int64_t)atlas["frames"].size(), c.frames);
        picture want((size_t)(w * h * 4), 0);
        for (int64_t i = 0; i < c.frames; i++) {
            int64_t x0 = atlas["frames"][(size_t)i]["frame"]["x"];
            int64_t y0 = atlas["frames"][(size_t)i]["frame"]["y"];
            ASSERT_TRUE(x0 + W * k <= w && y0 + H * k <= h);
            holm_scale_pixels_into(frame(i).data(), W, H, k, false, want.data() + (y0 * w + x0) * 4,
                                   (size_t)(w * 4));
        }
        EXPECT_TRUE(got == want);
    }
}

} // namespace
