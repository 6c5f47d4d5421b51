// README's two ways of sharing a render over many machines, run as the
// README writes them on real engines on this machine: a Slurm job array on
// a one-node cluster, and GNU Parallel over SSH to an sshd of the test's own.
// The recipes are read from README.md, with the test's paths and a few
// frames put in, so the text a reader copies is the text that is tested.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <regex>

#include "cli_run.h"
#include "e2e_support.h"
#include "farm_hosts.h"
#include "video_tools.h"

namespace e2e {
namespace {

// The many-machine section of README.md: its GNU Parallel block, its
// render.sh, and the sbatch line that submits it.
struct Recipes {
    std::string parallel, renderScript, sbatch;
};

Recipes readmeRecipes()
{
    const std::string text = readFile(TALVEN_README);
    std::size_t start = text.find("## Rendering on many machines");
    std::string section = start == std::string::npos ? "" : text.substr(start, text.find("\n## ", start + 1) - start);
    std::vector<std::string> blocks;
    const std::regex block("```\n([^`]*)```");
    for (std::sregex_iterator b(section.begin(), section.end(), block), end; b != end; ++b)
        blocks.push_back((*b)[1]);
    std::smatch sbatch;
    std::regex_search(section, sbatch, std::regex("`(sbatch [^`]*render\\.sh)`"));
    if (blocks.size() != 2 || sbatch.empty()) {
        ADD_FAILURE() << "README.md's \"Rendering on many machines\" has no longer a GNU Parallel block, a render.sh "
                         "block and an sbatch line:\n" << section;
        return {};
    }
    return {blocks[0], blocks[1], sbatch[1]};
}

// A block's shell commands, a line ending in a backslash going on to the next.
std::vector<std::string> commandsOf(const std::string& block)
{
    std::vector<std::string> commands{""};
    for (const std::string& line : lines(block)) {
        commands.back() += line + "\n";
        if (line.empty() || line.back() != '\\')
            commands.push_back("");
    }
    commands.pop_back();
    return commands;
}

// Patterns and what replaces them; the same pairs as an Environment.
using Substitutions = std::vector<std::pair<std::string, std::string>>;

Substitutions operator+(Substitutions a, const Substitutions& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The text with its patterns replaced in one pass: where several start at
// one place the first in the table wins, and a replacement is not searched
// again. A pattern the text lacks fails the test: README's recipe has then
// changed in a way the test cannot follow.
std::string substituted(const std::string& text, const Substitutions& table)
{
    std::string out;
    std::vector<bool> used(table.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t k = 0;
        while (k < table.size() && text.compare(i, table[k].first.size(), table[k].first) != 0)
            ++k;
        if (k < table.size()) {
            out += table[k].second;
            i += table[k].first.size();
            used[k] = true;
        } else {
            out += text[i++];
        }
    }
    for (std::size_t k = 0; k < table.size(); ++k)
        EXPECT_TRUE(used[k]) << "README's recipe no longer has '" << table[k].first << "':\n" << text;
    return out;
}

// The README's 480 frames, scaled down to 6.
const Substitutions kFrames{{"--frames 480", "--frames 6"}};

class FarmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder("shared");
        writeFile(work("shared/a.pos"), Position().text());
        writeFile(work("shared/b.pos"), Position::seededTree().text());
        // The command it is given without --frame-range and its range: one
        // whole run of the same options, to compare the farm's frames with.
        writeFile(work("whole-run"), "#!/bin/sh\nskip=\nfor a; do\n  shift\n"
                                     "  if [ -n \"$skip\" ]; then skip=; continue; fi\n"
                                     "  if [ \"$a\" = --frame-range ]; then skip=1; continue; fi\n"
                                     "  set -- \"$@\" \"$a\"\ndone\n"
                                     "exec '" TALVEN_MODELER_BINARY "' \"$@\"\n");
        chmod(work("whole-run").c_str(), 0755);
        folder("whole");
    }

    std::string work(const std::string& name) const { return dir.file(name); }
    void folder(const std::string& name) { mkdir(work(name).c_str(), 0755); }

    // Runs a recipe's command with the whole-run program in the folder whole.
    void runWhole(const std::string& command)
    {
        ShellRun whole = runShell(command, work("whole"), environment(), 60);
        ASSERT_EQ(whole.code, 0) << command << "\n" << whole.output;
        ASSERT_EQ(filesIn(work("whole")).size(), 6u) << command;
    }

