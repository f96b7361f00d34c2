// What the program holds while it waits in the tray, and how fast a tray click
// opens the popover, on the X server it is given (the private test
// environment's Xvfb, whose GLX renders through Mesa's llvmpipe): the real
// program on the xcb platform with the renderer it picks (Qt Quick's software
// renderer; `env QT_QUICK_BACKEND=rhi` after with-test-env.sh for OpenGL), in
// a tray host (trayer), started on a fresh home so that it shows the welcome
// window first.
//
// Measured, each once the resident memory has settled (no change of more than
// 0.5 MB for 3 s):
//   1. the welcome window open;
//   2. every window closed, after the welcome window closed (the close button,
//      as the window manager asks for it: WM_DELETE_WINDOW);
//   3. every window closed, after the popover was opened and closed again
//      ROUNDS times (tray clicks; each open timed from the click until the
//      popover is mapped and until its first frame is on the screen);
// with RSS, PSS and the number of threads from /proc. The click goes through
// xdotool, which reads its commands from a pipe; how long a command takes to
// reach the X server is measured once (a pointer move) and is included in the
// open times. PSS shares the libraries' pages with every other process that
// maps them (other programs on llvmpipe share its compiler): RSS is the figure
// to compare between runs.
//
//   scripts/with-test-env.sh BUILD/bench/corvandle_idle_memory_bench
//       BUILD/src/corvandle [ROUNDS] [IDLE SECONDS]
//
// (BUILD configured with -DCORVANDLE_BUILD_BENCH=ON.) IDLE SECONDS (default 3)
// is how long the popover stays closed before each click: long enough for
// anything released on a hide to be released. With CORVANDLE_BENCH_MAPPINGS
// set it also lists the largest mappings after 3; CORVANDLE_BENCH_LOG names a
// file for the program's output.

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "corvandle_idle_memory_bench: %s\n", what);
    std::exit(1);
}

struct Memory {
    double rssMB = 0;
    double pssMB = 0;
    int threads = 0;
};

Memory memoryOf(qint64 pid)
{
    Memory memory;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        fail("the program's memory cannot be read");
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "Rss:")
            memory.rssMB = fields[1].toDouble() / 1024.0;
        else if (fields[0] == "Pss:")
            memory.pssMB = fields[1].toDouble() / 1024.0;
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:"))
                memory.threads = line.mid(8).trimmed().toInt();
        }
    }
    return memory;
}

bool until(const std::function<bool()>& condition, std::chrono::milliseconds limit,
           std::chrono::milliseconds step = 2ms)
{
    const auto end = Steady::now() + limit;
    while (Steady::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(step);
    }
    return condition();
}

// Waits until the resident memory stays within 0.5 MB for 3 s (at most 30 s).
Memory settled(qint64 pid)
{
    std::vector<double> recent;
    const auto end = Steady::now() + 30s;
    while (Steady::now() < end) {
        recent.push_back(memoryOf(pid).rssMB);
        if (recent.size() > 12)
            recent.erase(recent.begin());
        if (recent.size() == 12 && *std::max_element(recent.begin(), recent.end()) -
                                           *std::min_element(recent.begin(), recent.end()) <
                                       0.5)
            break;
        std::this_thread::sleep_for(250ms);
    }
    return memoryOf(pid);
}

