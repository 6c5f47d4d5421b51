// Save Raytracer File, Export Model and the position file against writing
// (or reading) the same bytes with one stdio call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/harness.h"
#include "commands/export_model.h"
#include "commands/position_file.h"
#include "commands/save_scene.h"
#include "draw/model_mesh.h"
#include "model/box_model.h"
#include "model/control_values.h"
#include "view/modeler_view.h"
#include "view/orbit_camera.h"

namespace bench {
namespace {

// Reads the whole file in chunks of up to 64 KiB until fread returns 0, so a file of 150000 bytes
// arrives as 65536, 65536 and 18928. A file that cannot be opened gives an empty vector, which the
// callers that count bytes then show as 0.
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
    // The copy made by dup keeps the real stderr reachable while descriptor 2 points elsewhere.
    // The flush comes before the switch, so text already buffered still reaches the real stderr.
    QuietStderr() : saved(dup(2))
    {
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // Descriptor 2 holds its own reference to /dev/null after dup2, so the extra one can go.
        close(null);
    }
    ~QuietStderr()
    {
        // Flushed while descriptor 2 still leads to /dev/null; after the dup2 below, text buffered
        // during the quiet spell would come out on the real stderr.
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }

private:
    int saved;
};

// Takes the camera and size from the view as it stands, so callers apply the scene first.
bool exportScene(const std::string& path)
{
    return static_cast<bool>(writeSceneFile(path.c_str(), *view().camera, view().w(), view().h()));
}

// On a failed open or a short write the benchmark is marked as failed and the file, if open, is
// closed. An empty vector passes the check, since 0 bytes written equals 0 asked for.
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
        // fflush hands the stdio buffer to the kernel and fsync then forces it to disk. In the
        // other order fsync would miss whatever was still in the buffer.
        std::fflush(f);
        fsync(fileno(f));
    }
    std::fclose(f);
}

bool exportModelFile(const std::string& path, ModelFormat format)
{
    return exportModel(path.c_str(), format, *view().camera, view().w(), view().h()).ok;
}

// Resident memory figures of this process from /proc, in bytes: the peak
// since the last resetPeakMemory, and the current.
double memoryFigure(const char* field)
{
    double kb = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        std::size_t n = std::strlen(field);
        // The field name includes its colon, and atof skips the blanks after it and stops at the
        // unit: "VmRSS:  2048 kB" gives 2048, returned as 2097152 bytes. A missing field or an
        // unreadable file gives 0.
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0)
                kb = std::atof(line + n);
        std::fclose(f);
    }
    return kb * 1024;
}

// Writing 5 to clear_refs resets the peak resident set to the current one.
void resetPeakMemory()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Registers the stdio floors for a file of the bytes `source` holds once the
// program's case has run: one fwrite, and one fwrite with the fsync the safe
// save does.
void addWriteFloors(const std::string& name, std::function<std::vector<char>()> source)
{
    // The two variants get names ending in /fwrite and /fwrite+fsync; the pair calls below spell
    // out the same names, so a change here must be made there too.
    for (bool sync : {false, true}) {
        add(name + (sync ? "/fwrite+fsync" : "/fwrite"), [name, source, sync](benchmark::State& state) {
            // source runs inside the case but ahead of the timed loop, so producing the bytes is
            // not part of the floor's time.
            std::vector<char> bytes = source();
            std::string path = scratchDir() + "/floor" + (sync ? "-sync" : "");
            for (auto _ : state)
                writeAll(state, path, bytes, sync);
            state.counters["bytes"] = static_cast<double>(bytes.size());
        });
    }
}

}  // namespace

