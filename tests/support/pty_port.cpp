/*
 * Creates a pseudo-terminal pair whose slave is reached through a link in a temporary map folder,
 * so that a test can play the device at the master end. A PortMap has to exist first, because the
 * constructor of PtyPort puts its link there. Bytes then pass through the master descriptor:
 * write() loops until everything is sent, and read() is bounded by one overall deadline, on which
 * readUntilQuiet() builds. Failed system calls in set-up and writing throw, while reading simply
 * returns what it has.
 */
#include "tests/support/pty_port.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace testsupport {

namespace {

// Reads errno, so it has to be called directly after the call that failed.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Clamped at 0 because poll() takes a negative timeout as waiting without end.
int remainingMs(steady_clock::time_point end) {
    auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

PortMap::PortMap() {
    std::string tmpl = (fs::temp_directory_path() / "portmap-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        fail("mkdtemp");
    dir_ = tmpl;
    env_.emplace("STATIONLOG_PORTS", dir_.string());
}

PortMap::~PortMap() {
    // The variable is put back first, so it does not name a folder that is already gone.
    env_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void PortMap::link(const std::string& name, const fs::path& target) const {
    std::error_code ec;
    // create_symlink() fails on an existing name, so an earlier link goes first; a missing one is
    // no error here.
    fs::remove(dir_ / name, ec);
    fs::create_symlink(target, dir_ / name);
}

PtyPort::PtyPort(const PortMap& map, int number) : name_("COM" + std::to_string(number)) {
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B9600);
    char path[256] = {};
    if (::openpty(&master_, &slave_, path, &raw, nullptr) != 0)
        fail("openpty");
    // Programs started by the test must not hold the device's side open: closing the master
    // would then hang nothing up.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    slavePath_ = path;
    map.link(name_, slavePath_);
}

PtyPort::~PtyPort() {
    closeMaster();
    closeSlave();
}

void PtyPort::write(std::span<const std::uint8_t> bytes) const {
    std::size_t done = 0;
    auto end = steady_clock::now() + seconds(5);
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            fail("pty write");
        if (n > 0)
            done += static_cast<std::size_t>(n);
        if (steady_clock::now() > end)
            throw std::runtime_error("pty write stalled");
    }
}

void PtyPort::write(std::initializer_list<std::uint8_t> bytes) const {
    write(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

std::vector<std::uint8_t> PtyPort::read(std::size_t count, milliseconds deadline) const {
    std::vector<std::uint8_t> out;
    auto end = steady_clock::now() + deadline;
    while (out.size() < count) {
        pollfd p{master_, POLLIN, 0};
        int r = ::poll(&p, 1, remainingMs(end));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || !(p.revents & POLLIN))
            break;
        std::uint8_t buf[4096];
        // Asks for no more than is still wanted, so surplus bytes stay in the terminal for the
        // next read.
        std::size_t want = std::min(sizeof buf, count - out.size());
        ssize_t n = ::read(master_, buf, want);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::vector<std::uint8_t> PtyPort::readUntilQuiet(milliseconds quiet) const {
    std::vector<std::uint8_t> out;
    for (;;) {
        // One window ends after the quiet time or 4096 bytes, and only an empty window ends the
        // loop. With 50 ms and a single byte at 30 ms, the result comes after about 100 ms.
        std::vector<std::uint8_t> more = read(4096, quiet);
        if (more.empty())
            return out;
        out.insert(out.end(), more.begin(), more.end());
    }
}

int PtyPort::baud() const {
    // The B constants are codes, not necessarily the rates themselves, hence the table.
    static constexpr std::pair<speed_t, int> speeds[] = {
        {B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    termios t{};
    // Terminal settings asked of the master are the slave's.
    if (::tcgetattr(master_, &t) != 0)
        return -1;
    for (auto [code, value] : speeds)
        if (cfgetospeed(&t) == code)
            return value;
    return -1;
}

void PtyPort::closeMaster() {
    if (master_ >= 0)
        ::close(master_);
    // The mark lets the destructor run after an explicit close without closing a reused descriptor
    // number.
    master_ = -1;
}

void PtyPort::closeSlave() {
    if (slave_ >= 0)
        ::close(slave_);
    slave_ = -1;
}

bool waitUntil(const std::function<bool()>& condition, milliseconds deadline) {
    // The condition is tested before the clock, so it runs at least once even with a zero
    // deadline.
    auto end = steady_clock::now() + deadline;
    while (!condition()) {
        if (steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

} // namespace testsupport
