// The host leaves nothing behind: a run stopped by SIGINT or SIGTERM ends its helper program
// and removes its private temporary folder before it ends by the signal, a run at its start
// removes the folders of runs that were killed outright, and a part with almost no thickness
// is refused before TetGen with nothing written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, holding the folder that stands as the host's $TMPDIR.
struct Scratch {
    fs::path path;
    fs::path tmp;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "molvex-cleanup-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        tmp = path / "tmp";
        fs::create_directory(tmp);
    }
    ~Scratch() { fs::remove_all(path); }
};

// The host started with `args`, $TMPDIR the scratch's, its streams in files there.
pid_t StartHost(const Scratch& scratch, const std::vector<std::string>& args) {
    std::vector<std::string> words{MOLVEX_EXE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"TMPDIR=" + scratch.tmp.string()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (scratch.path / "stdout.txt").string();
    const std::string err = (scratch.path / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The state letter and parent of a process from /proc; 0 when it is gone.
char StateOf(pid_t pid, pid_t* parent = nullptr) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return 0;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (parent) *parent = static_cast<pid_t>(ppid);
    return state;
}

// The first running child of `host`; 0 when there is none.
pid_t ChildOf(pid_t host) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t parent = 0;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        const char state = StateOf(pid, &parent);
        if (parent == host && state != 0 && state != 'Z') return pid;
    }
    return 0;
}

// True when the folder holds a private folder of process `pid`.
bool HoldsFolderOf(const fs::path& folder, pid_t pid) {
    const std::string prefix = "molvex-" + std::to_string(pid) + "-";
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
}

// Polls `ready` every 20 ms for at most two minutes (the sanitised host loads slowly).
template <class Ready>
bool Await(Ready ready) {
    for (int k = 0; k < 6000; ++k) {
        if (ready()) return true;
        ::usleep(20000);
    }
    return false;
}

// Each run is stopped once it has what the signal must clean up: the surface run its
// private folder (the CAD file's copy), the volume run TetGen's helper program.
TEST(HostCleanup, AStoppedRunEndsItsHelperAndRemovesItsFolderBeforeItEnds) {
    const std::string examples = std::string(MOLVEX_SOURCE_DIR) + "/examples/";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int signal;
        bool waitForHelper;  // else for the private folder
    } cases[] = {
        {"surface, SIGINT",
         {"surface", examples + "ribbed_plate.step", "--size", "0.5"},
         SIGINT,
         false},
        {"volume, SIGTERM", {"volume", examples + "ribbed_plate.stl"}, SIGTERM, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        c.args.insert(c.args.end(), {"-o", (scratch.path / "out").string()});
        const pid_t host = StartHost(scratch, c.args);
        ASSERT_GT(host, 0);
        pid_t helper = 0;
        const bool ready = Await([&] {
            if (c.waitForHelper) helper = ChildOf(host);
            return c.waitForHelper ? helper != 0 : HoldsFolderOf(scratch.tmp, host);
        });
        if (!ready) {
            ::kill(host, SIGKILL);
            WaitFor(host);
            FAIL() << "the run never reached the state to stop";
        }
        ::kill(host, c.signal);
        const int status = WaitFor(host);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_TRUE(fs::is_empty(scratch.tmp));
        EXPECT_TRUE(!fs::exists(scratch.path / "out") || fs::is_empty(scratch.path / "out"));
        if (helper != 0) {
            Await([&] { return StateOf(helper) == 0 || StateOf(helper) == 'Z'; });
            const char state = StateOf(helper);
            EXPECT_TRUE(state == 0 || state == 'Z') << state;
        }
    }
}

// At its start the host removes the folders of processes that are gone, never one of a
// running process.
TEST(HostCleanup, FoldersOfEndedRunsGoAtTheNextStart) {
    Scratch scratch;
    const pid_t ended = StartHost(scratch, {"--version"});
    ASSERT_GT(ended, 0);
    WaitFor(ended);
    const fs::path stale = scratch.tmp / ("molvex-" + std::to_string(ended) + "-Xy12Ab");
    const fs::path running = scratch.tmp / ("molvex-" + std::to_string(::getpid()) + "-Xy12Ab");
    for (const fs::path& folder : {stale, running}) {
        fs::create_directories(folder / "MolvexMVTemp");
        std::ofstream(folder / "MolvexMVTemp" / "temp.step") << "copy";
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    // Any job clears them, even one that then fails; --help and --version leave them.
    const pid_t host = StartHost(scratch, {"lines", (scratch.path / "none.bea").string()});
    ASSERT_GT(host, 0);
    const int status = WaitFor(host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running / "MolvexMVTemp" / "temp.step"));
}

// The 10 x 10 x 1e-5 mm box: one line naming the thickness, exit 1, nothing written.
TEST(HostCleanup, APartWithAlmostNoThicknessIsRefusedInOneLine) {
    Scratch scratch;
    const fs::path stl = scratch.path / "flat.stl";
    {
        std::ofstream out(stl);
        const double x[2] = {0, 10}, y[2] = {0, 10}, z[2] = {0, 1e-5};
        auto corner = [&](int c) {
            std::ostringstream s;
            s << x[c & 1] << ' ' << y[(c >> 1) & 1] << ' ' << z[c >> 2];
            return s.str();
        };
        // Corners numbered by bits (x, y, z); each face two triangles, normals outward.
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        out << "solid flat\n";
        for (const auto& f : faces) {
            for (const std::array<int, 3>& t :
                 {std::array<int, 3>{f[0], f[1], f[2]}, {f[0], f[2], f[3]}}) {
                out << "facet normal 0 0 0\nouter loop\n";
                for (int k = 0; k < 3; ++k) out << "vertex " << corner(t[k]) << '\n';
                out << "endloop\nendfacet\n";
            }
        }
        out << "endsolid flat\n";
    }
    const pid_t host =
        StartHost(scratch, {"volume", stl.string(), "-o", (scratch.path / "out").string()});
    ASSERT_GT(host, 0);
    const int status = WaitFor(host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::ifstream err(scratch.path / "stderr.txt");
    std::string last, line;
    while (std::getline(err, line)) last = line;
    EXPECT_EQ(last.rfind("molvex volume: " + stl.string() + ": ", 0), 0u) << last;
    EXPECT_NE(last.find("encloses almost no volume: its mean thickness (twice its volume over its "
                        "area) is 1e-05"),
              std::string::npos)
        << last;
    EXPECT_TRUE(!fs::exists(scratch.path / "out") || fs::is_empty(scratch.path / "out"));
}

}  // namespace
