// Wavefront OBJ, for the tools that read nothing newer: FILE.obj with its material FILE.mtl and
// the palette picture FILE-palette.png (not FILE.png, which may well be a still of the same
// island), the same triangles as the glTF's. The three files are written in full before any of
// them takes its place; the material and its picture go in as a pair, then the OBJ that names
// them.
#include <charconv>
#include <cstdio>
#include <string>

#include "export_model.h"
#include "tarngl/file.h"

// Appends a line: what, then each value in the shortest text that reads back as the same float
// (std::to_chars: exact, and several times faster than printf's %g on a mesh's thousands).
template <typename T> static void _holm_obj_number(std::string *out, char before, T value) {
    char text[32];
    out->push_back(before);
    out->append(text, (size_t)(std::to_chars(text, text + sizeof(text), value).ptr - text));
}

static void _holm_obj_line(std::string *out, const char *what, const float *values, int count) {
    out->append(what);
    for (int i = 0; i < count; i++)
        _holm_obj_number(out, ' ', values[i]);
    out->push_back('\n');
}

// "a/t/n" for each of the three corners of a face.
static void _holm_obj_face(std::string *out, size_t a, size_t t, size_t n) {
    out->push_back('f');
    for (size_t k = 0; k < 3; k++) {
        _holm_obj_number(out, ' ', a + k);
        _holm_obj_number(out, '/', t);
        _holm_obj_number(out, '/', n);
    }
    out->push_back('\n');
}

static void _holm_obj_object(std::string *out, const char *name, const holm_model_mesh &mesh,
                             double scale, size_t *num_vertices, size_t *num_normals) {
    if (mesh.pixels.empty()) return;
    char line[160];
    snprintf(line, sizeof(line), "o %s\nusemtl palette\n", name);
    *out += line;
    std::string faces;
    for (size_t t = 0; t < mesh.corners.size(); t += 3) {
        float p[3][3];
        for (int k = 0; k < 3; k++) {
            const holm_model_point &c = mesh.corners[t + (size_t)k];
            p[k][0] = (float)(c.x * scale);
            p[k][1] = (float)(c.y * scale);
            p[k][2] = (float)(c.z * scale);
        }
        float normal[3];
        if (!holm_model_normal(p, normal)) continue;
        for (int k = 0; k < 3; k++)
            _holm_obj_line(out, "v", p[k], 3);
        _holm_obj_line(out, "vn", normal, 3);
        size_t tc = (size_t)mesh.pixels[t / 3] + 1; // the vt lines list the 16 pixels in order
        _holm_obj_face(&faces, *num_vertices + 1, tc, *num_normals + 1);
        *num_vertices += 3;
        *num_normals += 1;
    }
    *out += faces;
}

static bool _holm_obj_write(const holm_model_info *info, const holm_model_scene *scene, char *error,
                            size_t size) {
    double scale = holm_model_scale(info, &holm_model_obj, scene);
    std::string png;
    if (!holm_model_palette_png(scene, info->code, &png, error, size)) return false;
    std::string mtl_path = holm_model_sibling(info->path, ".mtl");
    std::string png_path = holm_model_sibling(info->path, "-palette.png");
    auto base = [](const std::string &p) {
        size_t slash = p.rfind('/');
        return slash == std::string::npos ? p : p.substr(slash + 1);
    };
    const char *code = info->code ? info->code : "";
    char line[1024];
    snprintf(line, sizeof(line),
             "# %s: the island %s\n"
             "# metres, Y up; the land mesh %.6g m wide; bands from the palette picture\n"
             "mtllib %s\n",
             holm_model_generator(), code, scale * scene->width, base(mtl_path).c_str());
    std::string obj = line;
    // One texture coordinate per palette pixel, in the picture's own order (OBJ's v runs up).
    for (int32_t pixel = 0; pixel < HOLM_PALETTE_PIXELS; pixel++) {
        float uv[2];
        holm_model_pixel_uv(pixel, uv);
        snprintf(line, sizeof(line), "vt %.6g %.6g\n", uv[0], 1.0f - uv[1]);
        obj += line;
    }
    size_t num_vertices = 0, num_normals = 0;
    _holm_obj_object(&obj, "land", scene->land, scale, &num_vertices, &num_normals);
    _holm_obj_object(&obj, "sea", scene->sea, scale, &num_vertices, &num_normals);
    _holm_obj_object(&obj, "moon", scene->moon, scale, &num_vertices, &num_normals);
    snprintf(line, sizeof(line),
             "# %s: the island %s\n"
             "newmtl palette\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nillum 1\nmap_Kd %s\n",
             holm_model_generator(), code, base(png_path).c_str());
    std::string mtl = line;

    struct part {
        const char *path;
        const std::string *bytes;
        tarngl_file_out file;
    } parts[3] = {{info->path, &obj, tarngl_file_out_zero},
                  {mtl_path.c_str(), &mtl, tarngl_file_out_zero},
                  {png_path.c_str(), &png, tarngl_file_out_zero}};
    bool ok = true;
    // Links that make two of them one file would lose one.
    for (int i = 0; i < 3 && ok; i++)
        for (int j = i + 1; j < 3 && ok; j++)
            if (tarngl_file_same_target(parts[i].path, parts[j].path)) {
                snprintf(error, size, "%s and %s are one file", parts[j].path, parts[i].path);
                ok = false;
            }
    for (part &p : parts)
        if (ok && (!tarngl_file_out_open(&p.file, p.path) ||
                   !tarngl_file_out_write(&p.file, p.bytes->data(), p.bytes->size()))) {
            snprintf(error, size, "%s%s%s", p.path == info->path ? "" : p.path,
                     p.path == info->path ? "" : ": ", p.file.error);
            ok = false;
        }
    // The palette and the OBJ go in as a pair: an OBJ beside another run's palette would show
    // its land in another island's colours. The material file takes its place last: it says
    // only which picture to use, the same name whichever run wrote it, so a kill just before
    // it leaves a whole model. A pair half-replaced by a writer that was killed is put back
    // first.
    if (ok) tarngl_file_pair_recover(&parts[2].file, &parts[0].file);
    if (ok && !tarngl_file_out_commit_pair(&parts[2].file, &parts[0].file)) {
        snprintf(error, size, "%s", parts[0].file.error);
        ok = false;
    }
    if (ok && !tarngl_file_out_commit(&parts[1].file)) {
        snprintf(error, size, "%s: %s", parts[1].path, parts[1].file.error);
        ok = false;
    }
    for (part &p : parts)
        tarngl_file_out_abandon(&p.file);
    return ok;
}

const holm_model_format holm_model_obj = holm_model_format_make(HOLM_FORMAT_OBJ, _holm_obj_write);