class X {
public:
    X()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            fail("no X server (run it inside scripts/with-test-env.sh)");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_pid = atom("_NET_WM_PID");
        m_protocols = atom("WM_PROTOCOLS");
        m_delete = atom("WM_DELETE_WINDOW");
    }
    ~X() { xcb_disconnect(m_connection); }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    struct Window {
        xcb_window_t id = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };

    // The viewable top-level windows of `pid`, or of any process whose
    // WM_CLASS holds `className`.
    std::vector<Window> viewable(std::optional<qint64> pid, const char* className = nullptr)
    {
        std::vector<Window> found;
        auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t window = children[i];
            auto* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!shown)
                continue;
            bool matches = false;
            if (pid) {
                auto* property = xcb_get_property_reply(
                    m_connection, xcb_get_property(m_connection, 0, window, m_pid, XCB_ATOM_CARDINAL, 0, 1),
                    nullptr);
                matches =
                    property && xcb_get_property_value_length(property) == 4 &&
                    *static_cast<uint32_t*>(xcb_get_property_value(property)) == static_cast<uint32_t>(*pid);
                std::free(property);
            } else if (className) {
                auto* property = xcb_get_property_reply(
                    m_connection,
                    xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                    nullptr);
                if (property) {
                    const QByteArray value(static_cast<const char*>(xcb_get_property_value(property)),
                                           xcb_get_property_value_length(property));
                    matches = value.contains(className);
                }
                std::free(property);
            }
            if (!matches)
                continue;
            auto* geometry =
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
            if (geometry)
                found.push_back({window, geometry->x, geometry->y, geometry->width, geometry->height});
            std::free(geometry);
        }
        std::free(tree);
        return found;
    }

    // Whether the window shows a drawn view: many colours, where a window not
    // yet drawn shows one or two (what lay under it, Xvfb's root pattern).
    bool drawn(const Window& window)
    {
        auto* image = xcb_get_image_reply(m_connection,
                                          xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window.id, 0,
                                                        0, static_cast<uint16_t>(window.width),
                                                        static_cast<uint16_t>(window.height), ~0u),
                                          nullptr);
        if (!image)
            return false;
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
        const int count = xcb_get_image_data_length(image) / 4;
        std::set<uint32_t> colours;
        for (int i = 0; i < count && colours.size() < 16; i += 7)
            colours.insert(pixels[i] & 0xffffff);
        std::free(image);
        return colours.size() >= 16;
    }

    std::pair<int, int> pointer()
    {
        auto* reply = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const std::pair<int, int> position =
            reply ? std::pair<int, int>(reply->root_x, reply->root_y) : std::pair(-1, -1);
        std::free(reply);
        return position;
    }

    void askToClose(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_delete;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pid = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_delete = 0;
};

// xdotool reading its commands from a pipe, started once: a command written
// to it runs within a millisecond or two, where starting xdotool for each
// click would take tens of milliseconds of its own.
class Pointer {
public:
    Pointer()
    {
        m_xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("-")});
        if (!m_xdotool.waitForStarted())
            fail("xdotool did not start");
    }
    ~Pointer()
    {
        m_xdotool.closeWriteChannel();
        if (!m_xdotool.waitForFinished(5000))
            m_xdotool.kill();
    }
    void moveTo(int x, int y) { send(QStringLiteral("mousemove %1 %2\n").arg(x).arg(y)); }
    void click() { send(QStringLiteral("click 1\n")); }

private:
    void send(const QString& command)
    {
        m_xdotool.write(command.toLatin1());
        if (!m_xdotool.waitForBytesWritten(5000))
            fail("xdotool does not read its commands");
    }
    QProcess m_xdotool;
};

double milliseconds(Steady::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The resident memory by what it maps (a file, or "[anonymous]" and the like),
// largest first: where the memory of an idle program lies.
void printLargestMappings(qint64 pid, int count)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QHash<QByteArray, double> byName;
    QByteArray name;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0].isEmpty())
            continue;
        if (!fields[0].endsWith(':')) {
            name = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArray("[anonymous]");
            continue;
        }
        if (fields[0] == "Rss:" && fields.size() > 1)
            byName[name] += fields[1].toDouble() / 1024.0;
    }
    std::vector<std::pair<double, QByteArray>> sorted;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        sorted.emplace_back(it.value(), it.key());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = 0; i < count && i < static_cast<int>(sorted.size()); ++i)
        std::printf("   %6.1f MB  %s\n", sorted[i].first, sorted[i].second.constData());
}

