/*
 * Brings the application up for the benchmarks, puts it into repeatable scenes, registers cases,
 * and runs child programs with their output silenced. Pairings, results and the scratch
 * directory's path live in function-local statics, so the whole process shares one copy of each.
 * smoke is read as a case is added and keepFilesIn when the scratch directory is first asked for,
 * so both must be set before then. startApplication() has to succeed before view() or applyScene()
 * is used.
 */
#include "bench/harness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/modeler_application.h"
#include "app/startup.h"
#include "draw/draw_state.h"
#include "model/control_table.h"
#include "view/frame.h"
#include "view/modeler_view.h"

namespace bench {

bool smoke = false;
std::string keepFilesIn;

namespace {

std::map<std::string, Result>& results()
{
    static std::map<std::string, Result> all;
    return all;
}

std::vector<Pairing>& pairingList()
{
    static std::vector<Pairing> list;
    return list;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove(path);
}

void removeScratch()
{
    // Depth first, so a directory is empty by the time it is removed; symbolic links are removed
    // themselves, not followed to their targets.
    nftw(scratchDir().c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

bool startApplication()
{
    if (!openDisplay()) {
        std::fprintf(stderr, "talven-bench: cannot open the display; run it under X (scripts/bench.sh starts Xvfb)\n");
        return false;
    }
    startModeler();
    if (!showModeler(2, false)) {
        std::fprintf(stderr, "talven-bench: the model view did not appear\n");
        return false;
    }
    return true;
}

ModelerView& view()
{
    return *modelerView();
}

void makeViewCurrent()
{
    ModelerView& v = view();
    v.make_current();
    // The toolkit clears valid() for a new or resized context, so the lasting state is set again
    // only then, and repeated calls cost little.
    if (!v.valid()) {
        setLastingGlState();  // as the toolkit's first draw does
        v.valid(1);
    }
}

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all = {Scene::Figure, Scene::DefaultTree, Scene::LargeTree,
                                           Scene::BudgetTree};
    return all;
}

const char* sceneName(Scene scene)
{
    switch (scene) {
    case Scene::Figure: return "figure";
    case Scene::DefaultTree: return "tree";
    case Scene::LargeTree: return "large_tree";
    case Scene::BudgetTree: return "budget_tree";
    }
    return "?";
}

void applyScene(Scene scene)
{
    using namespace BoxModelControl;
    ModelerApplication* app = ModelerApplication::current();
    // Reset first: a scene writes only the controls it changes, and values left by the case before
    // would otherwise show through.
    resetControls();
    // The start-up view settings: a case that wants others sets them after.
    selectMode(DrawMode::Normal);
    selectQuality(Quality::Medium);
    auto set = [app](std::initializer_list<int> indices, double value) {
        for (int i : indices)
            app->writeControl(i, value);
    };
    switch (scene) {
    case Scene::Figure:
        break;
    case Scene::DefaultTree:
        set({TreeSeed}, 1);
        break;
    case Scene::LargeTree:  // a few thousand primitives, well inside the budget
        set({TreeSeed}, 1);
        set({BranchCount1, BranchCount2}, 5);
        set({BranchLevelsBase1, BranchLevelsBase2}, 5);
        set({TreeLevelsBase}, 3);
        set({TreeLevelsRange}, 0);
        break;
    case Scene::BudgetTree:  // the slider maxima: cut at the budget
        set({TreeSeed}, 1);
        set({BranchCount1, BranchCount2}, 8);
        set({BranchLevelsBase1, BranchLevelsBase2}, 8);
        set({BranchRate1, BranchRate2}, 100);
        break;
    }
}

const char* qualityName(Quality q)
{
    switch (q) {
    case Quality::High: return "High";
    case Quality::Medium: return "Medium";
    case Quality::Low: return "Low";
    case Quality::Poor: return "Poor";
    }
    return "?";
}

const std::string& scratchDir()
{
    static std::string dir;
    // The first call settles the path for good. A directory named by the caller gets no exit
    // handler, so its files outlive the run.
    if (dir.empty() && !keepFilesIn.empty())
        dir = keepFilesIn;
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in place, so pattern ends up
        // holding the real name.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/talven-bench.XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            std::perror("talven-bench: mkdtemp");
            std::exit(1);
        }
        dir = pattern;
        std::atexit(removeScratch);
    }
    return dir;
}

void pair(const Pairing& p)
{
    pairingList().push_back(p);
}

const std::vector<Pairing>& pairings()
{
    return pairingList();
}

void record(const std::string& name, const Result& r)
{
    results()[name] = r;
}

const Result* result(const std::string& name)
{
    auto it = results().find(name);
    // Map nodes do not move, so the pointer survives later record() calls; recording the same name
    // again changes what it points to.
    return it == results().end() ? nullptr : &it->second;
}

benchmark::internal::Benchmark* add(const std::string& name, std::function<void(benchmark::State&)> fn,
                                    bool manualTime)
{
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), std::move(fn));
    b->Unit(benchmark::kMillisecond);
    // With manual time the case must call SetIterationTime() in each iteration. Otherwise wall
    // time counts, which includes waiting on a child process.
    if (manualTime)
        b->UseManualTime();
    else
        b->UseRealTime();
    if (smoke)
        b->Iterations(1);
    return b;
}

pid_t spawnQuietly(const std::vector<std::string>& argv, const std::string& directory,
                   const std::vector<std::pair<const char*, const char*>>& environment)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execv needs the closing null. The pointers borrow from argv's strings.
    args.push_back(nullptr);
    pid_t pid = fork();
    // The parent gets the child's pid, which it must wait for, or -1 if fork failed.
    if (pid != 0)
        return pid;
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (!directory.empty() && chdir(directory.c_str()) != 0)
        _exit(126);
    // A null value removes the variable: {"DISPLAY", nullptr} starts the child without a display.
    for (const auto& [name, value] : environment) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // No PATH search, and a relative args[0] is resolved after the chdir above.
    execv(args[0], args.data());
    // _exit skips the exit handlers inherited from the parent; removeScratch() among them would
    // delete the directory still in use.
    _exit(127);
}

double runToExit(const std::vector<std::string>& argv)
{
    const std::string dir = scratchDir();  // made here, not in the child
    auto start = std::chrono::steady_clock::now();
    pid_t pid = spawnQuietly(argv, dir, {{"DISPLAY", nullptr}});
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A signal or a nonzero status, including 126 for a failed chdir and 127 for a failed exec,
    // gives -1 instead of a time.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace bench
