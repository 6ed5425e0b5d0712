// The island to print: one closed solid (holm_model_solid) in millimetres with Z up, the base
// plate's underside at 0. Binary STL with the island's code in its header, written in the few
// lines the format takes; 3MF through lib3mf, the 3MF Consortium's library, with the band
// colours as base materials and the code as the model's description.
#include <Model/COM/NMR_DLLInterfaces.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "export_model.h"
#include "tarngl/file.h"

// The solid of the island at the file's scale, turned to Z up: (x, y, z) -> (x, -z, y), a
// rotation, so the triangles keep their winding.
static holm_model_mesh _holm_print_solid(const holm_model_info *info, const holm_model_format *f,
                                         const holm_model_scene *scene) {
    double scale = holm_model_scale(info, f, scene);
    double base = HOLM_MODEL_BASE_MM / scale;
    holm_model_mesh solid = holm_model_solid(info->island, base);
    // The plate's underside as the solid holds it, so that it comes out at 0 exactly.
    double bottom = (double)(float)-base;
    for (holm_model_point &p : solid.corners)
        p = {(float)(p.x * scale), (float)(-(double)p.z * scale), (float)((p.y - bottom) * scale)};
    return solid;
}

static bool _holm_print_put(const char *path, const void *data, size_t length, char *error,
                            size_t size) {
    tarngl_file_out file = tarngl_file_out_zero;
    if (!tarngl_file_out_open(&file, path) || !tarngl_file_out_write(&file, data, length) ||
        !tarngl_file_out_commit(&file)) {
        snprintf(error, size, "%s", file.error);
        tarngl_file_out_abandon(&file);
        return false;
    }
    return true;
}

// ---- STL ------------------------------------------------------------------------------------

static void _holm_put_u32(std::string *out, uint32_t v) {
    char b[4] = {(char)(v & 0xff), (char)(v >> 8 & 0xff), (char)(v >> 16 & 0xff),
                 (char)(v >> 24 & 0xff)};
    out->append(b, 4);
}

static void _holm_put_f32(std::string *out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    _holm_put_u32(out, v);
}

static bool _holm_stl_write(const holm_model_info *info, const holm_model_scene *scene, char *error,
                            size_t size) {
    holm_model_mesh solid = _holm_print_solid(info, &holm_model_stl, scene);
    const char *code = info->code ? info->code : "";
    // The header never starts with "solid", which would make readers take it for a text STL. A
    // code longer than it holds (an edited island's) goes into the facets' two attribute bytes,
    // which printers ignore, from the first facet on, ended by a zero.
    std::string header = std::string("vastrey island ") + code;
    bool in_attributes = header.size() > 80;
    if (in_attributes) header = "vastrey island: its code is in the facets' attribute bytes";
    header.resize(80, ' ');
    std::string out = header;
    size_t n = solid.pixels.size();
    _holm_put_u32(&out, (uint32_t)n);
    size_t code_length = strlen(code);
    for (size_t t = 0; t < n; t++) {
        const holm_model_point *p = &solid.corners[t * 3];
        const float corners[3][3] = {
            {p[0].x, p[0].y, p[0].z}, {p[1].x, p[1].y, p[1].z}, {p[2].x, p[2].y, p[2].z}};
        float normal[3];
        holm_model_normal(corners, normal); // a sliver's stays its (near) zero cross product
        for (float c : normal)
            _holm_put_f32(&out, c);
        for (int k = 0; k < 3; k++) {
            _holm_put_f32(&out, p[k].x);
            _holm_put_f32(&out, p[k].y);
            _holm_put_f32(&out, p[k].z);
        }
        char attribute[2] = {0, 0};
        if (in_attributes)
            for (int k = 0; k < 2; k++)
                if (t * 2 + (size_t)k < code_length) attribute[k] = code[t * 2 + (size_t)k];
        out.append(attribute, 2);
    }
    return _holm_print_put(info->path, out.data(), out.size(), error, size);
}

// ---- 3MF ------------------------------------------------------------------------------------