void printMemory(const char* state, const Memory& memory)
{
    std::printf("%-52s RSS %6.1f MB  PSS %6.1f MB  threads %d\n", state, memory.rssMB, memory.pssMB,
                memory.threads);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2)
        fail("usage: corvandle_idle_memory_bench PROGRAM [ROUNDS] [IDLE SECONDS]");
    const int rounds = arguments.size() > 2 ? arguments[2].toInt() : 10;
    const auto idle = std::chrono::milliseconds(arguments.size() > 3 ? arguments[3].toInt() * 1000 : 3000);
    X x;

    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                  QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                  QStringLiteral("true")});
    if (!trayer.waitForStarted() || !until([&] { return !x.viewable(std::nullopt, "trayer").empty(); }, 20s))
        fail("trayer did not start");

    // A home of its own: signed out and not onboarded, so it shows the welcome window.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(folder), home.filePath(QString::fromLatin1(folder).toLower()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    // CORVANDLE_BENCH_LOG names a file for what the program prints; else it goes nowhere.
    const QString log = qEnvironmentVariable("CORVANDLE_BENCH_LOG");
    program.setStandardOutputFile(log.isEmpty() ? QProcess::nullDevice() : log);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(arguments[1], {});
    if (!program.waitForStarted())
        fail("the program did not start");
    const qint64 pid = program.processId();

    std::optional<X::Window> welcome;
    const bool welcomeShown = until(
        [&] {
            for (const X::Window& window : x.viewable(pid))
                if (window.width == 468 && window.height == 560 && x.drawn(window))
                    welcome = window;
            return welcome.has_value();
        },
        60s, 20ms);
    if (!welcomeShown)
        fail("the welcome window did not show");
    printMemory("1. welcome window open", settled(pid));

    x.askToClose(welcome->id);
    if (!until([&] { return x.viewable(pid).empty(); }, 20s, 20ms))
        fail("the welcome window did not close");
    printMemory("2. every window closed (after the welcome window)", settled(pid));

    std::optional<X::Window> tray;
    until(
        [&] {
            const auto found = x.viewable(std::nullopt, "trayer");
            if (!found.empty() && found.front().width > 1)
                tray = found.front();
            return tray.has_value();
        },
        10s);
    if (!tray)
        fail("no tray");
    const int iconX = tray->x + tray->width / 2;
    const int iconY = tray->y + tray->height / 2;

    Pointer pointer;
    // How long a command written to xdotool takes to reach the X server.
    const auto moveStart = Steady::now();
    pointer.moveTo(iconX, iconY);
    if (!until([&] { return x.pointer() == std::pair(iconX, iconY); }, 10s, 0ms))
        fail("xdotool does not move the pointer");
    const double xdotoolMs = milliseconds(Steady::now() - moveStart);

    std::vector<double> mapped;
    std::vector<double> drawn;
    for (int round = 0; round < rounds; ++round) {
        std::this_thread::sleep_for(idle);
        const auto start = Steady::now();
        pointer.click();
        std::optional<X::Window> popover;
        if (!until(
                [&] {
                    const auto windows = x.viewable(pid);
                    if (!windows.empty())
                        popover = windows.front();
                    return popover.has_value();
                },
                10s, 1ms))
            fail("the popover did not open");
        mapped.push_back(milliseconds(Steady::now() - start));
        if (!until([&] { return x.drawn(*popover); }, 10s, 1ms))
            fail("the popover was not drawn");
        drawn.push_back(milliseconds(Steady::now() - start));
        std::this_thread::sleep_for(500ms);
        pointer.click();
        if (!until([&] { return x.viewable(pid).empty(); }, 10s, 5ms))
            fail("the popover did not close");
    }
    printMemory("3. every window closed (after the popover)", settled(pid));
    if (qEnvironmentVariableIsSet("CORVANDLE_BENCH_MAPPINGS"))
        printLargestMappings(pid, 15);

    std::sort(mapped.begin(), mapped.end());
    std::sort(drawn.begin(), drawn.end());
    if (!drawn.empty()) {
        std::printf(
            "popover open over %d clicks, %.0f s closed before each: mapped median %.0f ms max %.0f ms; "
            "drawn median %.0f ms max %.0f ms (a command through xdotool: %.1f ms)\n",
            rounds, milliseconds(idle) / 1000.0, mapped[mapped.size() / 2], mapped.back(),
            drawn[drawn.size() / 2], drawn.back(), xdotoolMs);
    }

    program.terminate();
    if (!program.waitForFinished(20000))
        program.kill();
    trayer.terminate();
    trayer.waitForFinished();
    return 0;
}
