// Writing trials in the CSV format the reader reads: the fields quoted where
// the reader would otherwise change them, numbers as the shortest text that
// reads back as the same double, so that read and write are inverse.
#include "cancellation.h"
#include "trials.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>  // getrandom (Linux), getentropy (macOS)
#include <sys/stat.h>
#include <unistd.h>

namespace qelfit {
namespace {

constexpr int kMaxPositions = 32;

// A temporary file is ".<name>.qel-partial-<process>-<random letters>" beside
// the file it becomes, so that one a killed writer left is known as such.
constexpr const char* kPartialMark = ".qel-partial-";
// 62^12 names: no one foresees the one taken.
constexpr int kPartialLetters = 12;
// Tries before giving up on names that all exist (which only a folder
// filled on purpose would do).
constexpr int kPartialAttempts = 100;
// The file's own name kept whole up to here, within the 255 bytes of a
// folder entry.
constexpr std::size_t kMaxPartialName = 200;
// A process number is a positive int.
constexpr long kMaxPid = 0x7fffffffL;

// Letters from the system's random source (never a seeded stream).
std::string random_letters(int n) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[32];
    std::size_t got = 0;
#if defined(__linux__)
    while (got < static_cast<std::size_t>(n)) {
        const ssize_t k = ::getrandom(bytes + got, static_cast<std::size_t>(n) - got, 0);
        if (k > 0) {
            got += static_cast<std::size_t>(k);
        } else if (k == 0 || errno != EINTR) {
            break;
        }
    }
#else
    if (::getentropy(bytes, static_cast<std::size_t>(n)) == 0) got = static_cast<std::size_t>(n);
#endif
    if (got < static_cast<std::size_t>(n)) {
        std::random_device device;
        while (got < static_cast<std::size_t>(n)) bytes[got++] = static_cast<unsigned char>(device());
    }
    std::string out;
    for (int i = 0; i < n; ++i) out += kLetters[bytes[i] % 62];
    return out;
}

// A field as the reader reads it back: quoted when it holds a comma, a
// quote or a carriage return (which would end a line), or begins or ends
// with a space or tab (which the reader drops from unquoted fields).
void append_field(std::string& out, std::string_view text) {
    const bool quote = text.find_first_of(",\"\r") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                                          text.back() == '\t'));
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Text that no line of the format can hold.
void check_one_line(std::string_view text, const std::string& where) {
    if (text.find('\n') != std::string_view::npos)
        throw DataError(where + " holds a line break, which a line of the CSV format cannot hold");
}

void append_number(std::string& out, double x) {
    char digits[32];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, x);
    (void)error;
    out.append(digits, end);
}

void append_positions(std::string& out, std::uint32_t set) {
    bool first = true;
    for (int p = 1; p <= kMaxPositions; ++p)
        if (set >> (p - 1) & 1u) {
            if (!first) out += ' ';
            out += std::to_string(p);
            first = false;
        }
}

std::string trial_name(std::size_t t) { return "trial " + std::to_string(t + 1) + ": "; }

std::string header_of(const Trials& trials) {
    std::string out = "participant";
    if (!trials.condition.empty()) out += ",condition";
    out += ",exposure,masked,display,reported";
    for (const std::string& name : trials.extra_names) {
        check_one_line(name, "trials: extra column name");
        out += ',';
        append_field(out, name);
    }
    return out + "\n";
}

// The temporary files' name for PATH up to the process number, folder
// included.
std::string partial_prefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Room in the folder entry's 255 bytes for the mark, the process and the
    // random letters.
    if (name.size() > kMaxPartialName) name.resize(kMaxPartialName);
    return folder + "." + name + kPartialMark;
}

