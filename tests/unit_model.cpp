// The island as geometry and as 3D files: the cut along the bands, the closed solid, the files'
// island codes and sizes, and targets that cannot be written.
#include <Model/COM/NMR_DLLInterfaces.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "export_model.h"
#include "island_code.h"
#include "island_code_file.h"
#include "island_model.h"
#include "temp_dir.h"
#include "testing.h"

namespace {

class Model : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(holm_island_init()); }
    void TearDown() override { holm_island_shutdown(); }
};

// Islands that reach every band, and none of them: the seed 7 start island, a spike that rises
// far past the top band, and an island under the water.
std::vector<holm_island> islands() {
    std::vector<holm_island> out;
    out.push_back(holm_island_start(7));
    holm_island spike = holm_island_start(7);
    spike.blobs[0] = {2, 0.0, 0.0, 0.5, 0.6};
    spike.blobs[1] = {1, 1.0, 0.3, 0.5, 0.3};
    out.push_back(spike);
    holm_island flat = holm_island_start(7);
    for (holm_blob &b : flat.blobs)
        b.height = 0.0;
    out.push_back(flat);
    return out;
}

double area_xz(const holm_model_mesh &m) {
    double sum = 0.0;
    for (size_t t = 0; t < m.corners.size(); t += 3) {
        const holm_model_point *p = &m.corners[t];
        sum += 0.5 * (((double)p[1].z - p[0].z) * ((double)p[2].x - p[0].x) -
                      ((double)p[1].x - p[0].x) * ((double)p[2].z - p[0].z));
    }
    return sum;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each edge of mesh once each way (closed, never run twice the same way), no triangle without
// area; returns the enclosed volume (positive when the triangles face out).
double closed_volume(const holm_model_mesh &solid) {
    auto key = [](const holm_model_point &p) { return std::string((const char *)&p, sizeof(p)); };
    std::map<std::pair<std::string, std::string>, int> edges;
    double volume = 0.0;
    for (size_t t = 0; t < solid.corners.size(); t += 3) {
        const holm_model_point *p = &solid.corners[t];
        for (int k = 0; k < 3; k++)
            edges[{key(p[k]), key(p[(k + 1) % 3])}]++;
        double ax = p[0].x, ay = p[0].y, az = p[0].z, bx = p[1].x, by = p[1].y, bz = p[1].z,
               cx = p[2].x, cy = p[2].y, cz = p[2].z;
        double cross_x = (by - ay) * (cz - az) - (bz - az) * (cy - ay);
        double cross_y = (bz - az) * (cx - ax) - (bx - ax) * (cz - az);
        double cross_z = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        EXPECT_GT(cross_x * cross_x + cross_y * cross_y + cross_z * cross_z, 0.0);
        volume +=
            (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6.0;
    }
    for (const auto &[edge, count] : edges) {
        EXPECT_EQ(count, 1);
        EXPECT_NE(edges.find({edge.second, edge.first}), edges.end());
    }
    return volume;
}

TEST(ModelBands, ThePixelOfAHeightIsTheWindowsBand) {
    struct Case {
        double y;
        int32_t ground;
    } cases[] = {{0.0, 2}, {0.05, 2}, {0.11, 3}, {0.2, 3}, {0.21, 4},
                 {0.4, 5}, {0.5, 6},  {0.53, 7}, {3.0, 7}, {1e6, 7}};
    for (const Case &c : cases) {
        EXPECT_EQ(holm_model_band_pixel(c.y, false), c.ground) << c.y;
        EXPECT_EQ(holm_model_band_pixel(c.y, true), c.ground + HOLM_PALETTE_WHITE) << c.y;
    }
}

TEST_F(Model, TheCutKeepsTheWholeMeshAndGivesEachPieceOneBand) {
    int32_t n = 0;
    for (const holm_island &island : islands()) {
        const tarngl_vertex *v = holm_island_land_mesh(&island, &n);
        ASSERT_NE(v, nullptr);
        double mesh_area = 0.0;
        for (int32_t i = 0; i + 2 < n; i += 3)
            mesh_area += std::fabs(0.5 * (((double)v[i + 1].position[2] - v[i].position[2]) *
                                              ((double)v[i + 2].position[0] - v[i].position[0]) -
                                          ((double)v[i + 1].position[0] - v[i].position[0]) *
                                              ((double)v[i + 2].position[2] - v[i].position[2])));
        holm_model_mesh above, below;
        holm_model_land_pieces(&island, &above, &below);
        // Nothing lost or covered twice, every piece facing up.
        EXPECT_NEAR(area_xz(above) + area_xz(below), mesh_area, 1e-6 * mesh_area);
        for (const holm_model_mesh *m : {&above, &below})
            for (size_t t = 0; t < m->corners.size(); t += 3) {
                holm_model_mesh one;
                one.corners.assign(m->corners.begin() + (long)t, m->corners.begin() + (long)t + 3);
                ASSERT_GT(area_xz(one), 0.0);
            }
        for (const holm_model_point &p : below.corners)
            ASSERT_EQ(p.y, 0.0f);
        // Each piece lies within one band: its corners' band is its own (a corner on an edge
        // between two bands may read as either).
        for (size_t t = 0; t < above.pixels.size(); t++) {
            double centre = 0.0;
            for (int k = 0; k < 3; k++) {
                const holm_model_point &p = above.corners[t * 3 + (size_t)k];
                ASSERT_GE(p.y, 0.0f);
                centre += p.y / 3.0;
            }
            ASSERT_EQ(above.pixels[t], holm_model_band_pixel(centre, false)) << centre;
            for (int k = 0; k < 3; k++) {
                float y = above.corners[t * 3 + (size_t)k].y;
                int32_t band = holm_model_band_pixel(y, false);
                int32_t under = holm_model_band_pixel(std::nextafter(y, -1.0f), false);
                ASSERT_TRUE(band == above.pixels[t] || under == above.pixels[t]) << y;
            }
        }
    }
    // The spike reaches the top band, the island under the water has no land.
    std::vector<holm_island> all = islands();
    holm_model_mesh spike, flat;
    holm_model_land_pieces(&all[1], &spike, nullptr);
    holm_model_land_pieces(&all[2], &flat, nullptr);
    EXPECT_NE(std::find(spike.pixels.begin(), spike.pixels.end(), 7), spike.pixels.end());
    EXPECT_TRUE(flat.corners.empty());
}

TEST_F(Model, TheSolidIsClosedAndConsistentlyWound) {
    for (const holm_island &island : islands()) {
        holm_model_mesh solid = holm_model_solid(&island, 0.05);
        ASSERT_FALSE(solid.pixels.empty());
        // Outward: the plate alone is its area times its thickness, the land adds to it.
        holm_model_mesh above, below;
        holm_model_land_pieces(&island, &above, &below);
        double plate = (area_xz(above) + area_xz(below)) * 0.05;
        EXPECT_GE(closed_volume(solid), plate * (1 - 1e-6));
    }
}

class ModelFiles : public Model {
  protected:
    TempDir dir;
};

// The bounds of a binary STL's corners.
void stl_bounds(const std::string &bytes, float lo[3], float hi[3]) {
    uint32_t n;
    std::memcpy(&n, bytes.data() + 80, 4);
    ASSERT_EQ(bytes.size(), 84u + 50u * n);
    for (int k = 0; k < 3; k++) {
        lo[k] = INFINITY;
        hi[k] = -INFINITY;
    }
    for (uint32_t t = 0; t < n; t++)
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++) {
                float f;
                std::memcpy(&f, bytes.data() + 84 + 50 * t + 12 + 12 * c + 4 * k, 4);
                lo[k] = std::fmin(lo[k], f);
                hi[k] = std::fmax(hi[k], f);
            }
}

TEST_F(ModelFiles, EachFormatKeepsTheCodeOfItsIsland) {
    holm_island edited = holm_island_start(7);
    edited.blobs[2].height = 0.123456789;
    std::string long_code = holm_island_code_encode(&edited).text;
    ASSERT_GT(long_code.size(), 80u); // longer than an STL's header
    for (const std::string &code : {std::string(holm_island_code_encode_seed(7).text), long_code}) {
        holm_island_decoded decoded;
        ASSERT_EQ(holm_island_code_decode(code.data(), code.size(), &decoded), HOLM_CODE_OK);
        holm_island island = decoded.is_seed ? holm_island_start(decoded.seed) : decoded.island;
        int64_t count = 0;
        const holm_model_format *const *formats = holm_model_formats(&count);
        ASSERT_EQ(count, 5);
        for (int64_t i = 0; i < count; i++) {
            std::string path = dir.sub("isle." + std::string(formats[i]->row->extension));
            SCOPED_TRACE(path + " " + code);
            holm_model_info info = holm_model_info_zero;
            info.path = path.c_str();
            info.island = &island;
            info.code = code.c_str();
            char error[512] = "";
            ASSERT_TRUE(holm_model_write(&info, error, sizeof(error))) << error;
            char text[HOLM_ISLAND_CODE_MAX];
            char reason[256] = "";
            ASSERT_TRUE(holm_island_code_from_file(path.c_str(), text, reason, sizeof(reason)))
                << reason;
            EXPECT_EQ(text, code);
            // The same island gives the same bytes again.
            std::string first = read_file(path);
            // Read by the reader its row names, not by a later one's search.
            EXPECT_EQ(holm_island_code_reader_of((const uint8_t *)first.data(), first.size()),
                      formats[i]->row->reader);
            ASSERT_TRUE(holm_model_write(&info, error, sizeof(error))) << error;
            EXPECT_EQ(read_file(path), first);
        }
        // The OBJ's material and picture came with it, the picture with the code too.
        char text[HOLM_ISLAND_CODE_MAX];
        char reason[256] = "";
        ASSERT_TRUE(holm_island_code_from_file(dir.sub("isle-palette.png").c_str(), text, reason,
                                               sizeof(reason)));
        EXPECT_EQ(text, code);
        EXPECT_NE(read_file(dir.sub("isle.mtl")).find("map_Kd isle-palette.png"),
                  std::string::npos);
    }
}

// A land mesh whose outline the centre does not see all round (a square off to one side): the
// base is then the top turned over, and the solid is closed as well.
TEST(ModelSolid, AnOutlineAwayFromTheCentreIsClosedToo) {
    TempDir dir;
    std::vector<tarngl_vertex> v(6, tarngl_vertex{});
    const float square[6][2] = {{0.3f, 0.3f}, {0.6f, 0.3f}, {0.6f, 0.6f},
                                {0.3f, 0.3f}, {0.6f, 0.6f}, {0.3f, 0.6f}};
    for (int i = 0; i < 6; i++) {
        v[(size_t)i].position[0] = square[i][0];
        v[(size_t)i].position[2] = square[i][1];
    }
    std::string path = dir.sub("square.vmb");
    int32_t bytes = (int32_t)(v.size() * sizeof(tarngl_vertex));
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)&bytes, 4);
    out.write((const char *)v.data(), bytes);
    out.close();
    ASSERT_TRUE(_holm_island_init_from(path.c_str()));
    holm_island island = {};
    island.blobs[0] = {0, 0.78, 0.6, 0.5, 0.4}; // a mound over the square
    holm_model_mesh solid = holm_model_solid(&island, 0.05);
    holm_island_shutdown();
    EXPECT_GT(closed_volume(solid), 0.3 * 0.3 * 0.05 * (1 - 1e-6));
    // The base stays under the square: a fan from the centre would reach outside it.
    for (const holm_model_point &p : solid.corners) {
        ASSERT_TRUE(p.x >= 0.3f && p.x <= 0.6f && p.z >= 0.3f && p.z <= 0.6f) << p.x << " " << p.z;
    }
}