// Releases a lib3mf object at the end of its scope.
struct _holm_3mf_ref {
    NMR::PLib3MFBase *p = nullptr;
    ~_holm_3mf_ref() {
        if (p) NMR::lib3mf_release(p);
    }
};

// A UUID made from the island's code and what it names, so that the same island gives the same
// package, byte for byte (lib3MF draws random ones otherwise): FNV-1a, in the layout of a
// random UUID.
static std::string _holm_3mf_uuid(const char *code, const char *role) {
    uint64_t h[2] = {0xcbf29ce484222325u, 0x84222325cbf29ce4u};
    for (int k = 0; k < 2; k++)
        for (const char *t : {role, "/", code ? code : ""})
            for (const char *c = t; *c; c++)
                h[k] = (h[k] ^ (uint8_t)*c) * (k ? 0x100000001b3u : 0x1000193u);
    char text[40];
    snprintf(text, sizeof(text), "%08x-%04x-4%03x-%04x-%012llx", (unsigned)(h[0] >> 32),
             (unsigned)(h[0] >> 16 & 0xffff), (unsigned)(h[0] & 0xfff),
             (unsigned)(0x8000 | (h[1] >> 48 & 0x3fff)),
             (unsigned long long)(h[1] & 0xffffffffffffu));
    return text;
}

static bool _holm_3mf_fail(NMR::PLib3MFBase *model, const char *what, char *error, size_t size) {
    DWORD code = 0;
    LPCSTR message = nullptr;
    if (model) NMR::lib3mf_getlasterror(model, &code, &message);
    snprintf(error, size, "the 3MF writer failed to %s%s%s", what, message ? ": " : "",
             message ? message : "");
    return false;
}

// The package as lib3MF writes it, which seeks back to mend its zip headers. The callbacks
// answer 0 for done.
struct _holm_3mf_sink {
    std::string bytes;
    size_t at = 0;
};

static uint32_t _holm_3mf_write_bytes(const uint8_t *data, uint32_t length, void *user) {
    auto *sink = (_holm_3mf_sink *)user;
    if (sink->at + length > sink->bytes.size()) sink->bytes.resize(sink->at + length);
    std::memcpy(&sink->bytes[sink->at], data, length);
    sink->at += length;
    return 0;
}

static uint32_t _holm_3mf_seek(uint64_t position, void *user) {
    auto *sink = (_holm_3mf_sink *)user;
    if (position > sink->bytes.size()) sink->bytes.resize((size_t)position);
    sink->at = (size_t)position;
    return 0;
}

