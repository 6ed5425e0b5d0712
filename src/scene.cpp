#include "scene.h"

#include "resources.h"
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

// Uniform indices of the scene shaders: the island, sky and reflection shaders list them in
// this order, each as many as it has.
enum : int64_t {
    _HOLM_UNIFORM_PALETTE = 0,
    _HOLM_UNIFORM_NUM_COLORS = 1,
    _HOLM_UNIFORM_COLOR_OFFSET = 2,
    _HOLM_UNIFORM_DITHER = 3,
};

// Palette columns the height bands are spread over.
static const float _HOLM_NUM_COLORS = 8.0f;
// Vertical field of view: a fifth of a turn, 72 degrees.
static const double _HOLM_FIELD_OF_VIEW = TARNGL_TAU / 5;
// The moon's elevation at moon_height 0: a tenth of a half turn below the horizon.
static const double _HOLM_MOON_LOWEST = -TARNGL_PI / 10;
// Added to the palette coordinate, it takes the bands from the sky row instead of the ground's.
static const tarngl_fvec _HOLM_SKY_ROW = {0, 0.5};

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
    model.uniforms[_HOLM_UNIFORM_PALETTE] = {tarngl_uniform_image, "palette"};
    model.uniforms[_HOLM_UNIFORM_NUM_COLORS] = {tarngl_uniform_float, "num_colors"};
    model.uniforms[_HOLM_UNIFORM_COLOR_OFFSET] = {tarngl_uniform_fvec, "color_offset"};

    tarngl_shader sky = _holm_fragment_shader(skysphere_src);
    sky.num_uniforms = 2;
    sky.uniforms[_HOLM_UNIFORM_PALETTE] = {tarngl_uniform_image, "palette"};
    sky.uniforms[_HOLM_UNIFORM_NUM_COLORS] = {tarngl_uniform_float, "num_colors"};

    tarngl_shader reflection = _holm_fragment_shader(reflection_src);
    reflection.num_uniforms = 4;
    reflection.uniforms[_HOLM_UNIFORM_PALETTE] = {tarngl_uniform_image, "palette"};
    reflection.uniforms[_HOLM_UNIFORM_NUM_COLORS] = {tarngl_uniform_float, "num_colors"};
    reflection.uniforms[_HOLM_UNIFORM_COLOR_OFFSET] = {tarngl_uniform_fvec, "color_offset"};
    reflection.uniforms[_HOLM_UNIFORM_DITHER] = {tarngl_uniform_image, "dither"};

    // The engine panics on a shader that does not compile, so its result is always true.
    tarngl_change_shader(HOLM_SHADER_FLAT, flat);
    tarngl_change_shader(HOLM_SHADER_ISLAND, model);
    tarngl_change_shader(HOLM_SHADER_SKY, sky);
    tarngl_change_shader(HOLM_SHADER_REFLECTION, reflection);
}

void holm_scene_bind_fixed_uniforms() {
    // These take an image's position in the engine's table, not its id. The images are added
    // later, in the order of their ids from 0, so the two agree.
    tarngl_set_shader_image(HOLM_SHADER_ISLAND, _HOLM_UNIFORM_PALETTE, HOLM_IMAGE_PALETTE);
    tarngl_set_shader_image(HOLM_SHADER_SKY, _HOLM_UNIFORM_PALETTE, HOLM_IMAGE_PALETTE);
    tarngl_set_shader_image(HOLM_SHADER_REFLECTION, _HOLM_UNIFORM_PALETTE, HOLM_IMAGE_PALETTE);
    tarngl_set_shader_image(HOLM_SHADER_REFLECTION, _HOLM_UNIFORM_DITHER, HOLM_IMAGE_DITHER);
    tarngl_set_shader_float(HOLM_SHADER_ISLAND, _HOLM_UNIFORM_NUM_COLORS, _HOLM_NUM_COLORS);
    tarngl_set_shader_float(HOLM_SHADER_SKY, _HOLM_UNIFORM_NUM_COLORS, _HOLM_NUM_COLORS);
    tarngl_set_shader_float(HOLM_SHADER_REFLECTION, _HOLM_UNIFORM_NUM_COLORS, _HOLM_NUM_COLORS);
}

