#include "scene.h"

#include <GL/glew.h>

#include "tarngl/log.h"
#include "tarngl/sys.h"

// Mirrors the height; the reflections are drawn through it.
static const tarngl_fmat tarngl_fmat_flipy = {{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

static const char *const flat_src =
    "#version 150\nin vec3 fragmentPosition;uniform vec4 color;out vec4 outColor;void "
    "main(){\tif(fragmentPosition.y < 0.0)\t\tdiscard;\tif(color.a < 0.6 && "
    "mod(gl_FragCoord.y,2) < 1.5)\t\tdiscard;\toutColor = vec4(color.rgb,1);}";

static const char *const model_src =
    "#version 150\nin vec3 fragmentPosition;out vec4 outColor;uniform sampler2D palette;uniform "
    "float num_colors;uniform vec2 color_offset;void main(){\tif(fragmentPosition.y < "
    "0.0)\t\tdiscard;\tfloat band = "
    "(floor(fragmentPosition.y*num_colors*1.2)+2)/num_colors;\tvec4 col = texture( palette, "
    "vec2(band, 0.25)+color_offset );\toutColor = vec4(col);}";

static const char *const skysphere_src =
    "#version 150\nin vec3 fragmentPosition;in vec3 fragmentColor;in vec3 fragmentNormal;out "
    "vec4 outColor;uniform sampler2D palette;uniform float num_colors;void main(){\tfloat band "
    "= (floor(clamp(fragmentPosition.y,-1,8)*num_colors*(1.0/8.0))+2)/num_colors;\tvec4 col = "
    "texture( palette, vec2(band, 0.75) );\toutColor = vec4(col);}";

static const char *const reflection_src =
    "#version 150\nin vec3 fragmentPosition;out vec4 outColor;uniform sampler2D palette;uniform "
    "float num_colors;uniform sampler2D dither;uniform vec2 color_offset;void "
    "main(){\tif(fragmentPosition.y > 0.0)\t\tdiscard;\tvec4 dcol = texture( dither, "
    "vec2(fract(gl_FragCoord.xy/4.0f)));\tfloat test = "
    "clamp(1+fragmentPosition.y*1.5-0.4,0.0,0.6);\tif(dcol.r > test)\t\tdiscard;\tfloat band = "
    "(floor(-fragmentPosition.y*num_colors*1.2)+2)/num_colors;\tvec4 col = texture( palette, "
    "vec2(band, 0.25)+color_offset );\toutColor = vec4(col);}";

static tarngl_shader _holm_fragment_shader(const char *source) {
    tarngl_shader shader = tarngl_shader_zero;
    shader.fragment_src = source;
    return shader;
}

void holm_scene_load_shaders() {
    tarngl_shader flat = _holm_fragment_shader(flat_src);
    flat.num_uniforms = 1;
    flat.uniforms[0] = {tarngl_uniform_color, "color"};

    tarngl_shader model = _holm_fragment_shader(model_src);
    model.num_uniforms = 3;
    model.uniforms[0] = {tarngl_uniform_image, "palette"};
    model.uniforms[1] = {tarngl_uniform_float, "num_colors"};
    model.uniforms[2] = {tarngl_uniform_fvec, "color_offset"};

    tarngl_shader sky = _holm_fragment_shader(skysphere_src);
    sky.num_uniforms = 2;
    sky.uniforms[0] = {tarngl_uniform_image, "palette"};
    sky.uniforms[1] = {tarngl_uniform_float, "num_colors"};

    tarngl_shader reflection = _holm_fragment_shader(reflection_src);
    reflection.num_uniforms = 4;
    reflection.uniforms[0] = {tarngl_uniform_image, "palette"};
    reflection.uniforms[1] = {tarngl_uniform_float, "num_colors"};
    reflection.uniforms[2] = {tarngl_uniform_fvec, "color_offset"};
    reflection.uniforms[3] = {tarngl_uniform_image, "dither"};

    // The engine panics on a shader that does not compile, so its result is always true.
    tarngl_change_shader(0, flat);
    tarngl_change_shader(2, model);
    tarngl_change_shader(4, sky);
    tarngl_change_shader(5, reflection);
}

void holm_scene_bind_fixed_uniforms() {
    // Images 0 (palette) and 2 (dither) are added later, at these table positions.
    tarngl_set_shader_image(2, 0, 0);
    tarngl_set_shader_image(4, 0, 0);
    tarngl_set_shader_image(5, 0, 0);
    tarngl_set_shader_image(5, 3, 2);
    tarngl_set_shader_float(2, 1, 8.0);
    tarngl_set_shader_float(4, 1, 8.0);
    tarngl_set_shader_float(5, 1, 8.0);
}

tarngl_fmat holm_scene_moon_matrix(const holm_island *island) {
    tarngl_fmat t = tarngl_fmat_translate({4, 0, 0});
    tarngl_fmat rz =
        tarngl_fmat_rot_z(island->moon_height * 0.3 * 6.28318530718 + (-0.314159265359));
    tarngl_fmat ry = tarngl_fmat_rot_y(island->moon_angle * 6.28318530718);
    tarngl_fmat s = tarngl_fmat_scale(tarngl_fvec3_val(island->moon_size * 0.2));
    return tarngl_fmat_multiply(tarngl_fmat_multiply(tarngl_fmat_multiply(ry, rz), t), s);
}

void holm_scene_draw(const holm_island *island, const holm_camera *camera, int64_t w, int64_t h) {
    tarngl_sys_draw_init(1);
    tarngl_sys_enable_depth(true);

    float aspect = (float)w / (float)h;
    tarngl_fmat p = tarngl_fmat_perspective(1.256637061436, aspect, (double)0.1f, 20.0);
    tarngl_fmat v = holm_camera_view(camera);

    // The mirror reverses every triangle's winding, so the front face flips with it.
    glFrontFace(GL_CW);
    tarngl_sys_draw_model(0, 5, tarngl_fmat_flipy, v, p);
    glFrontFace(GL_CCW);

    tarngl_fmat moon = holm_scene_moon_matrix(island);

    // The moon and its reflection take their bands from the sky row of the palette.
    tarngl_set_shader_fvec(5, 2, {0, 0.5});
    tarngl_sys_draw_model(1, 5, tarngl_fmat_multiply(tarngl_fmat_flipy, moon), v, p);
    tarngl_set_shader_fvec(5, 2, {0, 0});

    tarngl_sys_draw_model(0, 2, tarngl_fmat_identity, v, p);
    // Drawn after the island and the reflections, the sky only fills what they left free: the
    // holes of the dithered reflection show its below-horizon band, the sea.
    tarngl_sys_draw_model(1, 4, tarngl_fmat_identity, v, p);

    // The sky-sphere mesh faces inwards; seen from outside as the moon it needs the other side.
    glFrontFace(GL_CW);
    tarngl_set_shader_fvec(2, 2, {0, 0.5});
    tarngl_sys_draw_model(1, 2, moon, v, p);
    tarngl_set_shader_fvec(2, 2, {0, 0});
    glFrontFace(GL_CCW);

    tarngl_sys_draw_init(0);
    double fw = (double)w, fh = (double)h;
    tarngl_fmat o = tarngl_fmat_orthographic(0, (float)w, 0, (float)h, 0, 1.01);
    const tarngl_fvec3 corners[4] = {{0, fh, 0}, {fw, fh, 0}, {0, 0, 0}, {fw, 0, 0}};
    tarngl_sys_draw_buffer_pane(1, corners, tarngl_shader_texture, tarngl_fmat_identity,
                                tarngl_fmat_identity, o);
    tarngl_sys_enable_depth(false);
}
