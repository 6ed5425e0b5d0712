#include <iterator>

#include "tarngl/log.h"
#include "tarngl/sys/tables.h"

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

// Compiles one stage; _tarngl_check_program says whether it did.
static GLuint _tarngl_compile_shader(GLenum type, const char *source) {
    GLuint shader = glCreateShader(type);
    std::string scratch;
    source = _tarngl_gl_shader_source(source, &scratch);
    glShaderSource(shader, 1, &source, NULL);
    glCompileShader(shader);
    return shader;
}

// Asked once the program is linked, not after each compile: a question waits until the GL has
// done everything before it, and in a browser each is a round trip to the GPU's process. A
// stage that did not compile fails the link, and its own log says why.
static void _tarngl_check_program(GLuint program, const GLuint *stages, int count) {
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) return;
    char log[512] = {0};
    for (int i = 0; i < count; i++) {
        glGetShaderiv(stages[i], GL_COMPILE_STATUS, &status);
        if (status != GL_TRUE) {
            glGetShaderInfoLog(stages[i], sizeof(log), NULL, log);
            TARNGL_PANIC("%s", log);
        }
    }
    glGetProgramInfoLog(program, sizeof(log), NULL, log);
    TARNGL_PANIC("%s", log);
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
    _tarngl_gl_bind_output(s->program);
    glLinkProgram(s->program);
    const GLuint stages[] = {vertex_shader, fragment_shader};
    _tarngl_check_program(s->program, stages, 2);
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
            glUniform4f(location, (float)value->color.r / 255.0f, (float)value->color.g / 255.0f,
                        (float)value->color.b / 255.0f, (float)value->color.a / 255.0f);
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

GLuint _tarngl_sys_use_textured_slot(uint32_t slot) {
    GLuint shaderProgram = shaders[slot].program;
    glUseProgram(shaderProgram);
    TARNGL_GL_CHECK("glUseProgram( shaderProgram )");
    glUniform1i(glGetUniformLocation(shaderProgram, "tex"), 0);
    TARNGL_GL_CHECK("glUniform1i( glGetUniformLocation( shaderProgram, \"tex\" ), 0 )");
    _tarngl_load_uniforms(slot);
    return shaderProgram;
}
