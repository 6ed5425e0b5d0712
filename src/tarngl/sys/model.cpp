#include "tarngl/log.h"
#include "tarngl/sys/internal.h"

const tarngl_model tarngl_model_zero = {-1, 0, -1, -1};
tarngl_model models[TARNGL_MAX_MODELS];
int64_t num_models = 0;

void _tarngl_sys_reset_models() {
    for (tarngl_model &model : models)
        model = tarngl_model_zero;
    num_models = 0;
}

int64_t _tarngl_sys_find_model(int64_t id) {
    for (int64_t i = 0; i < num_models; i++)
        if (models[i].id == id) return i;
    return -1;
}