TEST_F(ModelFiles, ThePrintIsItsSizeAcrossOnItsBase) {
    holm_island island = holm_island_start(7);
    struct Case {
        double size;
        double width;
    } cases[] = {{0.0, 100.0}, {35.0, 35.0}};
    for (const Case &c : cases) {
        std::string path = dir.sub("print.stl");
        holm_model_info info = holm_model_info_zero;
        info.path = path.c_str();
        info.island = &island;
        info.code = "vy1sDqJzFc0";
        info.size = c.size;
        char error[512] = "";
        ASSERT_TRUE(holm_model_write(&info, error, sizeof(error))) << error;
        float lo[3] = {}, hi[3] = {};
        stl_bounds(read_file(path), lo, hi);
        EXPECT_NEAR(std::fmax(hi[0] - lo[0], hi[1] - lo[1]), c.width, 1e-3 * c.width);
        EXPECT_EQ(lo[2], 0.0f);
        // Land stands above the plate: seed 7's island rises a fifth of its width.
        EXPECT_GT(hi[2], HOLM_MODEL_BASE_MM + 0.1 * c.width);
    }
}

// The 3MF as lib3MF, the format's own library, reads it: millimetres, one closed and oriented
// mesh, the ground row's colours on its triangles and the code in the metadata.
TEST_F(ModelFiles, The3mfIsAColouredSolidToItsOwnReader) {
    using namespace NMR;
    holm_island island = holm_island_start(7);
    std::string path = dir.sub("isle.3mf");
    holm_model_info info = holm_model_info_zero;
    info.path = path.c_str();
    info.island = &island;
    info.code = "vy1sDqJzFc0";
    char error[512] = "";
    ASSERT_TRUE(holm_model_write(&info, error, sizeof(error))) << error;
    std::string bytes = read_file(path);

    PLib3MFModel *model = nullptr;
    PLib3MFModelReader *reader = nullptr;
    ASSERT_EQ(lib3mf_createmodel(&model), LIB3MF_OK);
    ASSERT_EQ(lib3mf_model_queryreader(model, "3mf", &reader), LIB3MF_OK);
    ASSERT_EQ(lib3mf_reader_readfrombuffer(reader, (BYTE *)bytes.data(), bytes.size()), LIB3MF_OK);
    DWORD unit = 0;
    ASSERT_EQ(lib3mf_model_getunit(model, &unit), LIB3MF_OK);
    EXPECT_EQ(unit, (DWORD)MODELUNIT_MILLIMETER);

    std::map<std::string, std::string> metadata;
    DWORD count = 0;
    ASSERT_EQ(lib3mf_model_getmetadatacount(model, &count), LIB3MF_OK);
    for (DWORD i = 0; i < count; i++) {
        char key[256], value[1024];
        ULONG needed = 0;
        lib3mf_model_getmetadatakeyutf8(model, i, key, sizeof(key), &needed);
        lib3mf_model_getmetadatavalueutf8(model, i, value, sizeof(value), &needed);
        metadata[key] = value;
    }
    EXPECT_EQ(metadata["Description"], "vy1sDqJzFc0");
    EXPECT_EQ(metadata["Application"].rfind("Vastrey ", 0), 0u);

    PLib3MFModelResourceIterator *meshes = nullptr;
    ASSERT_EQ(lib3mf_model_getmeshobjects(model, &meshes), LIB3MF_OK);
    BOOL more = false;
    ASSERT_EQ(lib3mf_resourceiterator_movenext(meshes, &more), LIB3MF_OK);
    ASSERT_TRUE(more);
    PLib3MFModelMeshObject *mesh = nullptr;
    ASSERT_EQ(lib3mf_resourceiterator_getcurrent(meshes, &mesh), LIB3MF_OK);
    BOOL closed = false;
    ASSERT_EQ(lib3mf_meshobject_ismanifoldandoriented(mesh, &closed), LIB3MF_OK);
    EXPECT_TRUE(closed);
    DWORD triangles = 0;
    lib3mf_meshobject_gettrianglecount(mesh, &triangles);
    EXPECT_EQ(triangles, holm_model_solid(&island, 0.05).pixels.size());

    // Each triangle's colour is a band of the island's ground row, and the land shows several.
    holm_model_scene scene;
    ASSERT_TRUE(holm_model_scene_of(&island, &scene, error, sizeof(error))) << error;
    PLib3MFPropertyHandler *properties = nullptr;
    ASSERT_EQ(lib3mf_meshobject_createpropertyhandler(mesh, &properties), LIB3MF_OK);
    std::vector<DWORD> groups(triangles), indices(triangles);
    ASSERT_EQ(
        lib3mf_propertyhandler_getbasematerialarray(properties, groups.data(), indices.data()),
        LIB3MF_OK);
    PLib3MFModelBaseMaterial *materials = nullptr;
    ASSERT_EQ(lib3mf_model_getbasematerialbyid(model, groups[0], &materials), LIB3MF_OK);
    std::set<DWORD> used(indices.begin(), indices.end());
    EXPECT_GE(used.size(), 4u);
    for (DWORD i : used) {
        BYTE r, g, b, a;
        ASSERT_EQ(lib3mf_basematerial_getdisplaycolor(materials, i, &r, &g, &b, &a), LIB3MF_OK);
        const tarngl_sys_color &c = scene.palette[HOLM_PALETTE_BOTTOM + i];
        EXPECT_EQ((int)r << 16 | g << 8 | b, c.r << 16 | c.g << 8 | c.b) << i;
    }
    for (PLib3MFBase *p : {(PLib3MFBase *)materials, (PLib3MFBase *)properties, (PLib3MFBase *)mesh,
                           (PLib3MFBase *)meshes, (PLib3MFBase *)reader, (PLib3MFBase *)model})
        lib3mf_release(p);
}

