/*
 * Pins down how an export name is read: which format its extension selects, and which material
 * file name goes with an OBJ name.
 */
#include <gtest/gtest.h>

#include "commands/export_model.h"

TEST(ExportNames, FormatComesFromTheExtensionInAnyCase)
{
    struct Case {
        const char* name;
        bool known;
        ModelFormat format;
    };
    // Only the last extension counts and it needs its dot: ".obj" is known, "obj" and
    // "tree.glb.txt" are not.
    const Case cases[] = {
        {"tree.glb", true, ModelFormat::GltfBinary}, {"dir/TREE.GLB", true, ModelFormat::GltfBinary},
        {"pose.obj", true, ModelFormat::Obj},         {"a.b/pose.Obj", true, ModelFormat::Obj},
        {".obj", true, ModelFormat::Obj},             {"tree.gltf", false, ModelFormat::GltfBinary},
        {"glb", false, ModelFormat::GltfBinary},      {"tree.glb.txt", false, ModelFormat::GltfBinary},
        {"obj", false, ModelFormat::GltfBinary},      {"", false, ModelFormat::GltfBinary},
    };
    for (const Case& c : cases) {
        ModelFormat f = ModelFormat::GltfBinary;
        EXPECT_EQ(modelFormatForName(c.name, &f), c.known) << c.name;
        // For an unknown name only the return value is checked; the format listed beside it is a
        // filler.
        if (c.known) {
            EXPECT_EQ(f, c.format) << c.name;
        }
    }
}

TEST(ExportNames, MaterialsSitBesideTheObjFile)
{
    // An .obj ending in any case is replaced; other names get .mtl appended, so the dot in
    // "dir.obj/model" is left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"pose.obj", "pose.mtl"}, {"/tmp/POSE.OBJ", "/tmp/POSE.mtl"}, {"model.x", "model.x.mtl"},
        {"dir.obj/model", "dir.obj/model.mtl"}, {"obj", "obj.mtl"},
    };
    for (auto [obj, mtl] : cases)
        EXPECT_EQ(materialFileName(obj), mtl) << obj;
}
