// glTF 2.0 through tinygltf: .glb (binary) and .gltf (JSON with its buffer inside). The land,
// the sea and the moon are a node each, flat triangles with face normals whose texture
// coordinate is the middle of their band's pixel in the palette picture (sampled NEAREST and
// clamped), unlit as the window draws them. The island's code is in asset.extras.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <cstring>
#include <limits>
#include <sstream>

#include "export_model.h"
#include "tarngl/file.h"

namespace {

struct _holm_gltf_writer {
    tinygltf::Model model;
    std::vector<unsigned char> &bytes() { return model.buffers[0].data; }
};

} // namespace

// Appends data to the one buffer as a view of its own, aligned to 4 bytes.
static int _holm_gltf_view(_holm_gltf_writer *w, const void *data, size_t length, int target) {
    std::vector<unsigned char> &b = w->bytes();
    while (b.size() % 4)
        b.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = b.size();
    view.byteLength = length;
    view.target = target;
    b.insert(b.end(), (const unsigned char *)data, (const unsigned char *)data + length);
    w->model.bufferViews.push_back(view);
    return (int)w->model.bufferViews.size() - 1;
}

static int _holm_gltf_accessor(_holm_gltf_writer *w, const std::vector<float> &values, int type,
                               int components, bool bounds) {
    tinygltf::Accessor a;
    a.bufferView = _holm_gltf_view(w, values.data(), values.size() * sizeof(float),
                                   TINYGLTF_TARGET_ARRAY_BUFFER);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.count = values.size() / (size_t)components;
    a.type = type;
    if (bounds) {
        a.minValues.assign((size_t)components, std::numeric_limits<double>::infinity());
        a.maxValues.assign((size_t)components, -std::numeric_limits<double>::infinity());
        for (size_t i = 0; i < values.size(); i++) {
            size_t k = i % (size_t)components;
            a.minValues[k] = std::fmin(a.minValues[k], values[i]);
            a.maxValues[k] = std::fmax(a.maxValues[k], values[i]);
        }
    }
    w->model.accessors.push_back(a);
    return (int)w->model.accessors.size() - 1;
}

// A node with mesh's triangles, scaled by scale about origin (given in the program's units),
// the node placed at origin.
static void _holm_gltf_node(_holm_gltf_writer *w, const char *name, const holm_model_mesh &mesh,
                            int material, double scale, holm_model_point origin) {
    if (mesh.pixels.empty()) return;
    std::vector<float> positions, normals, uvs;
    size_t n = mesh.corners.size();
    positions.reserve(n * 3);
    normals.reserve(n * 3);
    uvs.reserve(n * 2);
    for (size_t t = 0; t < n; t += 3) {
        float p[3][3];
        for (int k = 0; k < 3; k++) {
            const holm_model_point &c = mesh.corners[t + (size_t)k];
            p[k][0] = (float)(((double)c.x - origin.x) * scale);
            p[k][1] = (float)(((double)c.y - origin.y) * scale);
            p[k][2] = (float)(((double)c.z - origin.z) * scale);
        }
        float normal[3];
        if (!holm_model_normal(p, normal)) continue; // too small to keep a direction at this size
        float uv[2];
        holm_model_pixel_uv(mesh.pixels[t / 3], uv);
        for (int k = 0; k < 3; k++) {
            positions.insert(positions.end(), p[k], p[k] + 3);
            normals.insert(normals.end(), normal, normal + 3);
            uvs.insert(uvs.end(), uv, uv + 2);
        }
    }
    if (positions.empty()) return;
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] =
        _holm_gltf_accessor(w, positions, TINYGLTF_TYPE_VEC3, 3, true);
    primitive.attributes["NORMAL"] = _holm_gltf_accessor(w, normals, TINYGLTF_TYPE_VEC3, 3, false);
    primitive.attributes["TEXCOORD_0"] = _holm_gltf_accessor(w, uvs, TINYGLTF_TYPE_VEC2, 2, false);
    primitive.material = material;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    tinygltf::Mesh m;
    m.name = name;
    m.primitives.push_back(primitive);
    w->model.meshes.push_back(m);
    tinygltf::Node node;
    node.name = name;
    node.mesh = (int)w->model.meshes.size() - 1;
    if (origin.x != 0.0f || origin.y != 0.0f || origin.z != 0.0f)
        node.translation = {origin.x * scale, origin.y * scale, origin.z * scale};
    w->model.nodes.push_back(node);
    w->model.scenes[0].nodes.push_back((int)w->model.nodes.size() - 1);
}

