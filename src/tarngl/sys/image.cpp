#include "tarngl/log.h"
#include "tarngl/sys/internal.h"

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
