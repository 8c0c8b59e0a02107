// Writing trials in the CSV format the reader reads: the fields quoted where
// the reader would otherwise change them, numbers as the shortest text that
// reads back as the same double, so that read and write are inverse.
#include "trials.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace qelfit {
namespace {

constexpr int kMaxPositions = 32;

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

}  // namespace

std::string format_trials_csv(const Trials& trials) {
    check_trials(trials);
    std::string out = header_of(trials);
    const std::size_t header_end = out.size();
    const std::size_t n = trials.size();
    out.reserve(header_end + n * (trials.display[0].size() + 24));
    for (std::size_t t = 0; t < n; ++t) {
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
    // Whole or not at all: a temporary file in the same folder, renamed into
    // place once it is complete.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    auto failure = [&](const char* what, int code) {
        return FileError(path + ": " + what + (code ? std::string(": ") + std::strerror(code) : ""));
    };
    if (fd < 0) throw failure("cannot write the file", errno);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t k = ::write(fd, text.data() + done, text.size() - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            const int code = errno;
            ::close(fd);
            std::remove(temporary.c_str());
            throw failure("writing the file failed", code);
        }
        done += static_cast<std::size_t>(k);
    }
    // mkstemp makes the file private; a written trials file is as readable
    // as any other the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // On the disk before the rename, so that a crash leaves the old file or
    // the new one, never a part.
    const bool synced = ::fsync(fd) == 0;
    const int sync_code = errno;
    if (::close(fd) != 0 || !synced) {
        const int code = synced ? errno : sync_code;
        std::remove(temporary.c_str());
        throw failure("writing the file failed", code);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        std::remove(temporary.c_str());
        throw failure("cannot write the file", code);
    }
}

}  // namespace qelfit
