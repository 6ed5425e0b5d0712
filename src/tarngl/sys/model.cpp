// The model table: vertex buffers filled from model files or from memory.
#include <cstdlib>

#include "tarngl/log.h"
#include "tarngl/sys/tables.h"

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

bool tarngl_load_model(int32_t id, const char *path, int64_t min_vertices) {
    void *data = nullptr;
    int32_t num_bytes = 0;
    if (!TARNGL_LOAD_MODEL_FILE(path, &data, &num_bytes, min_vertices)) return false;
    tarngl_sys_update_model_from_data(id, num_bytes / 36, data);
    free(data);
    return true;
}

void tarngl_sys_update_model_from_data(int32_t id, int64_t num_vertices, const void *data) {
    if (num_vertices < 0) TARNGL_PANIC("invalid num_vertices");
    int64_t index = _tarngl_sys_find_model(id);
    if (index < 0) {
        if (num_models >= TARNGL_MAX_MODELS) TARNGL_PANIC("ERR Too many models");
        models[num_models] = tarngl_model_zero;
        models[num_models].id = id;
        glGenBuffers(1, &models[num_models].vbo);
        TARNGL_GL_CHECK("glGenBuffers( 1, &models[num_models].vbo )");
        index = num_models;
        num_models++;
    }
    // A new buffer name only when the model outgrows every size it had; shrinking or
    // refilling at the same size keeps the name.
    if (models[index].capacity < num_vertices) {
        glDeleteBuffers(1, &models[index].vbo);
        TARNGL_GL_CHECK("glDeleteBuffers(1, &models[index].vbo)");
        glGenBuffers(1, &models[index].vbo);
        TARNGL_GL_CHECK("glGenBuffers( 1, &models[index].vbo )");
        models[index].capacity = num_vertices;
    }
    models[index].num_vertices = num_vertices;
    glBindBuffer(GL_ARRAY_BUFFER, models[index].vbo);
    TARNGL_GL_CHECK("glBindBuffer( GL_ARRAY_BUFFER, models[index].vbo )");
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)4 * 9 * num_vertices, data, GL_DYNAMIC_DRAW);
    TARNGL_GL_CHECK("glBufferData( GL_ARRAY_BUFFER, 4*9*num_vertices, data, GL_DYNAMIC_DRAW )");
}
