// Save Raytracer File and the position file against writing (or reading) the
// same bytes with one stdio call.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/harness.h"
#include "commands/position_file.h"
#include "commands/save_scene.h"
#include "model/control_values.h"
#include "view/modeler_view.h"

namespace bench {
namespace {

std::vector<char> contents(const std::string& path)
{
    std::vector<char> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// openSceneFile says its warning on every call; keep it off the report
// while still paying for the write.
class QuietStderr {
public:
    QuietStderr() : saved(dup(2))
    {
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }

private:
    int saved;
};

bool exportScene(const std::string& path)
{
    return static_cast<bool>(writeSceneFile(path.c_str(), *view().camera, view().w(), view().h()));
}

void writeAll(benchmark::State& state, const std::string& path, const std::vector<char>& bytes, bool sync)
{
    // A new file each time, as the safe save makes one: truncating the old
    // one would have ext4 flush its data at close (auto_da_alloc).
    unlink(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        state.SkipWithError("cannot write the floor's file");
        if (f)
            std::fclose(f);
        return;
    }
    if (sync) {
        std::fflush(f);
        fsync(fileno(f));
    }
    std::fclose(f);
}

// Registers the stdio floors for a file of the bytes `source` holds once the
// program's case has run: one fwrite, and one fwrite with the fsync the safe
// save does.
void addWriteFloors(const std::string& name, std::function<std::vector<char>()> source)
{
    for (bool sync : {false, true}) {
        add(name + (sync ? "/fwrite+fsync" : "/fwrite"), [name, source, sync](benchmark::State& state) {
            std::vector<char> bytes = source();
            std::string path = scratchDir() + "/floor" + (sync ? "-sync" : "");
            for (auto _ : state)
                writeAll(state, path, bytes, sync);
            state.counters["bytes"] = static_cast<double>(bytes.size());
        });
    }
}

}  // namespace

void registerExportBenchmarks()
{
    for (Scene scene : scenes()) {
        std::string program = std::string("export/") + sceneName(scene);
        std::string path = scratchDir() + "/" + sceneName(scene) + ".ray";
        add(program, [scene, path](benchmark::State& state) {
            makeViewCurrent();
            applyScene(scene);
            QuietStderr quiet;
            for (auto _ : state)
                if (!exportScene(path))
                    state.SkipWithError("the scene file could not be written");
            state.counters["bytes"] = static_cast<double>(contents(path).size());
        });
        addWriteFloors("export_floor/" + std::string(sceneName(scene)), [scene, path] {
            makeViewCurrent();
            applyScene(scene);
            QuietStderr quiet;
            exportScene(path);
            return contents(path);
        });
        std::string floor = "export_floor/" + std::string(sceneName(scene));
        pair({"Export", std::string("Save Raytracer File, ") + sceneName(scene), program, floor + "/fwrite+fsync",
              "floor: one fwrite + fsync"});
        pair({"Export", std::string("  durability: fsync, ") + sceneName(scene), floor + "/fwrite+fsync",
              floor + "/fwrite", "fwrite+fsync against fwrite"});
    }

    std::string positions = scratchDir() + "/view.pos";
    add("position/write", [positions](benchmark::State& state) {
        applyScene(Scene::Figure);
        for (auto _ : state)
            if (!writePositionFile(positions.c_str(), *view().camera, *ControlValues::current()))
                state.SkipWithError("the position file could not be written");
        state.counters["bytes"] = static_cast<double>(contents(positions).size());
    });
    addWriteFloors("position_floor", [positions] {
        writePositionFile(positions.c_str(), *view().camera, *ControlValues::current());
        return contents(positions);
    });
    add("position/read", [positions](benchmark::State& state) {
        applyScene(Scene::Figure);
        writePositionFile(positions.c_str(), *view().camera, *ControlValues::current());
        for (auto _ : state)
            if (readPositionFile(positions.c_str(), *view().camera, *ControlValues::current()) !=
                PositionReadResult::Applied)
                state.SkipWithError("the position file could not be read");
        state.counters["bytes"] = static_cast<double>(contents(positions).size());
    });
    add("position_floor/fread", [positions](benchmark::State& state) {
        writePositionFile(positions.c_str(), *view().camera, *ControlValues::current());
        std::vector<char> buffer(1 << 16);
        std::size_t size = 0;
        for (auto _ : state) {
            std::FILE* f = std::fopen(positions.c_str(), "r");
            if (!f) {
                state.SkipWithError("cannot read the position file");
                break;
            }
            size = std::fread(buffer.data(), 1, buffer.size(), f);
            std::fclose(f);
            benchmark::DoNotOptimize(size);
        }
        state.counters["bytes"] = static_cast<double>(size);
    });
    pair({"Export", "Save Position File", "position/write", "position_floor/fwrite+fsync", "floor: one fwrite + fsync"});
    pair({"Export", "  durability: fsync, position file", "position_floor/fwrite+fsync", "position_floor/fwrite",
          "fwrite+fsync against fwrite"});
    pair({"Export", "Open Position File (read + apply)", "position/read", "position_floor/fread",
          "floor: fopen + one fread"});
}

}  // namespace bench
