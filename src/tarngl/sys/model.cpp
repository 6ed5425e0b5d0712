#include <cstdlib>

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

bool tarngl_load_model(int32_t id, const char *path) {
    void *data = nullptr;
    int32_t num_bytes = 0;
    if (!TARNGL_LOAD_MODEL_FILE(path, &data, &num_bytes)) return false;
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
    glBufferData(GL_ARRAY_BUFFER, 4 * 9 * num_vertices, data, GL_DYNAMIC_DRAW);
    TARNGL_GL_CHECK("glBufferData( GL_ARRAY_BUFFER, 4*9*num_vertices, data, GL_DYNAMIC_DRAW )");
}

void tarngl_sys_draw_model(int64_t id, uint32_t shader, tarngl_fmat m_model, tarngl_fmat m_view,
                           tarngl_fmat m_perspective) {
    // Quads queued before the model go underneath it, even when the call then fails.
    _tarngl_sys_flush_tex_iaabb();
    int64_t index = _tarngl_sys_find_model(id);
    if (index < 0) TARNGL_PANIC("ERR Cannot find model %d", (int)id);
    if (shader >= TARNGL_NUM_SHADERS) TARNGL_PANIC("Invalid shader type %d", (int)shader);
    glBindBuffer(GL_ARRAY_BUFFER, models[index].vbo);
    TARNGL_GL_CHECK("glBindBuffer( GL_ARRAY_BUFFER, models[index].vbo )");
    GLuint shaderProgram = shaders[shader].program;
    glUseProgram(shaderProgram);
    TARNGL_GL_CHECK("glUseProgram( shaderProgram )");
    _tarngl_load_uniforms(shader);
    glUniformMatrix4fv(glGetUniformLocation(shaderProgram, "m_model"), 1, GL_FALSE, m_model.m);
    glUniformMatrix4fv(glGetUniformLocation(shaderProgram, "m_view"), 1, GL_FALSE, m_view.m);
    glUniformMatrix4fv(glGetUniformLocation(shaderProgram, "m_perspective"), 1, GL_FALSE,
                       m_perspective.m);
    GLint posAttrib = glGetAttribLocation(shaderProgram, "position");
    glVertexAttribPointer(posAttrib, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float), 0);
    TARNGL_GL_CHECK(
        "glVertexAttribPointer( posAttrib, 3, GL_FLOAT, GL_FALSE, 9*sizeof(float), 0 )");
    glEnableVertexAttribArray(posAttrib);
    TARNGL_GL_CHECK("glEnableVertexAttribArray( posAttrib )");
    GLint vertexColor = glGetAttribLocation(shaderProgram, "vertexColor");
    if (vertexColor >= 0) {
        glVertexAttribPointer(vertexColor, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float),
                              BUFFER_OFFSET(sizeof(float) * 3));
        TARNGL_GL_CHECK("glVertexAttribPointer( vertexColor, 3, GL_FLOAT, GL_FALSE, "
                        "9*sizeof(float), BUFFER_OFFSET(sizeof(float)*3) )");
        glEnableVertexAttribArray(vertexColor);
        TARNGL_GL_CHECK("glEnableVertexAttribArray( vertexColor )");
    }
    GLint vertexNormal = glGetAttribLocation(shaderProgram, "vertexNormal");
    if (vertexNormal >= 0) {
        glVertexAttribPointer(vertexNormal, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float),
                              BUFFER_OFFSET(sizeof(float) * 6));
        TARNGL_GL_CHECK("glVertexAttribPointer( vertexNormal, 3, GL_FLOAT, GL_FALSE, "
                        "9*sizeof(float), BUFFER_OFFSET(sizeof(float)*6) )");
        glEnableVertexAttribArray(vertexNormal);
        TARNGL_GL_CHECK("glEnableVertexAttribArray( vertexNormal )");
    }
    glDrawArrays(GL_TRIANGLES, 0, models[index].num_vertices);
    TARNGL_GL_CHECK("glDrawArrays( GL_TRIANGLES, 0, models[index].num_vertices )");
    if (vertexColor >= 0) {
        glDisableVertexAttribArray(vertexColor);
        TARNGL_GL_CHECK("glDisableVertexAttribArray(vertexColor)");
    }
    if (vertexNormal >= 0) {
        glDisableVertexAttribArray(vertexNormal);
        TARNGL_GL_CHECK("glDisableVertexAttribArray(vertexNormal)");
    }
}

void tarngl_sys_enable_depth(bool on) {
    if (on)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

void tarngl_sys_cull_side(bool front) {
    glCullFace(front ? GL_FRONT : GL_BACK);
}
