// The robot floor: the least a process does to read a robot's meshes and
// one frame with no display: every mesh file of the folders named read
// through assimp (triangulated, nothing else), then the same headless
// context as the program's, one clear, one read back, exit.
#include <GL/gl.h>

#include <cstdio>
#include <dirent.h>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "commands/save_image.h"
#include "view/headless_context.h"

int main(int argc, char** argv)
{
    unsigned long long triangles = 0;
    for (int a = 1; a < argc; ++a) {
        DIR* dir = opendir(argv[a]);
        if (!dir)
            return 1;
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.size() < 5 || (name.substr(name.size() - 4) != ".stl" && name.substr(name.size() - 4) != ".STL" &&
                                    name.substr(name.size() - 4) != ".dae"))
                continue;
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(std::string(argv[a]) + "/" + name, aiProcess_Triangulate);
            for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m)
                triangles += scene->mMeshes[m]->mNumFaces;
        }
        closedir(dir);
    }
    std::string error;
    auto context = HeadlessContext::create(340, 296, &error);
    if (!context || triangles == 0) {
        std::fprintf(stderr, "minimal-robot: %s\n", context ? "no triangles read" : error.c_str());
        return 1;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return readFramePixels(340, 296).empty() ? 1 : 0;
}