static bool _holm_gltf_write(const holm_model_info *info, const holm_model_scene *scene,
                             bool binary, const holm_model_format *format, char *error,
                             size_t size) {
    double scale = holm_model_scale(info, format, scene);
    std::string png;
    if (!holm_model_palette_png(scene, info->code, &png, error, size)) return false;

    _holm_gltf_writer w;
    tinygltf::Model &m = w.model;
    m.asset.version = "2.0";
    m.asset.generator = holm_model_generator();
    tinygltf::Value::Object extras;
    extras["island"] = tinygltf::Value(std::string(info->code ? info->code : ""));
    extras["width"] = tinygltf::Value(scale * scene->width);
    m.asset.extras = tinygltf::Value(extras);
    m.buffers.resize(1);
    m.scenes.resize(1);
    m.scenes[0].name = "island";
    m.defaultScene = 0;

    tinygltf::Image image;
    image.name = "palette";
    image.mimeType = "image/png";
    image.bufferView = _holm_gltf_view(&w, png.data(), png.size(), 0);
    m.images.push_back(image);
    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_NEAREST;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_NEAREST;
    sampler.wrapS = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    sampler.wrapT = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    m.samplers.push_back(sampler);
    tinygltf::Texture texture;
    texture.source = 0;
    texture.sampler = 0;
    m.textures.push_back(texture);
    // The window lights nothing: each band is its pixel's colour, whatever the light.
    m.extensionsUsed.push_back("KHR_materials_unlit");
    for (const char *name : {"land", "sea", "moon"}) {
        tinygltf::Material material;
        material.name = name;
        material.pbrMetallicRoughness.baseColorTexture.index = 0;
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.pbrMetallicRoughness.roughnessFactor = 1.0;
        material.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
        m.materials.push_back(material);
    }
    _holm_gltf_node(&w, "land", scene->land, 0, scale, {0, 0, 0});
    _holm_gltf_node(&w, "sea", scene->sea, 1, scale, {0, 0, 0});
    _holm_gltf_node(&w, "moon", scene->moon, 2, scale, scene->moon_centre);
    if (binary) {
        while (w.bytes().size() % 4)
            w.bytes().push_back(0);
    }

    std::ostringstream stream;
    tinygltf::TinyGLTF gltf;
    if (!gltf.WriteGltfSceneToStream(&m, stream, !binary, binary)) {
        snprintf(error, size, "the glTF writer failed");
        return false;
    }
    std::string bytes = stream.str();
    tarngl_file_out file = tarngl_file_out_zero;
    if (!tarngl_file_out_open(&file, info->path) ||
        !tarngl_file_out_write(&file, bytes.data(), bytes.size()) ||
        !tarngl_file_out_commit(&file)) {
        snprintf(error, size, "%s", file.error);
        tarngl_file_out_abandon(&file);
        return false;
    }
    return true;
}

static bool _holm_glb_write(const holm_model_info *info, const holm_model_scene *scene, char *error,
                            size_t size) {
    return _holm_gltf_write(info, scene, true, &holm_model_glb, error, size);
}

static bool _holm_gltf_text_write(const holm_model_info *info, const holm_model_scene *scene,
                                  char *error, size_t size) {
    return _holm_gltf_write(info, scene, false, &holm_model_gltf, error, size);
}

const holm_model_format holm_model_glb = holm_model_format_make(HOLM_FORMAT_GLB, _holm_glb_write);
const holm_model_format holm_model_gltf =
    holm_model_format_make(HOLM_FORMAT_GLTF, _holm_gltf_text_write);