    // The files in a farm's folder are those of the whole run, byte for
    // byte; `missing` are whole-run files the farm was not to make.
    void expectWholeRunFiles(const std::string& name, const std::vector<std::string>& missing = {})
    {
        std::vector<std::string> expected;
        for (const std::string& f : filesIn(work("whole")))
            if (std::find(missing.begin(), missing.end(), f) == missing.end())
                expected.push_back(f);
        std::vector<std::string> made = fileExists(work(name)) ? filesIn(work(name)) : std::vector<std::string>{};
        EXPECT_EQ(made, expected) << name;
        for (const std::string& f : made)
            EXPECT_TRUE(readFile(work(name + "/" + f)) == readFile(work("whole/" + f))) << name << "/" << f
                                                                                        << " differs";
    }

    // The program draws in Mesa's software renderer wherever it runs, as the
    // other command-line tests do.
    static Environment environment()
    {
        return {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"MESA_SHADER_CACHE_DISABLE", "true"}};
    }

    TempDir dir;
};

TEST_F(FarmTest, ReadmesSlurmArrayMakesTheFramesOfOneWholeRunAndAFailedTaskIsFailed)
{
    std::string skip = farmSkipReason({"munged", "slurmctld", "slurmd", "sbatch", "squeue", "scontrol", "sinfo",
                                       "scancel"});
    if (!skip.empty())
        GTEST_SKIP() << skip;
    Recipes readme = readmeRecipes();
    ASSERT_FALSE(readme.renderScript.empty());
    // Three tasks of two frames (README's are eight of 60), one CPU each.
    const Substitutions tasks = kFrames + Substitutions{{"--cpus-per-task=8", "--cpus-per-task=1"},
                                                        {"* 60 + 1", "* 2 + 1"},
                                                        {"first + 59", "first + 1"}};
    const std::string sbatch = substituted(readme.sbatch, {{"--array=0-7", "--array=0-2"}});
    const Substitutions program{{"talven-modeler", TALVEN_MODELER_BINARY}}, shared{{"/shared", work("shared")}};
    const std::string whole = substituted(readme.renderScript, Substitutions{{"talven-modeler", work("whole-run")},
                                                                             {"/shared/frames", work("whole")}} +
                                                                   shared + tasks),
                      render = substituted(readme.renderScript, program + shared + tasks),
                      // Task 1's node lacks the first position file.
                      failing = substituted(readme.renderScript,
                                            program + Substitutions{{"/shared/frames", work("failing")},
                                                                    {"/shared/a.pos",
                                                                     work("task-$SLURM_ARRAY_TASK_ID/a.pos")}} +
                                                shared + tasks);
    if (HasFailure())
        return;  // README's recipe changed, as said above
    writeFile(work("whole.sh"), whole);
    runWhole("SLURM_ARRAY_TASK_ID=0 sh ../whole.sh");
    if (HasFatalFailure())
        return;

    // munged wants every folder above its socket open to all users.
    chmod(dir.path().c_str(), 0755);
    folder("slurm");
    SlurmCluster cluster(work("slurm"));
    std::string failure = cluster.start();
    ASSERT_EQ(failure, "");

    // The array as README submits it; the frames are the whole run's.
    folder("shared/frames");
    writeFile(work("render.sh"), render);
    std::string said;
    int job = cluster.submit(sbatch, dir.path(), environment(), &said);
    ASSERT_GT(job, 0) << sbatch << "\n" << said;
    ASSERT_TRUE(cluster.waitIdle(60)) << "the array is still in the queue\n" << cluster.logs();
    const std::string done = "COMPLETED 0:0";
    auto outputs = [&](int id) {
        std::string text;
        for (int task = 0; task < 3; ++task) {
            std::string name = "slurm-" + std::to_string(id) + "_" + std::to_string(task) + ".out";
            text += "--- task " + std::to_string(task) + ", " + name + ":\n" + readFile(work(name));
        }
        return text;
    };
    EXPECT_EQ(cluster.taskStates(job), (std::map<int, std::string>{{0, done}, {1, done}, {2, done}}))
        << "the array's tasks by index, state and exit code\n" << outputs(job);
    expectWholeRunFiles("shared/frames");

    // Task 1's node lacks the first position file: that task is FAILED with
    // the program's exit code, its frames are missing, the others' are made.
    folder("failing");
    for (const char* task : {"task-0", "task-2"}) {
        folder(task);
        writeFile(work(std::string(task) + "/a.pos"), readFile(work("shared/a.pos")));
    }
    writeFile(work("render.sh"), failing);
    job = cluster.submit(sbatch, dir.path(), environment(), &said);
    ASSERT_GT(job, 0) << sbatch << "\n" << said;
    ASSERT_TRUE(cluster.waitIdle(60)) << "the array is still in the queue\n" << cluster.logs();
    EXPECT_EQ(cluster.taskStates(job), (std::map<int, std::string>{{0, done}, {1, "FAILED 1:0"}, {2, done}}))
        << "the array's tasks by index, state and exit code\n" << outputs(job);
    EXPECT_EQ(readFile(work("slurm-" + std::to_string(job) + "_1.out")),
              "talven-modeler: cannot open " + work("task-1/a.pos") + ": No such file or directory\n");
    expectWholeRunFiles("failing", {"frame-0003.png", "frame-0004.png"});
}