TEST_F(ModelFiles, ATargetThatCannotBeWrittenLeavesEverythingAsItWas) {
    holm_island island = holm_island_start(7);
    ASSERT_EQ(mkdir(dir.sub("dir.glb").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.sub("busy.mtl").c_str(), 0700), 0);
    std::ofstream(dir.sub("busy.obj")) << "old";
    ASSERT_EQ(mkfifo(dir.sub("pipe.stl").c_str(), 0600), 0);
    // The material a link to the OBJ itself: writing both would lose one.
    ASSERT_EQ(symlink("link.obj", dir.sub("link.mtl").c_str()), 0);
    struct Case {
        std::string path;
        const char *reason;
    } cases[] = {
        {dir.sub("dir.glb"), "directory"},
        {dir.sub("none/isle.3mf"), "No such file"},
        {dir.sub("pipe.stl"), "not a regular file"},
        {dir.sub("busy.obj"), "busy.mtl"}, // the OBJ's material cannot be written
        {dir.sub("isle.ply"), "no 3D format"},
        {dir.sub("link.obj"), "are one file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        holm_model_info info = holm_model_info_zero;
        info.path = c.path.c_str();
        info.island = &island;
        info.code = "vy1sDqJzFc0";
        char error[512] = "";
        EXPECT_FALSE(holm_model_write(&info, error, sizeof(error)));
        EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(read_file(dir.sub("busy.obj")), "old");
    EXPECT_FALSE(std::filesystem::exists(dir.sub("busy-palette.png")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 5);
}

// The page hands the scene to its worker as bytes: what the worker writes from them is the file
// the desktop writes, and bytes cut short or with a pixel out of the palette are refused.
TEST_F(ModelFiles, ThePackedSceneGivesTheSameGlb) {
    holm_island island = holm_island_start(7);
    holm_model_scene scene;
    char error[512] = "";
    ASSERT_TRUE(holm_model_scene_of(&island, &scene, error, sizeof(error))) << error;
    std::string packed = holm_model_scene_pack(&scene);
    holm_model_scene back;
    ASSERT_TRUE(holm_model_scene_unpack((const uint8_t *)packed.data(), packed.size(), &back));
    holm_model_info info = holm_model_info_zero;
    info.code = "vy1sDqJzFc0";
    std::string direct = dir.sub("direct.glb"), worker = dir.sub("worker.glb");
    info.path = direct.c_str();
    ASSERT_TRUE(holm_model_glb.write(&info, &scene, error, sizeof(error))) << error;
    info.path = worker.c_str();
    ASSERT_TRUE(holm_model_glb.write(&info, &back, error, sizeof(error))) << error;
    EXPECT_EQ(read_file(direct), read_file(worker));

    for (size_t cut = 0; cut < packed.size(); cut += 1 + cut / 5)
        EXPECT_FALSE(holm_model_scene_unpack((const uint8_t *)packed.data(), cut, &back)) << cut;
    std::string longer = packed + "x";
    EXPECT_FALSE(holm_model_scene_unpack((const uint8_t *)longer.data(), longer.size(), &back));
    std::string bad_pixel = packed;
    bad_pixel[bad_pixel.size() - 1] = (char)HOLM_PALETTE_PIXELS; // the moon's last triangle
    EXPECT_FALSE(
        holm_model_scene_unpack((const uint8_t *)bad_pixel.data(), bad_pixel.size(), &back));
}

TEST_F(ModelFiles, DamagedModelsAreRefusedWithTheirReason) {
    holm_island island = holm_island_start(7);
    struct Case {
        const char *extension;
        const char *damage; // every copy of it gets a byte changed
        const char *reason;
    } cases[] = {{"glb", "vy1s", "a glTF model without an island code"},
                 {"3mf", "3D/3dmodel.model", "a zip file (3MF) without an island code"},
                 {"stl", "vy1s", "an STL model without an island code"}};
    for (const Case &c : cases) {
        std::string path = dir.sub(std::string("isle.") + c.extension);
        SCOPED_TRACE(path);
        holm_model_info info = holm_model_info_zero;
        info.path = path.c_str();
        info.island = &island;
        info.code = "vy1sDqJzFc0";
        char error[512] = "";
        ASSERT_TRUE(holm_model_write(&info, error, sizeof(error))) << error;
        std::string bytes = read_file(path);
        // The code (or the 3MF's model part) damaged, and the file cut short at many places:
        // never a code, never a read outside the bytes.
        std::string damaged = bytes;
        size_t copies = 0;
        for (size_t at = damaged.find(c.damage); at != std::string::npos;
             at = damaged.find(c.damage, at + 1), copies++)
            damaged[at + 5] ^= 1;
        ASSERT_GT(copies, 0u);
        char text[HOLM_ISLAND_CODE_MAX];
        const char *reason = "";
        EXPECT_FALSE(holm_island_code_from_bytes((const uint8_t *)damaged.data(), damaged.size(),
                                                 text, &reason));
        EXPECT_STREQ(reason, c.reason);
        for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 7) {
            reason = "";
            holm_island_code_from_bytes((const uint8_t *)bytes.data(), cut, text, &reason);
        }
    }
}

} // namespace
