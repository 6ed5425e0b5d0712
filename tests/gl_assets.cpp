// The image and model tables on a live GL context: positions and ids, in-place updates,
// buffer growth, model files, model drawing and every panic of the two tables.
#include <cmath>

#include "gl_draw_fixture.h"
#include "png_fixture.h"

namespace {

// Level 0 of a texture as GL holds it.
std::vector<uint8_t> texture_pixels(GLuint texture, tarngl_ivec size) {
    std::vector<uint8_t> out(size.x * size.y * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

std::vector<uint8_t> pattern(int64_t w, int64_t h, uint8_t seed) {
    std::vector<uint8_t> data(w * h * 4);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i * 13 + seed);
    return data;
}

// ---- Images

TEST(ImageTable, EntriesGoToTheNextPositionWhateverTheirId) {
    const int64_t n = num_images;
    for (int32_t id : {100, 101, 102})
        tarngl_sys_add_image_from_data(id, {2, 2}, pattern(2, 2, 1).data());
    // A second entry with id 101 is appended but never found: the first one answers.
    tarngl_sys_add_image_from_data(101, {3, 5}, pattern(3, 5, 2).data());
    ASSERT_EQ(num_images, n + 4);
    EXPECT_EQ(images[n + 0].id, 100);
    EXPECT_EQ(images[n + 1].id, 101);
    EXPECT_EQ(images[n + 2].id, 102);
    EXPECT_EQ(images[n + 3].id, 101);
    EXPECT_EQ(_tarngl_sys_find_image(101), n + 1);
    EXPECT_EQ(tarngl_sys_get_image_size(101).x, 2);
    EXPECT_NE(images[n + 1].gluint, images[n + 3].gluint);

    // Updating an id that is not there adds it.
    tarngl_sys_update_image_from_data(103, {16, 32}, pattern(16, 32, 3).data());
    EXPECT_EQ(num_images, n + 5);
    EXPECT_EQ(_tarngl_sys_find_image(103), n + 4);
    tarngl_ivec size = tarngl_sys_get_image_size(103);
    EXPECT_EQ(size.x, 16);
    EXPECT_EQ(size.y, 32);
}

TEST(ImageTable, TexturesHoldTheRowsInOrderWithNearestClampedSampling) {
    const std::vector<uint8_t> data = pattern(5, 3, 7);
    tarngl_sys_add_image_from_data(110, {5, 3}, data.data());
    const tarngl_image &image = images[_tarngl_sys_find_image(110)];
    EXPECT_EQ(texture_pixels(image.gluint, {5, 3}), data);
    GLint value = 0;
    for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
        glGetTexParameteriv(GL_TEXTURE_2D, p, &value);
        EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    }
    for (GLenum p : {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER}) {
        glGetTexParameteriv(GL_TEXTURE_2D, p, &value);
        EXPECT_EQ(value, GL_NEAREST);
    }
}

TEST(ImageTable, UpdateKeepsTheTextureNameAndReplacesThePixels) {
    tarngl_sys_add_image_from_data(120, {8, 2}, pattern(8, 2, 0).data());
    const int64_t n = num_images;
    const int64_t p = _tarngl_sys_find_image(120);
    const GLuint name = images[p].gluint;
    const std::vector<uint8_t> fresh = pattern(8, 2, 99);
    std::string log = logged([&] { tarngl_sys_update_image_from_data(120, {8, 2}, fresh.data()); });
    EXPECT_FALSE(has_gl_error_line(log)) << log;
    EXPECT_EQ(num_images, n);
    EXPECT_EQ(images[p].gluint, name);
    EXPECT_EQ(texture_pixels(name, {8, 2}), fresh);
}

TEST(ImageTable, PngFileEntersTopRowFirst) {
    // Saved bottom-up: the last input row is the picture's top row and texture row 0.
    const std::vector<uint8_t> data = pattern(4, 3, 5);
    const std::string path = scratch_path("picture.png");
    ASSERT_TRUE(tarngl_sys_save_png(path.c_str(), {4, 3}, data.data()));
    std::string log = logged([&] { tarngl_sys_add_image(130, path.c_str()); });
    EXPECT_NE(log.find("Adding image: " + path), std::string::npos) << log;
    EXPECT_FALSE(has_gl_error_line(log)) << log;
    const tarngl_image &image = images[_tarngl_sys_find_image(130)];
    EXPECT_EQ(image.size.x, 4);
    EXPECT_EQ(image.size.y, 3);
    std::vector<uint8_t> want(data.size());
    for (size_t i = 0; i < want.size(); i++)
        want[i] = data[(2 - i / 16) * 16 + i % 16];
    EXPECT_EQ(texture_pixels(image.gluint, {4, 3}), want);
}

TEST(ImageTable, Panics) {
    tarngl_sys_add_image_from_data(140, {8, 2}, pattern(8, 2, 0).data());
    EXPECT_PANIC(tarngl_sys_update_image_from_data(140, {2, 8}, pattern(2, 8, 0).data()),
                 "ERR Image sizes don't match");
    EXPECT_PANIC(tarngl_sys_get_image_size(99), "ERR Cannot find image 99");
    // A fixed path: a scratch directory made in the dying child would never be removed.
    EXPECT_PANIC(tarngl_sys_add_image(141, "/nonexistent/missing.png"),
                 "Adding image: /nonexistent/missing.png\n[^\n]*PANIC [^\n]*loadPngImage error");
    const std::vector<uint8_t> pixel = pattern(1, 1, 0);
    EXPECT_PANIC(
        {
            while (num_images < TARNGL_MAX_IMAGES)
                tarngl_sys_add_image_from_data((int32_t)(1000 + num_images), {1, 1}, pixel.data());
            tarngl_sys_update_image_from_data(140, {8, 2}, pattern(8, 2, 1).data()); // still fine
            printf("table full\n");
            tarngl_sys_add_image_from_data(2000, {1, 1}, pixel.data());
        },
        "table full\n[^\n]*ERR Too many images");
    EXPECT_PANIC(
        {
            while (num_images < TARNGL_MAX_IMAGES)
                tarngl_sys_add_image_from_data((int32_t)(1000 + num_images), {1, 1}, pixel.data());
            tarngl_sys_update_image_from_data(2001, {1, 1}, pixel.data());
        },
        "ERR Too many images");
}

// ---- Models

GLint buffer_size(GLuint buffer) {
    GLint size = -1;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    return size;
}

TEST(ModelTable, BufferNameChangesOnlyWhenTheModelOutgrowsItsLargestSize) {
    std::vector<tarngl_vertex> vertices(400, tarngl_vertex{});
    tarngl_sys_update_model_from_data(40, 300, vertices.data());
    const int64_t p = _tarngl_sys_find_model(40);
    ASSERT_GE(p, 0);
    const GLuint first = models[p].vbo;
    EXPECT_EQ(models[p].capacity, 300);
    EXPECT_EQ(models[p].num_vertices, 300);
    EXPECT_EQ(buffer_size(first), 300 * 36);

    tarngl_sys_update_model_from_data(40, 200, vertices.data());
    EXPECT_EQ(models[p].vbo, first);
    EXPECT_EQ(models[p].capacity, 300);
    EXPECT_EQ(models[p].num_vertices, 200);
    EXPECT_EQ(buffer_size(first), 200 * 36);

    tarngl_sys_update_model_from_data(40, 300, vertices.data()); // back to the largest: same name
    EXPECT_EQ(models[p].vbo, first);

    // Growing past 300 replaces the buffer (Mesa hands out a fresh name rather than reusing
    // the deleted one) and the old name is gone.
    tarngl_sys_update_model_from_data(40, 400, vertices.data());
    EXPECT_EQ(models[p].capacity, 400);
    EXPECT_EQ(models[p].num_vertices, 400);
    EXPECT_NE(models[p].vbo, first);
    EXPECT_FALSE(glIsBuffer(first));
    EXPECT_EQ(buffer_size(models[p].vbo), 400 * 36);
}

std::vector<uint8_t> model_file(int32_t count, size_t payload) {
    std::vector<uint8_t> bytes(4 + payload, 0);
    for (int i = 0; i < 4; i++)
        bytes[i] = (uint8_t)((uint32_t)count >> (8 * i));
    return bytes;
}

TEST(ModelTable, LoadingModelFiles) {
    struct {
        const char *name;
        std::vector<uint8_t> bytes; // empty: no file at all
        bool ok;
        const char *line;
        int64_t vertices;
    } cases[] = {
        {"count0.vmb", model_file(0, 0), true, "Loaded data from ", 0},
        {"count108.vmb", model_file(108, 110), true, "Loaded data from ", 3},
        {"count100.vmb", model_file(100, 100), false, "Failed to read object from ", 0},
        {"short.vmb", model_file(100, 99), false, "Failed to read object from ", 0},
        {"negative.vmb", model_file(-36, 36), false, "Failed to read object from ", 0},
        {"huge.vmb", model_file(0x7FFFFFFF, 36), false, "Failed to read object from ", 0},
        {"tiny.vmb", {1, 2}, false, "Failed to read size from ", 0},
        {"absent.vmb", {}, false, "Failed to open ", 0},
    };
    int32_t id = 50;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch_path(c.name);
        if (!c.bytes.empty()) write_file_bytes(path, c.bytes);
        const int64_t n = num_models;
        bool ok = false;
        std::string log = logged([&] { ok = tarngl_load_model(id, path.c_str()); });
        EXPECT_EQ(ok, c.ok);
        EXPECT_NE(log.find(std::string(c.line) + path), std::string::npos) << log;
        if (!c.ok) {
            EXPECT_EQ(num_models, n);
            EXPECT_EQ(_tarngl_sys_find_model(id), -1);
            continue;
        }
        int64_t p = _tarngl_sys_find_model(id);
        ASSERT_EQ(p, n);
        EXPECT_EQ(models[p].num_vertices, c.vertices);
        EXPECT_EQ(buffer_size(models[p].vbo), c.vertices * 36);
        id++;
    }
    EXPECT_EQ(tarngl_load_model(id, scratch_path("absent.vmb").c_str()), false);
}