TEST_F(FarmTest, ReadmesGnuParallelOverSshMakesTheFramesOfOneWholeRunAndARefusedHostFailsIt)
{
    std::string skip = farmSkipReason({"sshd", "ssh", "ssh-keygen", "parallel", "ffmpeg"});
    if (!skip.empty())
        GTEST_SKIP() << skip;
    Recipes readme = readmeRecipes();
    std::vector<std::string> commands = commandsOf(readme.parallel);
    ASSERT_EQ(commands.size(), 2u) << "README's GNU Parallel block is no longer parallel, then ffmpeg:\n"
                                   << readme.parallel;
    // Three ranges of two frames, README's 480 scaled down.
    const Substitutions ranges = kFrames + Substitutions{{"1-160 161-320 321-480", "1-2 3-4 5-6"}};
    const Substitutions shared{{"/shared", work("shared")}};
    // The whole run: the program's command that parallel is given.
    std::size_t from = commands[0].find("talven-modeler"), to = commands[0].find(" ::: ");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << commands[0];
    const Substitutions program{{"talven-modeler", TALVEN_MODELER_BINARY}};
    const std::string whole = substituted(commands[0].substr(from, to - from),
                                          Substitutions{{"talven-modeler", work("whole-run")}} + shared + kFrames),
                      parallel = substituted(commands[0], program + shared + ranges),
                      video = substituted(commands[1], shared),
                      refusing = substituted(commands[0], program + Substitutions{{"/shared/frames", work("refused")}} +
                                                              shared + ranges);
    if (HasFailure())
        return;  // README's recipe changed, as said above
    runWhole(whole);
    if (HasFatalFailure())
        return;

    folder("ssh");
    SshServer server(work("ssh"));
    std::string failure = server.start();
    ASSERT_EQ(failure, "");
    // GNU Parallel keeps what it learns of each host under HOME.
    folder("home");
    auto over = [&](const std::string& config) {
        return environment() + Environment{{"HOME", work("home")}, {"PARALLEL_SSH", "ssh -F " + config}};
    };

    // host1, host2 and host3 are all this machine, each reached over SSH.
    ShellRun run = runShell(parallel, dir.path(), over(server.clientConfig()), 60);
    ASSERT_EQ(run.code, 0) << run.output << "\n" << server.log();
    expectWholeRunFiles("shared/frames");
    EXPECT_NE(server.log().find("Accepted publickey for root from 127.0.0.1"), std::string::npos)
        << "the tasks did not go through the test's sshd:\n" << server.log();
    // README's ffmpeg line makes the video of those frames.
    ShellRun made = runShell(video, dir.path(), environment(), 60);
    ASSERT_EQ(made.code, 0) << made.output;
    EXPECT_EQ(probe(work("walk.mp4"))["nb_read_frames"], "6");

    // host2 refuses: parallel fails with ssh's words, its exit code the
    // number of ranges not made; the frames that are made are still right.
    ShellRun refused = runShell(refusing, dir.path(), over(server.clientConfig("host2")), 60);
    EXPECT_NE(refused.output.find("port " + std::to_string(server.refusedPort()) + ": Connection refused"),
              std::string::npos)
        << "exit " << refused.code << "\n" << refused.output;
    ASSERT_TRUE(refused.code >= 1 && refused.code <= 3) << "parallel did not fail for the refused host2: exit "
                                                         << refused.code << "\n" << refused.output;
    std::vector<std::string> frames =
        fileExists(work("refused")) ? filesIn(work("refused")) : std::vector<std::string>{};
    EXPECT_EQ(frames.size(), 6u - 2u * refused.code) << refused.output;
    std::vector<std::string> missing;
    for (const std::string& f : filesIn(work("whole")))
        if (std::find(frames.begin(), frames.end(), f) == frames.end())
            missing.push_back(f);
    expectWholeRunFiles("refused", missing);
}

}  // namespace
}  // namespace e2e