tarngl_fmat holm_scene_moon_matrix(const holm_island *island) {
    tarngl_fmat t = tarngl_fmat_translate({4, 0, 0});
    tarngl_fmat rz = tarngl_fmat_rot_z(island->moon_height * 0.3 * TARNGL_TAU + _HOLM_MOON_LOWEST);
    tarngl_fmat ry = tarngl_fmat_rot_y(island->moon_angle * TARNGL_TAU);
    tarngl_fmat s = tarngl_fmat_scale(tarngl_fvec3_val(island->moon_size * 0.2));
    return tarngl_fmat_multiply(tarngl_fmat_multiply(tarngl_fmat_multiply(ry, rz), t), s);
}

void holm_scene_draw(const holm_island *island, const holm_camera *camera, int64_t w, int64_t h) {
    tarngl_sys_draw_init(HOLM_FRAMEBUFFER_SCENE);
    tarngl_sys_enable_depth(true);

    float aspect = (float)w / (float)h;
    tarngl_fmat p = tarngl_fmat_perspective(_HOLM_FIELD_OF_VIEW, aspect, (double)0.1f, 20.0);
    tarngl_fmat v = holm_camera_view(camera);

    // The mirror reverses every triangle's winding, so the front face flips with it.
    tarngl_sys_front_face(true);
    tarngl_sys_draw_model(HOLM_MODEL_LAND, HOLM_SHADER_REFLECTION, tarngl_fmat_flipy, v, p);
    tarngl_sys_front_face(false);

    tarngl_fmat moon = holm_scene_moon_matrix(island);

    // The moon and its reflection take their bands from the sky row of the palette.
    tarngl_set_shader_fvec(HOLM_SHADER_REFLECTION, _HOLM_UNIFORM_COLOR_OFFSET, _HOLM_SKY_ROW);
    tarngl_sys_draw_model(HOLM_MODEL_SKY, HOLM_SHADER_REFLECTION,
                          tarngl_fmat_multiply(tarngl_fmat_flipy, moon), v, p);
    tarngl_set_shader_fvec(HOLM_SHADER_REFLECTION, _HOLM_UNIFORM_COLOR_OFFSET, {0, 0});

    tarngl_sys_draw_model(HOLM_MODEL_LAND, HOLM_SHADER_ISLAND, tarngl_fmat_identity, v, p);
    // Drawn after the island and the reflections, the sky only fills what they left free: the
    // holes of the dithered reflection show its below-horizon band, the sea.
    tarngl_sys_draw_model(HOLM_MODEL_SKY, HOLM_SHADER_SKY, tarngl_fmat_identity, v, p);

    // The sky-sphere mesh faces inwards; seen from outside as the moon it needs the other side.
    tarngl_sys_front_face(true);
    tarngl_set_shader_fvec(HOLM_SHADER_ISLAND, _HOLM_UNIFORM_COLOR_OFFSET, _HOLM_SKY_ROW);
    tarngl_sys_draw_model(HOLM_MODEL_SKY, HOLM_SHADER_ISLAND, moon, v, p);
    tarngl_set_shader_fvec(HOLM_SHADER_ISLAND, _HOLM_UNIFORM_COLOR_OFFSET, {0, 0});
    tarngl_sys_front_face(false);
    tarngl_sys_enable_depth(false);
}

void holm_scene_compose(int64_t w, int64_t h) {
    tarngl_sys_draw_init(HOLM_FRAMEBUFFER_COMPOSED);
    double fw = (double)w, fh = (double)h;
    tarngl_fmat o = tarngl_fmat_orthographic(0, (float)w, 0, (float)h, 0, 1.01);
    const tarngl_fvec3 corners[4] = {{0, fh, 0}, {fw, fh, 0}, {0, 0, 0}, {fw, 0, 0}};
    tarngl_sys_draw_buffer_pane(HOLM_FRAMEBUFFER_SCENE, corners, HOLM_SHADER_TEXTURE,
                                tarngl_fmat_identity, tarngl_fmat_identity, o);
}