static bool _holm_3mf_write(const holm_model_info *info, const holm_model_scene *scene, char *error,
                            size_t size) {
    using namespace NMR;
    holm_model_mesh solid = _holm_print_solid(info, &holm_model_3mf, scene);
    // 3MF's mesh shares its vertices: the same point, bit for bit, is one vertex.
    std::vector<MODELMESHVERTEX> vertices;
    std::vector<MODELMESHTRIANGLE> triangles(solid.pixels.size());
    struct key_hash {
        size_t operator()(const std::string &s) const { return std::hash<std::string>()(s); }
    };
    std::unordered_map<std::string, DWORD, key_hash> index;
    for (size_t i = 0; i < solid.corners.size(); i++) {
        const holm_model_point &p = solid.corners[i];
        std::string key((const char *)&p, sizeof(p));
        auto found = index.emplace(key, (DWORD)vertices.size());
        if (found.second) vertices.push_back({{p.x, p.y, p.z}});
        triangles[i / 3].m_nIndices[i % 3] = found.first->second;
    }

    _holm_3mf_ref model, mesh, materials, properties, defaults, item, writer;
    if (lib3mf_createmodel(&model.p) != LIB3MF_OK)
        return _holm_3mf_fail(nullptr, "start", error, size);
    PLib3MFBase *m = model.p;
    if (lib3mf_model_setunit(m, MODELUNIT_MILLIMETER) != LIB3MF_OK)
        return _holm_3mf_fail(m, "set the unit", error, size);
    if (lib3mf_model_addmetadatautf8(m, "Title", "Vastrey island") != LIB3MF_OK ||
        lib3mf_model_addmetadatautf8(m, "Application", holm_model_generator()) != LIB3MF_OK ||
        lib3mf_model_addmetadatautf8(m, "Description", info->code ? info->code : "") != LIB3MF_OK)
        return _holm_3mf_fail(m, "add the metadata", error, size);
    // The ground row's colours, one material each (pixel 1 is index 0).
    if (lib3mf_model_addbasematerialgroup(m, &materials.p) != LIB3MF_OK)
        return _holm_3mf_fail(m, "add the colours", error, size);
    DWORD group = 0;
    lib3mf_basematerial_getresourceid(materials.p, &group);
    for (int32_t pixel = HOLM_PALETTE_BOTTOM; pixel < HOLM_PALETTE_WHITE; pixel++) {
        char name[32];
        snprintf(name, sizeof(name), pixel == HOLM_PALETTE_BOTTOM ? "sea" : "band %d",
                 (int)(pixel - HOLM_PALETTE_BOTTOM));
        const tarngl_sys_color &c = scene->palette[pixel];
        DWORD at = 0;
        if (lib3mf_basematerial_addmaterialutf8(materials.p, name, c.r, c.g, c.b, &at) != LIB3MF_OK)
            return _holm_3mf_fail(m, "add a colour", error, size);
    }
    if (lib3mf_model_addmeshobject(m, &mesh.p) != LIB3MF_OK ||
        lib3mf_object_setnameutf8(mesh.p, "island") != LIB3MF_OK ||
        lib3mf_meshobject_setgeometry(mesh.p, vertices.data(), (DWORD)vertices.size(),
                                      triangles.data(), (DWORD)triangles.size()) != LIB3MF_OK)
        return _holm_3mf_fail(m, "add the mesh", error, size);
    std::vector<ModelResourceID> groups(triangles.size(), group);
    std::vector<DWORD> colours(triangles.size());
    for (size_t t = 0; t < colours.size(); t++)
        colours[t] = (DWORD)(solid.pixels[t] - HOLM_PALETTE_BOTTOM);
    if (lib3mf_meshobject_createpropertyhandler(mesh.p, &properties.p) != LIB3MF_OK ||
        lib3mf_propertyhandler_setbasematerialarray(properties.p, groups.data(), colours.data()) !=
            LIB3MF_OK ||
        lib3mf_object_createdefaultpropertyhandler(mesh.p, &defaults.p) != LIB3MF_OK ||
        lib3mf_defaultpropertyhandler_setbasematerial(defaults.p, group, 0) != LIB3MF_OK)
        return _holm_3mf_fail(m, "colour the mesh", error, size);
    if (lib3mf_model_addbuilditem(m, mesh.p, nullptr, &item.p) != LIB3MF_OK)
        return _holm_3mf_fail(m, "place the mesh", error, size);
    if (lib3mf_object_setuuidutf8(mesh.p, _holm_3mf_uuid(info->code, "object").c_str()) !=
            LIB3MF_OK ||
        lib3mf_builditem_setuuidutf8(item.p, _holm_3mf_uuid(info->code, "item").c_str()) !=
            LIB3MF_OK ||
        lib3mf_model_setbuilduuidutf8(m, _holm_3mf_uuid(info->code, "build").c_str()) != LIB3MF_OK)
        return _holm_3mf_fail(m, "name the parts", error, size);
    // Into memory through the writer's callbacks: asking for the size first (for
    // writetobuffer) would make the whole package twice.
    _holm_3mf_sink sink;
    if (lib3mf_model_querywriter(m, "3mf", &writer.p) != LIB3MF_OK ||
        lib3mf_writer_writetocallback(writer.p, (void *)_holm_3mf_write_bytes,
                                      (void *)_holm_3mf_seek, &sink) != LIB3MF_OK)
        return _holm_3mf_fail(m, "write the package", error, size);
    return _holm_print_put(info->path, sink.bytes.data(), sink.bytes.size(), error, size);
}

const holm_model_format holm_model_stl = holm_model_format_make(HOLM_FORMAT_STL, _holm_stl_write);
const holm_model_format holm_model_3mf = holm_model_format_make(HOLM_FORMAT_3MF, _holm_3mf_write);
