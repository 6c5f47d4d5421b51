/*
 * Checks three string functions of the model export: the format chosen from a file name, the
 * material file's name derived from the object file's, and the length-limited object name. They
 * are called on literal names and compared with literal results, so nothing is written to disk and
 * the tests share no state.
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
    // Only the last extension counts, so "tree.glb.txt" is unknown, and a bare "glb" without its
    // dot has none.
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
        // For refused names the format in the table is only a filler, so it is not compared.
        if (c.known) {
            EXPECT_EQ(f, c.format) << c.name;
        }
    }
}

TEST(ExportNames, MaterialsSitBesideTheObjFile)
{
    const std::pair<const char*, const char*> cases[] = {
        {"pose.obj", "pose.mtl"}, {"/tmp/POSE.OBJ", "/tmp/POSE.mtl"}, {"model.x", "model.x.mtl"},
        {"dir.obj/model", "dir.obj/model.mtl"}, {"obj", "obj.mtl"},
    };
    for (auto [obj, mtl] : cases)
        EXPECT_EQ(materialFileName(obj), mtl) << obj;
}

// At most 63 bytes, the part's name cut at a character's start, the
// primitive (which numbers the object) always whole.
TEST(ExportNames, ObjObjectNamesAreTheInnermostPartAndThePrimitive)
{
    EXPECT_EQ(objObjectName("Left Upper Arm", "sphere_7"), "Left Upper Arm/sphere_7");
    EXPECT_EQ(objObjectName("", "box_0"), "box_0");
    const std::string longPart = "Branch 2.1.3.2.4.1.2.3.1.2.4.3.2.1.1.2.3.4.1.2.3.1.2.3.4.1";
    const std::string cut = objObjectName(longPart, "cylinder_12345");
    EXPECT_EQ(cut.size(), kObjNameBytes);
    // "/cylinder_12345" takes 15 of the 63 bytes, which leaves 48 for the part.
    EXPECT_EQ(cut, longPart.substr(0, 48) + "/cylinder_12345");
    // A two-byte character that would be split is left out whole.
    const std::string accents = std::string(47, 'a') + "\xc3\xa9" + "tail";
    // The 48th byte would be the first half of the accented character, so 47 remain.
    EXPECT_EQ(objObjectName(accents, "cylinder_12345"), std::string(47, 'a') + "/cylinder_12345");
}
