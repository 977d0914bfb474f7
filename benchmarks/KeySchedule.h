// The key schedule the benchmarks' key senders play (hvx_xtest_sender for
// X, hvx_wl_key_sender for Wayland): reading it, working out when each
// press and release goes out, and waiting for those moments.
//
// A schedule holds one press a line:   <delay in ms> <key>
// The delay runs from the previous press (from the sender's start for the
// first line) and may be fractional. The key is a key name (Return, space,
// Escape, Tab, q, ...) with optional "ctrl+", "shift+" or "alt+" in front.
// Blank lines and lines starting with '#' are skipped. In follow mode
// (OnsetFollower) the delay runs from the onset of the word the press
// answers instead.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <istream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace keyschedule {

// One press: its delay, the key as written, and the names of the modifier
// keys held around it ("Control_L", "Shift_L", "Alt_L") and of the key.
struct Press {
    long long delayNs = 0;
    std::string key;
    std::vector<std::string> modifierNames;
    std::string keyName;
};

struct Event {
    long long atNs = 0;
    std::size_t press = 0;
    bool down = true;
};

inline long long nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

inline void sleepUntil(long long atNs)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(atNs / 1000000000LL);
    ts.tv_nsec = static_cast<long>(atNs % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// "ctrl+q" -> modifier names {Control_L}, key name q.
inline Press parseKey(const std::string &keyName)
{
    Press p;
    p.key = keyName;
    std::string rest = keyName;
    for (;;) {
        const std::size_t plus = rest.find('+');
        if (plus == std::string::npos || plus + 1 == rest.size())
            break;
        const std::string mod = rest.substr(0, plus);
        if (mod == "ctrl")
            p.modifierNames.push_back("Control_L");
        else if (mod == "shift")
            p.modifierNames.push_back("Shift_L");
        else if (mod == "alt")
            p.modifierNames.push_back("Alt_L");
        else
            break;
        rest = rest.substr(plus + 1);
    }
    p.keyName = rest;
    return p;
}

// Reads a schedule; a line that cannot be read ends the program with a
// message naming the program.
inline std::vector<Press> readSchedule(std::istream &in, const char *program)
{
    std::vector<Press> presses;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream fields(line);
        double delayMs = 0;
        std::string key;
        if (!(fields >> delayMs >> key) || delayMs < 0) {
            std::fprintf(stderr, "%s: cannot read schedule line: %s\n", program, line.c_str());
            std::exit(2);
        }
        Press p = parseKey(key);
        p.delayNs = static_cast<long long>(delayMs * 1e6 + 0.5);
        presses.push_back(std::move(p));
    }
    return presses;
}

// A sender's command line: --hold MS, --lead MS, --follow TRACE and the
// numeric options named in `numbers` (each with its default), then OUT and
// an optional SCHEDULE. usage() is called with a message (or none for --help) and must
// not return.
struct Arguments {
    double holdMs = 30.0;
    double leadMs = 20.0;
    // --follow TRACE: each press waits for the next word's onset in TRACE
    // (OnsetFollower) and goes out its delay after it.
    std::string follow;
    std::vector<std::pair<std::string, double>> numbers;
    std::vector<std::string> positional;

    double number(const std::string &name) const
    {
        for (const auto &n : numbers)
            if (n.first == name)
                return n.second;
        return 0.0;
    }
};

inline Arguments parseArguments(int argc, char **argv, std::vector<std::pair<std::string, double>> numbers,
                                void (*usage)(const char *))
{
    Arguments args;
    args.numbers = std::move(numbers);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        double *target = a == "--hold" ? &args.holdMs : a == "--lead" ? &args.leadMs : nullptr;
        for (auto &n : args.numbers)
            if (a == n.first)
                target = &n.second;
        if (target && i + 1 < argc) {
            *target = std::atof(argv[++i]);
        } else if (a == "--follow" && i + 1 < argc) {
            args.follow = argv[++i];
        } else if (a == "-h" || a == "--help") {
            usage(nullptr);
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            usage(("unknown option " + a).c_str());
        } else {
            args.positional.push_back(a);
        }
    }
    if (args.positional.empty() || args.positional.size() > 2)
        usage("name the output file, and optionally the schedule file");
    return args;
}

// The schedule a sender is given: the file named by its second positional
// argument, or standard input when there is none or it is "-".
inline std::vector<Press> readScheduleArgument(const std::vector<std::string> &positional, const char *program)
{
    if (positional.size() == 2 && positional[1] != "-") {
        std::ifstream file(positional[1]);
        if (!file) {
            std::fprintf(stderr, "%s: cannot read %s\n", program, positional[1].c_str());
            std::exit(1);
        }
        return readSchedule(file, program);
    }
    return readSchedule(std::cin, program);
}