// One triangle around the centre of clip space, counter-clockwise, at depth z.
std::vector<tarngl_vertex> triangle(float z, tarngl_vertex shade) {
    std::vector<tarngl_vertex> t(3, shade);
    const float corners[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0, 0.5f}};
    for (int i = 0; i < 3; i++)
        t[i].position[0] = corners[i][0], t[i].position[1] = corners[i][1], t[i].position[2] = z;
    return t;
}

tarngl_sys_color centre_pixel() {
    return read_back().from_top(GL_W / 2, GL_H / 2);
}

void expect_near(tarngl_sys_color got, tarngl_sys_color want) {
    EXPECT_NEAR(got.r, want.r, 1) << got;
    EXPECT_NEAR(got.g, want.g, 1) << got;
    EXPECT_NEAR(got.b, want.b, 1) << got;
    EXPECT_EQ(got.a, want.a) << got;
}

void draw(int64_t id, uint32_t slot = tarngl_shader_model) {
    tarngl_sys_draw_model(id, slot, tarngl_fmat_identity, tarngl_fmat_identity,
                          tarngl_fmat_identity);
}

TEST(ModelTable, DrawingFeedsPositionColourAndNormal) {
    // The built-in model shader shows ((normal / 2 + 0.5) + colour) / 2.
    tarngl_vertex shade = {{0, 0, 0}, {0, 1, 0}, {1, 0, -1}};
    tarngl_sys_update_model_from_data(60, 3, triangle(0, shade).data());
    begin_frame();
    std::string log = logged([] { draw(60); });
    EXPECT_FALSE(has_gl_error_line(log)) << log;
    expect_near(centre_pixel(), {128, 191, 0, 255});
    EXPECT_EQ(read_back().from_top(5, 5), (tarngl_sys_color{0, 0, 0, 0})) << "outside the triangle";

    // The flat slot's program has neither colour nor normal: no error either.
    tarngl_set_shader_color(tarngl_shader_flat, 0, {10, 20, 30, 255});
    begin_frame();
    log = logged([] { draw(60, tarngl_shader_flat); });
    EXPECT_FALSE(has_gl_error_line(log)) << log;
    EXPECT_EQ(centre_pixel(), (tarngl_sys_color{10, 20, 30, 255}));

    // An empty model draws nothing, without complaint.
    tarngl_sys_update_model_from_data(61, 0, nullptr);
    begin_frame();
    log = logged([] { draw(61); });
    EXPECT_FALSE(has_gl_error_line(log)) << log;
    EXPECT_EQ(centre_pixel(), (tarngl_sys_color{0, 0, 0, 0}));
}

