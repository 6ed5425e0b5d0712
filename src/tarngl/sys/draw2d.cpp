// The 2D batch and the shapes, sprites and text drawn through it: above the tables, below
// the frame calls. The batch owns its flush.
#include <cstddef>
#include <cstdlib>

#include "tarngl/log.h"
#include "tarngl/sys/batch.h"
#include "tarngl/sys/layout.h"

// Collects textured quads of one image in a CPU-side array and sends them to GL in a single draw.
// Sprites and text cells are both reduced to such quads, so a line of text normally costs one draw
// call. Solid shapes bypass the array: they flush it, then upload and draw at once through the
// flat-colour slot, which keeps the picture in call order. Both paths share one vertex buffer and
// the projection onto _setup_size.
float buffer_vertices[128 * 30];
tarngl_ivec _setup_size;
// Counts waiting quads, not floats or vertices: quad n starts at float n * 30.
int64_t buffer_index = 0;
// Position in the images table, not the caller's image id; -1 means that no batch is open.
int64_t buffer_curindex = -1;

void _tarngl_sys_flush_tex_iaabb() {
    // With nothing queued this costs no GL call, so callers can flush without testing first.
    if (buffer_index == 0 || buffer_curindex == -1) return;
    glActiveTexture(GL_TEXTURE0);
    TARNGL_GL_CHECK("glActiveTexture( GL_TEXTURE0 )");
    glBindTexture(GL_TEXTURE_2D, images[buffer_curindex].gluint);
    TARNGL_GL_CHECK("glBindTexture( GL_TEXTURE_2D, images[buffer_curindex].gluint )");
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    TARNGL_GL_CHECK("glBindBuffer( GL_ARRAY_BUFFER, vbo )");
    // Uploads the filled part alone: 3 waiting quads are 3 * 6 * 5 = 90 floats, or 360 bytes.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(sizeof(float) * buffer_index * 6 * 5),
                 buffer_vertices, GL_DYNAMIC_DRAW);
    TARNGL_GL_CHECK("glBufferData( GL_ARRAY_BUFFER, sizeof(float)*buffer_index*6*5, "
                    "buffer_vertices, GL_DYNAMIC_DRAW )");
    GLuint shaderProgram = _tarngl_sys_use_textured_slot(tarngl_shader_texture);
    _tarngl_sys_orthographic(shaderProgram, 0, (float)_setup_size.x, 0, (float)_setup_size.y);
    _tarngl_sys_textured_quad_attributes(shaderProgram);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(buffer_index * 6));
    TARNGL_GL_CHECK("glDrawArrays( GL_TRIANGLES, 0, buffer_index*6 )");
    // Both are reset together, so a caller that opens a new batch has to set buffer_curindex after
    // the flush, not before it.
    buffer_curindex = -1;
    buffer_index = 0;
}

// Shared tail of the solid shapes: the vertices go to the flat-colour slot 0 in the 2D
// projection. The texts name the GL calls as each shape writes them.
static void _tarngl_sys_draw_flat(const float *vertices, GLsizeiptr bytes, const char *upload_text,
                                  GLsizei stride, const char *pointer_text, GLenum mode,
                                  GLsizei count, const char *draw_text, tarngl_sys_color color) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    TARNGL_GL_CHECK("glBindBuffer( GL_ARRAY_BUFFER, vbo )");
    glBufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_DYNAMIC_DRAW);
    TARNGL_GL_CHECK(upload_text);
    GLuint shaderProgram = shaders[tarngl_shader_flat].program;
    glUseProgram(shaderProgram);
    TARNGL_GL_CHECK("glUseProgram( shaderProgram )");
    // As tarngl_set_shader_color would, but the batch is already empty.
    _tarngl_check_uniform_validity(tarngl_shader_flat, 0, tarngl_uniform_color);
    // The colour goes into the slot's stored value first, because the next call loads the slot's
    // uniforms from there.
    shaders[tarngl_shader_flat].values[0].color = color;
    _tarngl_load_uniforms(tarngl_shader_flat);
    _tarngl_sys_orthographic(shaderProgram, 0, (float)_setup_size.x, 0, (float)_setup_size.y);
    GLint posAttrib = glGetAttribLocation(shaderProgram, "position");
    // The final 0 is an offset into the buffer bound above, so that binding has to be in place
    // here. The stride lets five-float quads and three-float points share this code, since three
    // floats of position are read either way.
    glVertexAttribPointer(posAttrib, 3, GL_FLOAT, GL_FALSE, stride, 0);
    TARNGL_GL_CHECK(pointer_text);
    glEnableVertexAttribArray(posAttrib);
    TARNGL_GL_CHECK("glEnableVertexAttribArray( posAttrib )");
    glDrawArrays(mode, 0, count);
    TARNGL_GL_CHECK(draw_text);
}

