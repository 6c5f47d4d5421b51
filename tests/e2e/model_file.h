// A glTF file the program wrote, as the posing tests read it: per part
// path its world frame and the centre of its own meshes, and where the
// file's camera shows a world point.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <tiny_gltf.h>

namespace e2e {

using Mat = std::array<double, 16>;  // column-major

inline Mat multiply(const Mat& a, const Mat& b)
{
    Mat out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                out[4 * c + r] += a[4 * k + r] * b[4 * c + k];
    return out;
}

inline Mat localOf(const tinygltf::Node& n)
{
    Mat m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (n.matrix.size() == 16) {
        std::copy(n.matrix.begin(), n.matrix.end(), m.begin());
        return m;
    }
    Mat t = m, r = m, s = m;
    if (n.translation.size() == 3)
        for (int i = 0; i < 3; ++i)
            t[12 + i] = n.translation[i];
    if (n.rotation.size() == 4) {
        double x = n.rotation[0], y = n.rotation[1], z = n.rotation[2], w = n.rotation[3];
        r = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
             2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
             2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1};
    }
    if (n.scale.size() == 3)
        for (int i = 0; i < 3; ++i)
            s[5 * i] = n.scale[i];
    return multiply(t, multiply(r, s));
}

inline Mat inverseRigid(const Mat& m)  // a rotation and a translation
{
    Mat out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[4 * c + r] = m[4 * r + c];
    for (int r = 0; r < 3; ++r)
        out[12 + r] = -(out[r] * m[12] + out[4 + r] * m[13] + out[8 + r] * m[14]);
    out[15] = 1;
    return out;
}

inline std::array<double, 3> transformPoint(const Mat& m, const std::array<double, 3>& p)
{
    std::array<double, 3> out;
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    return out;
}

// A model file as the picking test needs it: per part path, its world frame
// and the centre of its own meshes' vertices; the camera's projection.
struct ModelFile {
    std::map<std::string, Mat> frames;
    std::map<std::string, std::array<double, 3>> centres;
    Mat camera{};  // camera to world
    double yfov = 0, aspect = 1;

    explicit ModelFile(const std::string& path)
    {
        tinygltf::TinyGLTF loader;
        tinygltf::Model m;
        std::string err, warn;
        EXPECT_TRUE(loader.LoadBinaryFromFile(&m, &err, &warn, path)) << err;
        for (int root : m.scenes.at(0).nodes)
            walk(m, root, Mat{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "", true);
    }

    void walk(const tinygltf::Model& m, int index, const Mat& parent, const std::string& path, bool root)
    {
        const tinygltf::Node& n = m.nodes[index];
        Mat world = multiply(parent, localOf(n));
        if (n.camera >= 0) {
            camera = world;
            yfov = m.cameras[n.camera].perspective.yfov;
            aspect = m.cameras[n.camera].perspective.aspectRatio;
            return;
        }
        std::string here = root ? "" : path.empty() ? n.name : path + "/" + n.name;
        if (n.mesh < 0 && !root)
            frames[here] = world;
        // A part's own primitives: the meshes among its children.
        std::array<double, 3> sum{0, 0, 0};
        double count = 0;
        for (int child : n.children) {
            const tinygltf::Node& c = m.nodes[child];
            if (c.mesh < 0) {
                walk(m, child, world, here, false);
                continue;
            }
            Mat placed = multiply(world, localOf(c));
            const tinygltf::Accessor& a = m.accessors[m.meshes[c.mesh].primitives[0].attributes.at("POSITION")];
            std::array<double, 3> mid{(a.minValues[0] + a.maxValues[0]) / 2, (a.minValues[1] + a.maxValues[1]) / 2,
                                      (a.minValues[2] + a.maxValues[2]) / 2};
            std::array<double, 3> p = transformPoint(placed, mid);
            for (int i = 0; i < 3; ++i)
                sum[i] += p[i];
            ++count;
        }
        if (count > 0 && !root)
            centres[here] = {sum[0] / count, sum[1] / count, sum[2] / count};
    }

    // Where a world point lands in a width x height picture, in pixels
    // from its top left corner (a pixel's centre at +0.5), and the pixel.
    std::array<double, 2> project(const std::array<double, 3>& world, int width, int height) const
    {
        std::array<double, 3> p = transformPoint(inverseRigid(camera), world);
        double f = 1 / std::tan(yfov / 2);
        double x = f / aspect * p[0] / -p[2], y = f * p[1] / -p[2];
        return {(x + 1) / 2 * width, (1 - y) / 2 * height};
    }
    std::pair<int, int> pixel(const std::array<double, 3>& world, int width, int height) const
    {
        std::array<double, 2> p = project(world, width, height);
        return {static_cast<int>(std::floor(p[0])), static_cast<int>(std::floor(p[1]))};
    }
};

// A frame's origin.
inline std::array<double, 3> originOf(const Mat& frame)
{
    return {frame[12], frame[13], frame[14]};
}

// Control `index`'s value in a position file's text.
inline double controlIn(const std::string& pos, int index)
{
    std::string key = "\n" + std::to_string(index) + " ";
    std::size_t at = pos.find(key);
    return at == std::string::npos ? NAN : std::stod(pos.substr(at + key.size()));
}

}  // namespace e2e