// Registers three groups: scene files, exported models and the position file. Each gets its
// program cases, the floors that move the same bytes, and the pairs that set one against the other
// by case name.
void registerExportBenchmarks()
{
    for (Scene scene : scenes()) {
        std::string program = std::string("export/") + sceneName(scene);
        std::string path = scratchDir() + "/" + sceneName(scene) + ".ray";
        // Scene and path are captured by value, because the loop variables they come from are gone
        // once the registration loop moves on.
        add(program, [scene, path](benchmark::State& state) {
            makeViewCurrent();
            applyScene(scene);
            QuietStderr quiet;
            for (auto _ : state)
                if (!exportScene(path))
                    state.SkipWithError("the scene file could not be written");
            // Measured after the loop, from the file the last iteration left, so reading it back
            // is not timed.
            state.counters["bytes"] = static_cast<double>(contents(path).size());
        });
        // Writes the scene file again instead of relying on the program's case, so the floor has
        // its bytes even when it runs alone.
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
        // Setting the synced floor against the plain one shows how much of the time is the wait
        // for the disk.
        pair({"Export", std::string("  durability: fsync, ") + sceneName(scene), floor + "/fwrite+fsync",
              floor + "/fwrite", "fwrite+fsync against fwrite"});
    }

    // Export Model: the collecting frame, the meshes, the file; with the
    // memory the export took above what the process held before it.
    for (Scene scene : scenes()) {
        for (ModelFormat format : {ModelFormat::GltfBinary, ModelFormat::Obj}) {
            const char* kind = format == ModelFormat::Obj ? "obj" : "glb";
            std::string name = std::string(sceneName(scene)) + "/" + kind;
            std::string path = scratchDir() + "/" + sceneName(scene) + "." + kind;
            add("model/" + name, [scene, format, path](benchmark::State& state) {
                makeViewCurrent();
                applyScene(scene);
                QuietStderr quiet;
                // Taken after the scene is applied and before the peak is reset, so the scene's
                // own memory belongs to the baseline. If 100 MB are resident here and the peak
                // reaches 130 MB, peak_bytes is 30 MB.
                double before = memoryFigure("VmRSS:");
                resetPeakMemory();
                for (auto _ : state)
                    if (!exportModelFile(path, format))
                        state.SkipWithError("the model could not be exported");
                // Read before the file is loaded and the model collected again below; otherwise
                // their memory could raise the peak.
                state.counters["peak_bytes"] = memoryFigure("VmHWM:") - before;
                state.counters["bytes"] = static_cast<double>(contents(path).size());
                // A separate, untimed collection, needed just for the primitive and triangle
                // counts.
                ModelMeshes model = collectModel([] { drawModelFrame(*view().camera, view().w(), view().h()); });
                state.counters["primitives"] = static_cast<double>(model.instances.size());
                state.counters["triangles"] = static_cast<double>(model.triangleCount());
            });
            addWriteFloors("model_floor/" + name, [scene, format, path] {
                makeViewCurrent();
                applyScene(scene);
                QuietStderr quiet;
                exportModelFile(path, format);
                return contents(path);
            });
            pair({"Export", std::string("Export Model, ") + (format == ModelFormat::Obj ? "OBJ, " : "glTF, ") +
                                sceneName(scene),
                  "model/" + name, "model_floor/" + name + "/fwrite+fsync", "floor: one fwrite + fsync"});
        }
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
        // Writes the file first, so this case does not depend on position/write having run. The
        // file holds the current state, so applying it repeatedly starts from the same values each
        // time.
        writePositionFile(positions.c_str(), *view().camera, *ControlValues::current());
        for (auto _ : state)
            if (readPositionFile(positions.c_str(), *view().camera, *ControlValues::current()) !=
                PositionReadResult::Applied)
                state.SkipWithError("the position file could not be read");
        state.counters["bytes"] = static_cast<double>(contents(positions).size());
    });
    add("position_floor/fread", [positions](benchmark::State& state) {
        writePositionFile(positions.c_str(), *view().camera, *ControlValues::current());
        // Allocated once outside the loop, so the floor times just the open, the read and the
        // close. At most 65536 bytes are read per iteration.
        std::vector<char> buffer(1 << 16);
        std::size_t size = 0;
        for (auto _ : state) {
            std::FILE* f = std::fopen(positions.c_str(), "r");
            if (!f) {
                state.SkipWithError("cannot read the position file");
                // Leaves the loop, as fread and fclose below need an open file.
                break;
            }
            size = std::fread(buffer.data(), 1, buffer.size(), f);
            std::fclose(f);
            // Keeps the compiler from treating the read's result as unused.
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