// One quad in the six-vertex layout (x, y, 1, u, v) shared with the sprite batch.
static void _tarngl_sys_quad(float *out, tarngl_iaabb box, float ua, float va, float ub, float vb) {
    const float ax = (float)box.a.x, ay = (float)box.a.y, bx = (float)box.b.x, by = (float)box.b.y;
    // Two triangles that share the diagonal from (ax, by) to (bx, ay). Texture corner (ua, va)
    // sticks to box.a and (ub, vb) to box.b, so swapping a pair of texture coordinates mirrors the
    // picture without moving the quad.
    const float quad[30] = {ax, by, 1, ua, vb, bx, ay, 1, ub, va, ax, ay, 1, ua, va,
                            ax, by, 1, ua, vb, bx, by, 1, ub, vb, bx, ay, 1, ub, va};
    for (int i = 0; i < 30; i++)
        out[i] = quad[i];
}

// Small records go by value throughout the engine's interface.
// cppcheck-suppress passedByValue
void tarngl_sys_draw_iaabb(tarngl_iaabb box, tarngl_sys_color color) {
    // Sprites queued earlier must reach GL before this box, or they would be painted over it
    // later.
    _tarngl_sys_flush_tex_iaabb();
    float vertices[30];
    // The texture coordinates are filler here: the flat draw steps over them with its stride of
    // five floats.
    _tarngl_sys_quad(vertices, box, 0, 0, 0, 0);
    _tarngl_sys_draw_flat(
        vertices, sizeof(vertices),
        "glBufferData( GL_ARRAY_BUFFER, sizeof( vertices ), vertices, GL_DYNAMIC_DRAW )",
        5 * sizeof(float),
        "glVertexAttribPointer( posAttrib, 3, GL_FLOAT, GL_FALSE, 5*sizeof(float), 0 )",
        GL_TRIANGLES, 6, "glDrawArrays( GL_TRIANGLES, 0, 6 )", color);
}

// Four bars of the given width laid inside the box edges. For a box from (0, 0) to (100, 50) and
// width 2, the second bar covers x 98 to 100 over the full height. The bars overlap in the four
// corner squares.
void tarngl_sys_draw_hollow_iaabb(tarngl_iaabb box, int64_t width, tarngl_sys_color color) {
    const tarngl_ivec a = box.a, b = box.b;
    tarngl_sys_draw_iaabb({{a.x, a.y}, {b.x, a.y + width}}, color);
    tarngl_sys_draw_iaabb({{b.x - width, a.y}, {b.x, b.y}}, color);
    tarngl_sys_draw_iaabb({{a.x, b.y - width}, {b.x, b.y}}, color);
    tarngl_sys_draw_iaabb({{a.x, a.y}, {a.x + width, b.y}}, color);
}

void tarngl_sys_draw_line(tarngl_iaabb line, tarngl_sys_color color) {
    _tarngl_sys_flush_tex_iaabb();
    const float vertices[6] = {(float)line.a.x, (float)line.a.y, 0,
                               (float)line.b.x, (float)line.b.y, 0};
    _tarngl_sys_draw_flat(
        vertices, sizeof(vertices),
        "glBufferData( GL_ARRAY_BUFFER, sizeof( vertices ), vertices, GL_DYNAMIC_DRAW )",
        3 * sizeof(float),
        "glVertexAttribPointer( posAttrib, 3, GL_FLOAT, GL_FALSE, 3*sizeof(float), 0 )", GL_LINES,
        2, "glDrawArrays( GL_LINES, 0, 2 )", color);
}

