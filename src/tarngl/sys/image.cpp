// The image table: textures from PNG files or from memory, addressed by the caller's ids.
#include <cstdio>
#include <cstdlib>

#include "tarngl/log.h"
#include "tarngl/sys/tables.h"

tarngl_image images[TARNGL_MAX_IMAGES];
int64_t num_images = 0;

void _tarngl_sys_reset_images() {
    for (tarngl_image &image : images)
        image = {-1, 0, {0, 0}};
    num_images = 0;
}

int64_t _tarngl_sys_find_image(int64_t id) {
    for (int64_t i = 0; i < num_images; i++)
        if (images[i].id == id) return i;
    return -1;
}

void tarngl_sys_add_image(int32_t id, const char *path) {
    TARNGL_LOG("Adding image: %s", path);
    int64_t width = 0, height = 0;
    uint8_t *data = nullptr;
    if (!tarngl_sys_load_png(path, &width, &height, &data)) {
        char reason[2048];
        snprintf(reason, sizeof(reason), "%s: %s", path, tarngl_sys_load_png_error());
        TARNGL_PANIC_SAYING(reason, "loadPngImage error");
    }
    tarngl_sys_add_image_from_data(id, {width, height}, data);
    free(data);
}

void tarngl_sys_add_image_from_data(int32_t id, tarngl_ivec size, const void *data) {
    if (num_images >= TARNGL_MAX_IMAGES) TARNGL_PANIC("ERR Too many images");
    images[num_images].size = size;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    TARNGL_GL_CHECK("glPixelStorei(GL_UNPACK_ALIGNMENT, 1)");
    _tarngl_gl_pack_settings();
    glGenTextures(1, &images[num_images].gluint);
    TARNGL_GL_CHECK("glGenTextures(1, &images[num_images].gluint )");
    glActiveTexture(GL_TEXTURE0);
    TARNGL_GL_CHECK("glActiveTexture( GL_TEXTURE0 )");
    glBindTexture(GL_TEXTURE_2D, images[num_images].gluint);
    TARNGL_GL_CHECK("glBindTexture(GL_TEXTURE_2D, images[num_images].gluint)");
    _tarngl_sys_texture_parameters();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)size.x, (GLsizei)size.y, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, data);
    TARNGL_GL_CHECK("glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.x, size.y, 0, GL_RGBA, "
                    "GL_UNSIGNED_BYTE, data)");
    // The entry counts only once its texture exists, whatever GL said about it.
    images[num_images].id = id;
    num_images++;
}

void tarngl_sys_update_image_from_data(int32_t id, tarngl_ivec size, const void *data) {
    int64_t index = _tarngl_sys_find_image(id);
    if (index < 0) {
        tarngl_sys_add_image_from_data(id, size, data);
        return;
    }
    if (size.x != images[index].size.x || size.y != images[index].size.y)
        TARNGL_PANIC("ERR Image sizes don't match");
    glActiveTexture(GL_TEXTURE0);
    TARNGL_GL_CHECK("glActiveTexture( GL_TEXTURE0 )");
    glBindTexture(GL_TEXTURE_2D, images[index].gluint);
    TARNGL_GL_CHECK("glBindTexture(GL_TEXTURE_2D, images[index].gluint)");
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)size.x, (GLsizei)size.y, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, data);
    TARNGL_GL_CHECK("glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.x, size.y, 0, GL_RGBA, "
                    "GL_UNSIGNED_BYTE, data)");
}

tarngl_ivec tarngl_sys_get_image_size(int64_t id) {
    int64_t index = _tarngl_sys_find_image(id);
    if (index < 0) TARNGL_PANIC("ERR Cannot find image %d", (int)id);
    return images[index].size;
}