// Whether the folder entry ENTRY is a temporary file of the name NAME_PREFIX
// ("<prefix><process>-<letters>") whose writer no longer runs.
bool is_dead_partial(const std::string& entry, const std::string& name_prefix) {
    if (entry.size() <= name_prefix.size() || entry.compare(0, name_prefix.size(), name_prefix) != 0) return false;
    const std::string_view rest = std::string_view(entry).substr(name_prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size() || rest[0] == '0') return false;
    long pid = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (error != std::errc() || end != rest.data() + dash || pid <= 0 || pid > kMaxPid) return false;
    for (char c : rest.substr(dash + 1))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    // Only a writer that no longer runs: a live one (in this process or
    // another, whoever owns it) is left to finish.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Leftovers of killed writes of the same file, removed.
void remove_dead_partials(const std::string& prefix) {
    const std::size_t slash = prefix.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : prefix.substr(0, slash + 1);
    const std::string name_prefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;  // the write that follows names what is wrong
    std::vector<std::string> dead;
    while (const dirent* entry = ::readdir(dir))
        if (is_dead_partial(entry->d_name, name_prefix)) dead.emplace_back(entry->d_name);
    ::closedir(dir);
    // unlink removes a link, never what it points to.
    for (const std::string& name : dead) ::unlinkat(AT_FDCWD, (folder + name).c_str(), 0);
}

// A new temporary file open for writing, its name in NAME; -1 with errno
// when none can be made.
int create_partial(const std::string& prefix, std::string& name) {
    // Made here, by this call, under a name no one can foresee: O_EXCL
    // refuses a name that exists, a planted link included, and mode 0666
    // leaves the rest to the user's umask.
    for (int attempt = 0; attempt < kPartialAttempts; ++attempt) {
        name = prefix + std::to_string(::getpid()) + '-' + random_letters(kPartialLetters);
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string format_trials_csv(const Trials& trials) {
    check_trials(trials);
    std::string out = header_of(trials);
    const std::size_t header_end = out.size();
    const std::size_t n = trials.size();
    out.reserve(header_end + n * (trials.display[0].size() + 24));
    qel::CheckEvery stop_point(4096);
    for (std::size_t t = 0; t < n; ++t) {
        stop_point.tick();
        if (trials.participant.empty()) {
            out += '1';
        } else {
            check_one_line(trials.participant[t], trial_name(t) + "participant");
            append_field(out, trials.participant[t]);
        }
        if (!trials.condition.empty()) {
            check_one_line(trials.condition[t], trial_name(t) + "condition");
            out += ',';
            append_field(out, trials.condition[t]);
        }
        out += ',';
        append_number(out, trials.exposure[t]);
        out += trials.masked[t] ? ",1," : ",0,";
        out += trials.display[t];
        out += ',';
        append_positions(out, trials.reported[t]);
        for (std::size_t c = 0; c < trials.extra.size(); ++c) {
            check_one_line(trials.extra[c][t], trial_name(t) + trials.extra_names[c]);
            out += ',';
            append_field(out, trials.extra[c][t]);
        }
        out += '\n';
    }
    // The header must read back as the reader reads it: an extra column named
    // like a missing column of the model's ("cue" without a condition) is
    // refused here, with the reader's words, rather than in the file.
    const std::size_t first_end = out.find('\n', header_end);
    parse_trials_csv(out.substr(0, first_end + 1), "trials");
    return out;
}

void write_trials_csv(const Trials& trials, const std::string& path) {
    if (path.empty()) throw std::invalid_argument("the file name is empty");
    write_file_whole(format_trials_csv(trials), path);
}

void write_file_whole(const std::string& text, const std::string& path) {
    if (path.empty()) throw std::invalid_argument("the file name is empty");
    auto failure = [&](const char* what, int code) {
        return FileError(path + ": " + what + (code ? std::string(": ") + std::strerror(code) : ""));
    };
    // Whole or not at all: a temporary file in the same folder, renamed into
    // place once it is complete.
    const std::string prefix = partial_prefix(path);
    remove_dead_partials(prefix);
    std::string temporary;
    const int fd = create_partial(prefix, temporary);
    if (fd < 0) throw failure("cannot write the file", errno);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t k = ::write(fd, text.data() + done, text.size() - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            const int code = k < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw failure("writing the file failed", code);
        }
        done += static_cast<std::size_t>(k);
    }
    // On the disk before the rename, so that a crash leaves the old file or
    // the new one, never a part.
    const bool synced = ::fsync(fd) == 0;
    const int sync_code = errno;
    if (::close(fd) != 0 || !synced) {
        const int code = synced ? errno : sync_code;
        ::unlink(temporary.c_str());
        throw failure("writing the file failed", code);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        throw failure("cannot write the file", code);
    }
}

}  // namespace qelfit
