// The uniform setters: the front of the sys stack, since a change must first send the 2D
// batch's waiting quads with the value they were queued under.
#include "tarngl/sys/batch.h"

// Quads queued before a change must still be drawn with the old value.
static tarngl_uniform_value *_tarngl_uniform_for_change(uint32_t slot, int64_t index,
                                                        bool changed) {
    if (changed) _tarngl_sys_flush_tex_iaabb();
    return &shaders[slot].values[index];
}

void tarngl_set_shader_float(uint32_t slot, int64_t index, float value) {
    _tarngl_check_uniform_validity(slot, index, tarngl_uniform_float);
    bool changed = !(shaders[slot].values[index].f == (double)value);
    _tarngl_uniform_for_change(slot, index, changed)->f = value;
}

void tarngl_set_shader_fvec(uint32_t slot, int64_t index, tarngl_fvec value) {
    _tarngl_check_uniform_validity(slot, index, tarngl_uniform_fvec);
    tarngl_fvec old = shaders[slot].values[index].fvec;
    bool changed = !(old.x == value.x && old.y == value.y);
    _tarngl_uniform_for_change(slot, index, changed)->fvec = value;
}

void tarngl_set_shader_fvec3(uint32_t slot, int64_t index, tarngl_fvec3 value) {
    _tarngl_check_uniform_validity(slot, index, tarngl_uniform_fvec3);
    tarngl_fvec3 old = shaders[slot].values[index].fvec3;
    bool changed = !(old.x == value.x && old.y == value.y && old.z == value.z);
    _tarngl_uniform_for_change(slot, index, changed)->fvec3 = value;
}

void tarngl_set_shader_color(uint32_t slot, int64_t index, tarngl_sys_color value) {
    _tarngl_check_uniform_validity(slot, index, tarngl_uniform_color);
    tarngl_sys_color old = shaders[slot].values[index].color;
    bool changed = !(old.r == value.r && old.g == value.g && old.b == value.b && old.a == value.a);
    _tarngl_uniform_for_change(slot, index, changed)->color = value;
}

void tarngl_set_shader_image(uint32_t slot, int64_t index, int64_t image_position) {
    _tarngl_check_uniform_validity(slot, index, tarngl_uniform_image);
    bool changed = shaders[slot].values[index].index != image_position;
    _tarngl_uniform_for_change(slot, index, changed)->index = image_position;
}

void tarngl_set_shader_framebuffer(uint32_t slot, int64_t index, int64_t framebuffer) {
    _tarngl_check_uniform_validity(slot, index, tarngl_uniform_framebuffer);
    bool changed = shaders[slot].values[index].index != framebuffer;
    _tarngl_uniform_for_change(slot, index, changed)->index = framebuffer;
}

// Small records go by value throughout the engine's interface.
// cppcheck-suppress passedByValue
void tarngl_set_shader_matrix(uint32_t slot, int64_t index, tarngl_fmat value) {
    _tarngl_check_uniform_validity(slot, index, tarngl_uniform_matrix);
    bool changed = !tarngl_fmat_eq(shaders[slot].values[index].matrix, value);
    _tarngl_uniform_for_change(slot, index, changed)->matrix = value;
}