TEST(ModelTable, DepthTestAndCulledSide) {
    const tarngl_vertex red = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    const tarngl_vertex blue = {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    tarngl_sys_update_model_from_data(70, 3, triangle(-0.5f, red).data()); // nearer
    tarngl_sys_update_model_from_data(71, 3, triangle(0.5f, blue).data());
    const tarngl_sys_color near_red = {191, 64, 64, 255}, far_blue = {64, 64, 191, 255};

    tarngl_sys_enable_depth(true);
    begin_frame();
    draw(70);
    draw(71);
    expect_near(centre_pixel(), near_red);

    tarngl_sys_enable_depth(false);
    begin_frame();
    draw(70);
    draw(71);
    expect_near(centre_pixel(), far_blue);

    tarngl_sys_cull_side(true); // the triangles face the viewer
    begin_frame();
    draw(70);
    EXPECT_EQ(centre_pixel(), (tarngl_sys_color{0, 0, 0, 0}));
    tarngl_sys_cull_side(false);
    begin_frame();
    draw(70);
    expect_near(centre_pixel(), near_red);
}

TEST(ModelTable, Panics) {
    EXPECT_PANIC(tarngl_sys_update_model_from_data(80, -1, nullptr), "invalid num_vertices");
    tarngl_sys_update_model_from_data(81, 3, triangle(0, {}).data());
    EXPECT_PANIC(draw(81, TARNGL_NUM_SHADERS), "Invalid shader type 12");
    // A negative slot from a signed caller is refused too, not read before the table.
    const int32_t negative = -1;
    EXPECT_PANIC(draw(81, (uint32_t)negative), "Invalid shader type -1\n");
    EXPECT_PANIC(
        {
            const std::vector<tarngl_vertex> t = triangle(0, {});
            for (int32_t id = 500; num_models < TARNGL_MAX_MODELS; id++)
                tarngl_sys_update_model_from_data(id, 3, t.data());
            tarngl_sys_update_model_from_data(81, 3, t.data()); // an existing id still works
            printf("32 models\n");
            tarngl_sys_update_model_from_data(999, 3, t.data());
        },
        "32 models\n[^\n]*ERR Too many models");
}

TEST(ModelTable, DrawingAnUnknownModelFlushesTheBatchFirst) {
    tarngl_sys_add_image_from_data(150, {1, 1}, pattern(1, 1, 0).data());
    // A GL error left pending is reported by the first checked call, which is the batch's
    // texture unit selection if the flush comes before the panic.
    EXPECT_PANIC(
        {
            begin_frame();
            tarngl_sys_draw_tex_iaabb(150, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}});
            glEnable(0xFFFF);
            draw(77);
        },
        "GL_INVALID_ENUM in glActiveTexture\\( GL_TEXTURE0 \\)(.|\n)*ERR Cannot find model 77");
    // With nothing queued the panic is the first line.
    EXPECT_PANIC(
        {
            begin_frame();
            glEnable(0xFFFF);
            draw(77);
        },
        "^PANIC [^\n]*ERR Cannot find model 77");
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::AddGlobalTestEnvironment(new GlEnvironment("draw test"));
    return RUN_ALL_TESTS();
}