void tarngl_sys_draw_fcircle(tarngl_fcircle circle, tarngl_sys_color color, int32_t tris) {
    _tarngl_sys_flush_tex_iaabb();
    const int64_t num_vertices = (int64_t)tris * 9; // floats: three points of three
    // One separate triangle per slice, nine floats each: 4 slices take 36 floats. For tris 0
    // nothing is allocated, the loop is skipped and the draw count is 0.
    float *vertices = tris > 0 ? (float *)malloc(sizeof(float) * num_vertices) : nullptr;
    if (tris > 0 && !vertices) TARNGL_PANIC("out of memory");
    for (int32_t k = 0; k < tris; k++) {
        tarngl_fvec now = tarngl_angle_to_fvec((double)k / tris * TARNGL_PI * 2);
        // Slice k spans the angles k / tris to (k + 1) / tris of a full turn. The last slice ends
        // at exactly one turn, which closes the ring.
        tarngl_fvec next = tarngl_angle_to_fvec((double)(k + 1) / tris * TARNGL_PI * 2);
        float *t = vertices + (ptrdiff_t)k * 9;
        t[0] = (float)circle.centre.x, t[1] = (float)circle.centre.y, t[2] = 0;
        t[3] = (float)(circle.centre.x + circle.radius * next.x);
        t[4] = (float)(circle.centre.y + circle.radius * next.y), t[5] = 0;
        t[6] = (float)(circle.centre.x + circle.radius * now.x);
        t[7] = (float)(circle.centre.y + circle.radius * now.y), t[8] = 0;
    }
    _tarngl_sys_draw_flat(vertices, (GLsizeiptr)(sizeof(float) * num_vertices),
                          "glBufferData( GL_ARRAY_BUFFER, sizeof(float)*num_vertices , "
                          "vertices, GL_DYNAMIC_DRAW )",
                          3 * sizeof(float),
                          "glVertexAttribPointer( posAttrib, 3, GL_FLOAT, GL_FALSE, "
                          "3*sizeof(float), 0 )",
                          GL_TRIANGLES, tris * 3, "glDrawArrays( GL_TRIANGLES, 0, tris*3 )", color);
    // glBufferData has copied the points into the buffer object, so the array can go as soon as
    // the draw is issued.
    free(vertices);
}

// Small records go by value throughout the engine's interface.
// cppcheck-suppress passedByValue
void tarngl_sys_draw_tex_iaabb(int32_t image, tarngl_iaabb src, tarngl_iaabb dest) {
    // The batch works with table positions, so the id is looked up once here.
    int64_t p = _tarngl_sys_find_image(image);
    if (p < 0) TARNGL_PANIC("ERR Cannot find image %d", image);
    // One image per batch, and at most 127 quads waiting.
    if (p != buffer_curindex || buffer_index >= 127) {
        // The flush sets buffer_curindex back to -1, hence the assignment after it.
        if (buffer_curindex != -1) _tarngl_sys_flush_tex_iaabb();
        buffer_curindex = p;
    }
    // Source boxes are in image pixels while GL samples in 0..1: pixel 16 of a 64 pixel wide image
    // becomes 0.25.
    const float w = (float)images[p].size.x, h = (float)images[p].size.y;
    _tarngl_sys_quad(buffer_vertices + buffer_index * 30, dest, (float)src.a.x / w,
                     (float)src.a.y / h, (float)src.b.x / w, (float)src.b.y / h);
    buffer_index++;
}

void tarngl_sys_draw_sprite(tarngl_sprite sprite, tarngl_ivec frame, tarngl_ivec pos) {
    tarngl_sys_draw_sprite_sized(sprite, frame, pos, sprite.size);
}

void tarngl_sys_draw_sprite_sized(tarngl_sprite sprite, tarngl_ivec frame, tarngl_ivec pos,
                                  tarngl_ivec size) {
    // frame counts cells from top_left: with top_left (0, 32), 16 by 16 cells and frame (2, 1),
    // the source starts at (32, 48).
    tarngl_ivec a = {sprite.top_left.x + sprite.size.x * frame.x,
                     sprite.top_left.y + sprite.size.y * frame.y};
    tarngl_iaabb src = {a, {a.x + sprite.size.x, a.y + sprite.size.y}};
    // size stretches the destination alone; the cell read from the image keeps sprite.size.
    tarngl_iaabb dest = {pos, {pos.x + size.x, pos.y + size.y}};
    tarngl_sys_draw_tex_iaabb((int32_t)sprite.image, src, dest);
}

void tarngl_sys_draw_text(tarngl_sprite sprite, const char *string, tarngl_ivec pos) {
    tarngl_ivec pen = pos;
    for (const char *c = string; *c; c++) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        int32_t glyph = _tarngl_sys_glyph((unsigned char)*c);
        if (glyph == -2) continue; // not in the sheet: no cell, no advance
        // The sheet has six glyphs to a row, so glyph 8 is column 2 of row 1. Negative values
        // other than -2 draw nothing but still move the pen, which leaves a blank cell.
        if (glyph >= 0) tarngl_sys_draw_sprite(sprite, {glyph % 6, glyph / 6}, pen);
        pen.x += sprite.size.x;
    }
}
