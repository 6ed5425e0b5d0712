#include <iterator>

#include "tarngl/log.h"
#include "tarngl/sys/internal.h"

const tarngl_shader tarngl_shader_zero = {};

tarngl_shader_slot shaders[TARNGL_NUM_SHADERS];

const char *const _vertex_src =
    "#version 150\nin vec3 position;in vec2 texturepos;in vec3 vertexColor;in vec3 "
    "vertexNormal;out vec2 Texturepos;out vec3 fragmentColor;out vec3 fragmentNormal;out vec3 "
    "fragmentPosition;out mat4 normalMatrix;uniform mat4 m_model;uniform mat4 m_view;uniform mat4 "
    "m_perspective;void main(){\tgl_Position = m_perspective * m_view * m_model * vec4( position, "
    "1.0 );\tTexturepos = texturepos;\tfragmentColor = vertexColor;\tfragmentNormal = "
    "vertexNormal;\tfragmentPosition = vec3( m_model * vec4( position, 1.0));\tnormalMatrix = "
    "transpose(inverse(m_model));}";
const char *const _fragment_src =
    "#version 150\nin vec2 Texturepos;out vec4 outColor;uniform sampler2D tex;void "
    "main(){\toutColor = texture( tex, Texturepos );}";
const char *const _flat_src =
    "#version 150\nuniform vec4 color;out vec4 outColor;void main(){\toutColor = color;}";
const char *const _model_src =
    "#version 150\nin vec3 fragmentColor;in vec3 fragmentNormal;out vec4 outColor;void "
    "main(){\tvec3 col = vec3(fragmentNormal)/2+0.5;\toutColor = vec4((col+fragmentColor)*0.5,1);}";

// Compiles one stage; a source that does not compile stops the program with the compiler's log.
static GLuint _tarngl_compile_shader(GLenum type, const char *source) {
    GLuint shader = glCreateShader(type);
#ifdef __EMSCRIPTEN__
    std::string es = _tarngl_shader_to_es(source);
    source = es.c_str();
#endif
    glShaderSource(shader, 1, &source, NULL);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        char log[512] = {0};
        glGetShaderInfoLog(shader, sizeof(log), NULL, log);
        TARNGL_PANIC("%s", log);
    }
    return shader;
}

bool tarngl_change_shader(uint32_t slot, tarngl_shader shader) {
    if (slot >= TARNGL_NUM_SHADERS) TARNGL_PANIC("Invalid shader type %d", (int)slot);
    tarngl_shader_slot *s = &shaders[slot];
    s->shader = shader;
    const char *vertex = shader.vertex_src ? shader.vertex_src : _vertex_src;
    const char *fragment = shader.fragment_src ? shader.fragment_src : _fragment_src;
    if (s->program != 0 && glIsProgram(s->program)) glDeleteProgram(s->program);
    GLuint vertex_shader = _tarngl_compile_shader(GL_VERTEX_SHADER, vertex);
    GLuint fragment_shader = _tarngl_compile_shader(GL_FRAGMENT_SHADER, fragment);
    s->program = glCreateProgram();
    glAttachShader(s->program, vertex_shader);
    glAttachShader(s->program, fragment_shader);
#ifndef __EMSCRIPTEN__
    // ES has no such call: its one output takes location 0 by itself.
    glBindFragDataLocation(s->program, 0, "outColor");
#endif
    glLinkProgram(s->program);
    // The program keeps what it needs; the stage objects go as soon as it is deleted.
    glDeleteShader(vertex_shader);
    glDeleteShader(fragment_shader);
    return true;
}

void _tarngl_check_uniform_validity(uint32_t slot, int64_t index, int32_t expected) {
    if (slot >= TARNGL_NUM_SHADERS) TARNGL_PANIC("Invalid shader slot %d", (int)slot);
    const tarngl_shader *shader = &shaders[slot].shader;
    if ((uint64_t)index > 31 || index >= shader->num_uniforms)
        TARNGL_PANIC("Invalid shader uniform %d", (int)index);
    if (shader->uniforms[index].type != expected)
        TARNGL_PANIC("Invalid uniform type %d expecting %d", shader->uniforms[index].type,
                     expected);
}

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

void tarngl_set_shader_matrix(uint32_t slot, int64_t index, tarngl_fmat value) {
    _tarngl_check_uniform_validity(slot, index, tarngl_uniform_matrix);
    bool changed = !tarngl_fmat_eq(shaders[slot].values[index].matrix, value);
    _tarngl_uniform_for_change(slot, index, changed)->matrix = value;
}

void _tarngl_load_uniforms(uint32_t slot) {
    const tarngl_shader_slot *s = &shaders[slot];
    // A description may claim more uniforms than it has room for; only 32 exist.
    int32_t count = s->shader.num_uniforms < 32 ? s->shader.num_uniforms : 32;
    for (int32_t i = 0; i < count; i++) {
        const tarngl_uniform_value *value = &s->values[i];
        GLint location = glGetUniformLocation(s->program, s->shader.uniforms[i].name);
        switch (s->shader.uniforms[i].type) {
        case tarngl_uniform_float:
            glUniform1f(location, (float)value->f);
            break;
        case tarngl_uniform_fvec:
            glUniform2f(location, (float)value->fvec.x, (float)value->fvec.y);
            break;
        case tarngl_uniform_fvec3:
            glUniform3f(location, (float)value->fvec3.x, (float)value->fvec3.y,
                        (float)value->fvec3.z);
            break;
        case tarngl_uniform_color:
            glUniform4f(location, value->color.r / 255.0f, value->color.g / 255.0f,
                        value->color.b / 255.0f, value->color.a / 255.0f);
            break;
        case tarngl_uniform_image: {
            int64_t image = value->index;
            // A position outside the table samples no texture rather than reading past it.
            GLuint texture = image >= 0 && image < TARNGL_MAX_IMAGES ? images[image].gluint : 0;
            glUniform1i(location, i + 1);
            glActiveTexture(GL_TEXTURE0 + i + 1);
            glBindTexture(GL_TEXTURE_2D, texture);
            break;
        }
        case tarngl_uniform_framebuffer: {
            int64_t framebuffer = value->index;
            GLuint texture = framebuffer >= 0 && framebuffer < (int64_t)std::size(framebuffers)
                                 ? framebuffers[framebuffer].texture
                                 : 0;
            glUniform1i(location, i + 1);
            glActiveTexture(GL_TEXTURE0 + i + 1);
            glBindTexture(GL_TEXTURE_2D, texture);
            TARNGL_GL_CHECK("glBindTexture( GL_TEXTURE_2D, framebuffers[framebuffer].texture )");
            break;
        }
        case tarngl_uniform_matrix:
            glUniformMatrix4fv(location, 1, GL_FALSE, value->matrix.m);
            break;
        default:
            break;
        }
    }
}

static const char *_tarngl_gl_error_name(GLenum error) {
    switch (error) {
    case 0x0500:
        return "GL_INVALID_ENUM";
    case 0x0501:
        return "GL_INVALID_VALUE";
    case 0x0502:
        return "GL_INVALID_OPERATION";
    case 0x0503:
        return "GL_STACK_OVERFLOW";
    case 0x0504:
        return "GL_STACK_UNDERFLOW";
    case 0x0505:
        return "GL_OUT_OF_MEMORY";
    case 0x0506:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
        return "UNKNOWN GL ERROR!";
    }
}

void _tarngl_check_gl_error(const char *text, const char *file, int32_t line) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    tarngl_logit(file, line, "%s in %s", _tarngl_gl_error_name(error), text);
}