// A press with the key codes of a keyboard: those of its modifiers and of
// its key, looked up by name through codeOf(name, key as written).
template <typename Code>
struct CodedPress {
    std::string key;
    std::vector<Code> modifiers;
    Code code{};
};

template <typename Code, typename CodeOf>
std::vector<CodedPress<Code>> codePresses(const std::vector<Press> &schedule, CodeOf codeOf)
{
    std::vector<CodedPress<Code>> presses;
    for (const Press &s : schedule) {
        CodedPress<Code> p;
        p.key = s.key;
        for (const std::string &m : s.modifierNames)
            p.modifiers.push_back(codeOf(m, s.key));
        p.code = codeOf(s.keyName, s.key);
        presses.push_back(std::move(p));
    }
    return presses;
}

// When each press goes out: the schedule's delays from one starting point
// leadMs from now, so a late wake-up does not push back the presses after
// it.
inline std::vector<long long> pressTimes(const std::vector<Press> &presses, double leadMs)
{
    std::vector<long long> pressAt(presses.size());
    long long t = nowNs() + static_cast<long long>(leadMs * 1e6);
    for (std::size_t i = 0; i < presses.size(); ++i) {
        t += presses[i].delayNs;
        pressAt[i] = t;
    }
    return pressAt;
}

// Presses and releases in the order they go out: each key is held for
// holdMs, but never for more than half the gap to the next press; a release
// that falls at the same moment as a press goes first.
inline std::vector<Event> timetable(const std::vector<long long> &pressAt, double holdMs)
{
    std::vector<Event> events;
    for (std::size_t i = 0; i < pressAt.size(); ++i) {
        long long hold = static_cast<long long>(holdMs * 1e6);
        if (i + 1 < pressAt.size())
            hold = std::min(hold, (pressAt[i + 1] - pressAt[i]) / 2);
        events.push_back({pressAt[i], i, true});
        events.push_back({pressAt[i] + std::max(hold, 0LL), i, false});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        if (a.atNs != b.atNs)
            return a.atNs < b.atNs;
        return !a.down && b.down;
    });
    return events;
}

class OnsetFollower;

// Follow mode: press i goes out schedule[i]'s delay after the next onset
// in the trace, and is held for holdMs. press(i, down) sends one event.
// Returns how many presses went out (fewer when the onsets stopped coming
// for 30 s).
template <typename Send>
std::size_t followOnsets(const std::string &trace, const std::vector<Press> &schedule, double holdMs, Send press);

// Follows the trace a study session writes (HVX_TRACE_FILE) as it grows,
// for the onsets of its words:
//   onset <us> <trial index> <onset us> <source>
// next() waits for the next such line after those already read and gives
// its onset in CLOCK_MONOTONIC nanoseconds, or -1 when none comes within
// timeoutMs. A sender in follow mode presses each key its schedule's delay
// after the onset of the word it answers.
class OnsetFollower {
public:
    explicit OnsetFollower(const std::string &path) : m_path(path) {}

    long long next(long long timeoutMs)
    {
        const long long deadline = nowNs() + timeoutMs * 1000000LL;
        for (;;) {
            if (!m_in.is_open())
                m_in.open(m_path);
            std::string line;
            while (m_in.is_open() && std::getline(m_in, line)) {
                if (m_in.eof()) {
                    // A line still being written: read it whole next time.
                    m_partial += line;
                    break;
                }
                line = m_partial + line;
                m_partial.clear();
                std::istringstream fields(line);
                std::string name;
                long long at = 0, trial = 0, onsetUs = 0;
                if (fields >> name >> at >> trial >> onsetUs && name == "onset")
                    return onsetUs * 1000;
            }
            m_in.clear();
            if (nowNs() > deadline)
                return -1;
            sleepUntil(nowNs() + 1000000LL);
        }
    }

private:
    std::string m_path;
    std::ifstream m_in;
    std::string m_partial;
};

template <typename Send>
std::size_t followOnsets(const std::string &trace, const std::vector<Press> &schedule, double holdMs, Send press)
{
    OnsetFollower follower(trace);
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const long long onset = follower.next(30000);
        if (onset < 0)
            return i;
        sleepUntil(onset + schedule[i].delayNs);
        press(i, true);
        sleepUntil(nowNs() + static_cast<long long>(holdMs * 1e6));
        press(i, false);
    }
    return schedule.size();
}

} // namespace keyschedule
