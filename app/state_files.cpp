/*
 * Locates and creates the program's per-user directories and reads, writes and retires the small
 * files in them. Without a usable home the directory functions return an empty string, which
 * ensureDirectory turns into false. writeSmallFile does not call ensureDirectory, so callers see
 * to the directory first. Reading and writing hand their cause back to the caller, while directory
 * trouble and set-aside files go to standard error.
 */
#include "app/state_files.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "draw/c_locale.h"
#include "draw/output_file.h"
#include "draw/regular_file.h"

namespace {

const char* kProgram = "talven-modeler";

// $NAME when it is an absolute path, else ~/fallback; "" with no home.
std::string xdgDirectory(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    if (v && v[0] == '/')
        return std::string(v) + "/" + kProgram;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return "";
    return std::string(home) + "/" + fallback + "/" + kProgram;
}

// Each directory's trouble is said once per run.
bool firstReport(const std::string& key)
{
    static std::mutex guard;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(guard);
    // insert reports true only for a key not yet in the set; the lock lets several threads ask.
    return reported.insert(key).second;
}

}  // namespace

std::string stateDirectory()
{
    return xdgDirectory("XDG_STATE_HOME", ".local/state");
}

std::string configDirectory()
{
    return xdgDirectory("XDG_CONFIG_HOME", ".config");
}

void reportLine(const std::string& line)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
}

bool ensureDirectory(const std::string& directory)
{
    if (directory.empty()) {
        if (firstReport(""))
            reportLine("no home directory (HOME is not set): nothing is kept between runs");
        return false;
    }
    std::string cause;
    // Makes one level per pass. For "/home/a/.config" the parts are "/home", "/home/a" and the
    // whole path; starting at 1 skips the root slash.
    for (std::size_t at = 1; cause.empty(); ++at) {
        at = directory.find('/', at);
        std::string part = directory.substr(0, at);
        // EEXIST is the usual case for the upper levels. It also comes for a plain file of that
        // name, hence the stat below.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            cause = std::strerror(errno);
        if (at == std::string::npos)
            break;
    }
    struct stat st;
    if (cause.empty() && (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        cause = "not a directory";
    if (cause.empty() && access(directory.c_str(), W_OK | X_OK) != 0)
        cause = std::strerror(errno);
    if (cause.empty())
        return true;
    if (firstReport(directory))
        reportLine(directory + ": " + cause + "; working on without it");
    return false;
}

SmallFileRead readSmallFile(const std::string& path, std::size_t limit, std::string* text, std::string* cause)
{
    // Links are not followed: what is kept between runs is the program's own.
    switch (readRegularFile(path, limit, std::to_string(limit) + " bytes", text, cause, false)) {
    case FileRead::Read: return SmallFileRead::Read;
    case FileRead::Missing: return SmallFileRead::Missing;
    case FileRead::Failed: break;
    }
    return SmallFileRead::Failed;
}

bool writeSmallFile(const std::string& path, const std::string& text, std::string* cause)
{
    OutputFile out;
    // Stops at the first failure, so commit runs only after every byte was accepted.
    if (!out.open(path.c_str()) || std::fwrite(text.data(), 1, text.size(), out.stream()) != text.size() ||
        !out.commit()) {
        *cause = out.errorText();
        return false;
    }
    return true;
}

void setAside(const std::string& path, const std::string& why)
{
    std::string aside = path + ".damaged";
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        reportLine(path + ": " + why + "; set aside as " + aside);
        return;
    }
    // Saved because the remove below can overwrite errno.
    int err = errno;
    if (std::remove(path.c_str()) == 0)
        reportLine(path + ": " + why + "; removed (" + std::strerror(err) + " when setting it aside)");
    else
        reportLine(path + ": " + why + "; ignored (it cannot be set aside: " + std::strerror(errno) + ")");
}

std::string formatNumber(double value)
{
    char text[40];
    // Holds for the snprintf below, so the decimal separator is a point whatever the user's
    // locale. 0.1 becomes "0.10000000000000001".
    CNumericLocale c;
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool parseNumber(const std::string& token, double* value)
{
    // strtod would skip leading blanks, so they are refused here.
    if (token.empty() || token.size() > 64 || std::isspace(static_cast<unsigned char>(token[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    double v = strtod_l(token.c_str(), &end, cNumericLocale());
    // Trailing text such as "1.5x" is refused, as are "inf" and "nan". ERANGE covers both ends: an
    // overflow returns a huge value, an underflow one near zero, and comparing with 1 separates
    // them.
    if (*end != '\0' || (errno == ERANGE && std::fabs(v) > 1) || !std::isfinite(v))  // underflow is fine
        return false;
    *value = v;
    return true;
}
