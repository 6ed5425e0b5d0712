#pragma once
// The island itself as a file, beside the recordings' pictures: glTF (.glb, .gltf) and OBJ for
// engines and viewers, STL and 3MF to print. Each is made on the CPU from the island's scene
// (island_model.h), picked by the target's extension, and written whole through tarngl/file.h.
//
// Sizes: glTF and OBJ are in metres with Y up, the land mesh 1 m wide by default; STL and 3MF
// in millimetres with Z up, the solid 100 mm wide on a base plate of HOLM_MODEL_BASE_MM.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats.h"
#include "island_model.h"

struct holm_model_info {
    const char *path;
    const holm_island *island;
    const char *code; // the island's code, kept wherever the format holds text
    double size;      // the land mesh's width in the format's unit; 0: the format's default
};
extern const holm_model_info holm_model_info_zero;

// A model's row of the table (formats.h) with one build's call.
struct holm_model_format {
    // Its row: the save dialog's name ("3D model (glTF)", "3D print (STL)", ...), the
    // extension, the default size.
    const holm_format *row;
    // Writes the file (or files) and puts it in place; false with the reason in error (size
    // bytes), the target as it was.
    bool (*write)(const holm_model_info *info, const holm_model_scene *scene, char *error,
                  size_t size);
};

// The model of key's row that this call writes.
constexpr holm_model_format holm_model_format_make(holm_format_key key,
                                                   bool (*write)(const holm_model_info *,
                                                                 const holm_model_scene *, char *,
                                                                 size_t)) {
    return {&holm_format_table[key], write};
}

// The print's base plate under the water line.
constexpr double HOLM_MODEL_BASE_MM = 3.0;
// The largest --model-size in either unit: beyond it a float loses the mesh's detail.
constexpr double HOLM_MODEL_MAX_SIZE = 100000.0;

// This build's call of the format, null where it has none; and all its models, in the table's
// order.
const holm_model_format *holm_format_model(const holm_format *format);
const holm_model_format *const *holm_format_models(int64_t *count);
// The format of path's extension (case ignored); null when there is none for it.
const holm_model_format *holm_model_format_for(const char *path);
// Every model format of this build, in the save dialog's order.
const holm_model_format *const *holm_model_formats(int64_t *count);
// Makes the island's scene and writes it in the format of info->path's extension.
bool holm_model_write(const holm_model_info *info, char *error, size_t size);

// The desktop's formats, each in a file of its own (export_model_*.cpp); the page's worker
// runs the .glb's.
extern const holm_model_format holm_model_glb;
extern const holm_model_format holm_model_gltf;
extern const holm_model_format holm_model_obj;
extern const holm_model_format holm_model_stl;
extern const holm_model_format holm_model_3mf;

// Helpers for the formats (export_model_parts.cpp).
// The scale from the program's units to the file's: the size over the land mesh's width.
double holm_model_scale(const holm_model_info *info, const holm_model_format *format,
                        const holm_model_scene *scene);
// The palette picture (8 x 2: the ground row, then the sky row) as PNG bytes, with the code as
// its comment; false with the reason.
bool holm_model_palette_png(const holm_model_scene *scene, const char *code, std::string *png,
                            char *error, size_t size);
// The unit normal of the triangle p (its corners counter-clockwise); false where it is too small
// to keep a direction, normal then the cross product as it is.
bool holm_model_normal(const float p[3][3], float normal[3]);
// The texture coordinate (top row first, as glTF's) of the middle of a palette pixel.
void holm_model_pixel_uv(int32_t pixel, float uv[2]);
// The generator's name as the files give it: "Vastrey 1.0.0".
const char *holm_model_generator();
// path with its extension replaced by extension (with its dot): the OBJ's material file.
std::string holm_model_sibling(const char *path, const char *extension);
// The scene as bytes and back, for the page's export worker, which has no land mesh of its own.
// Unpacking checks every count and palette pixel against the bytes it is given.
std::string holm_model_scene_pack(const holm_model_scene *scene);
bool holm_model_scene_unpack(const uint8_t *data, size_t size, holm_model_scene *scene);
