/*
 * Drives a Linux serial line through bare ioctl calls. A COM name becomes a device path,
 * openDevice takes the tty for itself and remembers its settings, configure makes the line raw,
 * and release puts the old settings back. Reads and writes do not block, so a caller pairs them
 * with waitReadable, waitWritable or a SerialWaiter, whose wait another thread can end through an
 * eventfd. A negative fd_ means closed and is tested before the driver is asked. Failures come
 * back as a SerialResult with the errno, or as false, -1 or an empty optional.
 */
#include "platform/serial_port.h"

#include "platform/paths.h"

// The kernel's termios2 takes any speed (BOTHER); it cannot be mixed with <termios.h>, so this
// unit talks to the driver through ioctl alone.
#include <asm/termbits.h>
#include <linux/serial.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The old settings are kept as raw bytes in saved_ and copied with memcpy, so a whole termios2 has
// to fit.
static_assert(sizeof(termios2) <= 64, "saved settings buffer too small");

// The default argument reads errno at the point of the call, so nothing that may change errno
// should stand between the failing call and this one.
SerialResult failure(SerialError e, int err = errno) {
    return {e, err, 0};
}

// Windows reports a COM port without hardware as missing; Linux opens its node and says EIO
// or ENXIO.
SerialError openError(int err) {
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
        return SerialError::NotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    // flock reports a lock held by someone else this way, so a port in use reads as access denied.
    case EWOULDBLOCK:
        return SerialError::AccessDenied;
    default:
        return SerialError::OpenFailed;
    }
}

// Accepts COM1 to COM256 in any letter case, and gives nothing for other names.
std::optional<int> comNumber(std::string_view name) {
    if (name.size() < 4 || name.size() > 6)
        return std::nullopt;
    // Clearing bit 0x20 turns a small ASCII letter into its capital: 'c' (0x63) becomes 'C'
    // (0x43).
    for (std::size_t i = 0; i < 3; ++i)
        if ((name[i] & ~0x20) != "COM"[i])
            return std::nullopt;
    int n = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // A leading zero is refused, so "COM01" is not a second name for COM1. The length limit above
    // keeps n to three digits, so it cannot overflow.
    if (name[3] == '0' || n < 1 || n > 256)
        return std::nullopt;
    return n;
}

// A signal may interrupt a system call before it has done anything; the call is then simply made
// again.
int retryEintr(auto call) {
    int r;
    do {
        r = call();
    } while (r < 0 && errno == EINTR);
    return r;
}

tcflag_t sizeFlag(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

tcflag_t parityFlags(Parity p) {
    switch (p) {
    case Parity::None:
        return 0;
    case Parity::Odd:
        return PARENB | PARODD;
    case Parity::Even:
        return PARENB;
    case Parity::Mark:
        // CMSPAR makes the parity bit constant: 1 (mark) with PARODD, 0 (space) without it.
        return PARENB | CMSPAR | PARODD;
    case Parity::Space:
        return PARENB | CMSPAR;
    }
    return 0;
}

// Standard speeds keep their classic codes (other tools show them); any other goes by number.
void setSpeed(termios2& t, int baud) {
    static constexpr std::pair<int, tcflag_t> standard[] = {
        {300, B300},       {600, B600},       {1200, B1200},    {2400, B2400},   {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},  {57600, B57600}, {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600}};
    // BOTHER tells the driver to take the number from c_ispeed and c_ospeed. A rate of 250000 is
    // not in the table and stays with it, while 9600 gets B9600.
    tcflag_t code = BOTHER;
    for (auto [rate, c] : standard)
        if (rate == baud)
            code = c;
    // The input speed has its own code, IBSHIFT bits higher in the same word. Both old codes must
    // be cleared first, or their bits would mix with the new ones.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= code | (code << IBSHIFT);
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(baud);
}

// Raw: every byte passes unchanged both ways, nothing is echoed or turned into a signal.
void makeRaw(termios2& t, const LineSettings& s) {
    t.c_iflag = 0; // no break/parity marking, no CR/LF mapping, no XON/XOFF
    t.c_oflag = 0; // no output processing
    t.c_lflag = 0; // no canonical mode, echo or signals
    // CLOCAL: the carrier line does not gate the port; CREAD: receiver on.
    t.c_cflag = CLOCAL | CREAD | sizeFlag(s.dataBits) | parityFlags(s.parity);
    if (s.stopBits != StopBits::One)
        t.c_cflag |= CSTOPB; // with 5 data bits the UART makes this 1.5 stop bits
    setSpeed(t, s.baud);
    std::memset(t.c_cc, 0, sizeof t.c_cc);
    // Only stored: with c_iflag at 0 the driver does not act on these characters.
    t.c_cc[VSTART] = s.xonChar;
    t.c_cc[VSTOP] = s.xoffChar;
    // Non-blocking reads then give EAGAIN when nothing waits, and 0 only at hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

bool modemBit(int fd, int bit, bool on) {
    return fd >= 0 && ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

WaitResult waitFor(int fd, short events, int timeoutMs) {
    if (fd < 0)
        return WaitResult::Failed;
    pollfd p{fd, events, 0};
    int r = retryEintr([&] { return ::poll(&p, 1, timeoutMs); });
    // Hang-up and line errors count as Ready, so the read or write that follows reports them. A
    // negative timeout waits without limit, 0 only looks.
    if (r < 0 || (p.revents & POLLNVAL))
        return WaitResult::Failed;
    return r == 0 ? WaitResult::TimedOut : WaitResult::Ready;
}

} // namespace

fs::path portMapDir() {
    if (const char* d = std::getenv("STATIONLOG_PORTS"); d && *d)
        return d;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".config/stationlog/ports";
}

std::optional<fs::path> portDevicePath(std::string_view name) {
    std::optional<int> n = comNumber(name);
    if (!n)
        return std::nullopt;
    std::error_code ec;
    // The number is rebuilt from its value, so "com3" and "COM3" look up the same entry.
    fs::path link = resolveNoCase(portMapDir(), "COM" + std::to_string(*n));
    // A link whose target is missing is still returned: opening it then fails as not found,
    // instead of quietly using another port.
    if (fs::is_symlink(link, ec) || fs::exists(link, ec))
        return link;
    // The kernel counts from 0, so COM3 without an entry is /dev/ttyS2.
    return fs::path("/dev/ttyS" + std::to_string(*n - 1));
}

bool lineSettingsValid(const LineSettings& s) {
    if (s.baud <= 0 || s.dataBits < 5 || s.dataBits > 8)
        return false;
    // One driver flag serves for both longer stop lengths: it means 1.5 bits with 5 data bits and
    // 2 bits otherwise. The two pairs that cannot be had are refused here, as configure could not
    // tell the driver the difference.
    if (s.stopBits == StopBits::OnePointFive && s.dataBits != 5)
        return false;
    return !(s.stopBits == StopBits::Two && s.dataBits == 5);
}

SerialPort::~SerialPort() {
    close();
}

// The saved settings move along with the descriptor. The source is left closed, so its destructor
// neither restores the line nor closes the descriptor a second time.
SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(other.fd_), saved_(other.saved_), hasSaved_(other.hasSaved_) {
    other.fd_ = -1;
    other.hasSaved_ = false;
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        // The port held so far is restored and closed before its descriptor is overwritten.
        close();
        fd_ = other.fd_;
        saved_ = other.saved_;
        hasSaved_ = other.hasSaved_;
        other.fd_ = -1;
        other.hasSaved_ = false;
    }
    return *this;
}

SerialResult SerialPort::open(std::string_view name) {
    std::optional<fs::path> device = portDevicePath(name);
    if (!device) {
        // A bad name closes the current port too, just as openDevice does, so after a failed open
        // the object is always closed.
        close();
        return failure(SerialError::NotFound, ENOENT);
    }
    return openDevice(*device);
}

SerialResult SerialPort::openDevice(const fs::path& device) {
    close();
    // O_NONBLOCK keeps open() from waiting for the carrier and makes later reads and writes return
    // at once; O_NOCTTY keeps the port from becoming the controlling terminal; O_CLOEXEC keeps it
    // out of programs started from here.
    int fd = retryEintr(
        [&] { return ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return failure(openError(errno));
    struct stat st {};
    // Being a character device is not enough: /dev/null is one, but isatty() turns it down.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd)) {
        ::close(fd);
        return failure(SerialError::NotCharDevice, ENOTTY);
    }
    // flock keeps out programs that honour it; TIOCEXCL refuses further opens of the tty.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        // Kept before close(), which may change errno.
        int err = errno;
        ::close(fd);
        return failure(openError(err), err);
    }
    // The member is set only once every check has passed; until then the failure paths close the
    // local descriptor themselves.
    fd_ = fd;
    termios2 old{};
    // A port whose settings cannot be read still opens; release then has nothing to restore.
    hasSaved_ = ::ioctl(fd_, TCGETS2, &old) == 0;
    if (hasSaved_)
        std::memcpy(saved_.data(), &old, sizeof old);
    return {};
}

void SerialPort::close() {
    release();
}

void SerialPort::release() noexcept {
    // Makes a second close, or the destructor after close(), do nothing.
    if (fd_ < 0)
        return;
    // Settings and exclusive mode belong to the tty, not to this descriptor, so both are put back
    // while it is still open.
    if (hasSaved_) {
        termios2 old{};
        std::memcpy(&old, saved_.data(), sizeof old);
        ::ioctl(fd_, TCSETS2, &old);
    }
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_); // also drops the flock
    fd_ = -1;
    hasSaved_ = false;
}

SerialResult SerialPort::configure(const LineSettings& s) {
    if (fd_ < 0)
        return failure(SerialError::Closed, EBADF);
    termios2 t{};
    // Read first so that fields makeRaw does not set keep the driver's values. Unreadable settings
    // are thus reported before invalid ones.
    if (::ioctl(fd_, TCGETS2, &t) != 0)
        return failure(SerialError::GetSettings);
    if (!lineSettingsValid(s))
        return failure(SerialError::SetSettings, EINVAL);
    makeRaw(t, s);
    if (::ioctl(fd_, TCSETS2, &t) != 0)
        return failure(SerialError::SetSettings);
    return {};
}

std::optional<int> SerialPort::currentBaud() const {
    termios2 t{};
    if (fd_ < 0 || ::ioctl(fd_, TCGETS2, &t) != 0)
        return std::nullopt;
    // Asks the driver for its present speed instead of remembering the one requested.
    return static_cast<int>(t.c_ospeed);
}

bool SerialPort::setRts(bool on) {
    // TIOCMBIS and TIOCMBIC touch only the bit given, so RTS and DTR can be switched
    // independently.
    return modemBit(fd_, TIOCM_RTS, on);
}
bool SerialPort::setDtr(bool on) {
    return modemBit(fd_, TIOCM_DTR, on);
}
bool SerialPort::clearBreak() {
    return fd_ >= 0 && ::ioctl(fd_, TIOCCBRK) == 0;
}

SerialResult SerialPort::write(std::span<const std::uint8_t> data) {
    if (fd_ < 0)
        return failure(SerialError::Closed, EBADF);
    if (data.empty())
        return {};
    ssize_t n = ::write(fd_, data.data(), data.size());
    // An interrupted write and a full buffer are no errors: the result has no error and a count of
    // 0, and the caller tries again after waitWritable. The count may also be less than the data;
    // the rest is then still to be sent.
    if (n < 0 && errno == EINTR)
        return {};
    if (n < 0 && errno != EAGAIN)
        return failure(SerialError::Io);
    return {SerialError::None, 0, n < 0 ? 0 : static_cast<std::size_t>(n)};
}

SerialResult SerialPort::read(std::span<std::uint8_t> data) {
    if (fd_ < 0)
        return failure(SerialError::Closed, EBADF);
    if (data.empty())
        return {};
    ssize_t n = ::read(fd_, data.data(), data.size());
    if (n == 0)
        return failure(SerialError::Io, EIO); // hang-up: the device has gone
    // Nothing waiting gives success with 0 bytes, which keeps it apart from the hang-up above.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return {};
    if (n < 0)
        return failure(SerialError::Io);
    return {SerialError::None, 0, static_cast<std::size_t>(n)};
}

WaitResult SerialPort::waitReadable(int timeoutMs) const {
    return waitFor(fd_, POLLIN, timeoutMs);
}

WaitResult SerialPort::waitWritable(int timeoutMs) const {
    return waitFor(fd_, POLLOUT, timeoutMs);
}

SerialResult SerialPort::drain() {
    if (fd_ < 0)
        return failure(SerialError::Closed, EBADF);
    // With a nonzero argument TCSBRK sends no break but waits until the output has left. This call
    // can therefore block, unlike write.
    if (retryEintr([&] { return ::ioctl(fd_, TCSBRK, 1); }) != 0) // tcdrain
        return failure(SerialError::Io);
    return {};
}

bool SerialPort::purgeInput() {
    return fd_ >= 0 && ::ioctl(fd_, TCFLSH, TCIFLUSH) == 0;
}
bool SerialPort::purgeOutput() {
    return fd_ >= 0 && ::ioctl(fd_, TCFLSH, TCOFLUSH) == 0;
}

int SerialPort::inputQueued() const {
    int n = 0;
    // -1 marks a closed port or a failed query, so that 0 can mean an empty queue.
    return fd_ >= 0 && ::ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
}

int SerialPort::outputQueued() const {
    int n = 0;
    return fd_ >= 0 && ::ioctl(fd_, TIOCOUTQ, &n) == 0 ? n : -1;
}

std::optional<ModemLines> SerialPort::modemLines() const {
    int bits = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &bits) != 0)
        return std::nullopt;
    return ModemLines{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CAR) != 0,
                      (bits & TIOCM_RNG) != 0};
}

std::optional<LineCounters> SerialPort::lineCounters() const {
    serial_icounter_struct c{};
    if (fd_ < 0 || ::ioctl(fd_, TIOCGICOUNT, &c) != 0)
        return std::nullopt;
    // The kernel's counters are running totals held as int; as unsigned values their differences
    // stay right when they wrap.
    auto u = [](int v) { return static_cast<std::uint32_t>(v); };
    return LineCounters{u(c.frame), u(c.overrun), u(c.parity), u(c.brk), u(c.buf_overrun)};
}

SerialWaiter::SerialWaiter(const SerialPort& port) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wakeEv{};
    wakeEv.events = EPOLLIN;
    wakeEv.data.fd = event_;
    epoll_event portEv{};
    // Edge-triggered: input is announced when it arrives, not for as long as it waits. After an
    // input event the caller should read until it gets 0 bytes, or the remainder may go
    // unannounced until more arrives.
    portEv.events = EPOLLIN | EPOLLET; // hang-up and errors are always reported
    portEv.data.fd = port.fd();
    // If any step fails, epoll_ ends at -1 and each wait() reports failed; the eventfd stays until
    // the destructor.
    if (epoll_ < 0 || event_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, event_, &wakeEv) != 0 ||
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, port.fd(), &portEv) != 0) {
        if (epoll_ >= 0)
            ::close(epoll_);
        epoll_ = -1;
    }
}

SerialWaiter::~SerialWaiter() {
    if (epoll_ >= 0)
        ::close(epoll_);
    if (event_ >= 0)
        ::close(event_);
}

SerialWaiter::Events SerialWaiter::wait(int timeoutMs) {
    Events out;
    if (epoll_ < 0) {
        out.failed = true;
        return out;
    }
    epoll_event evs[2];
    int n = ::epoll_wait(epoll_, evs, 2, timeoutMs);
    // A signal ends the wait early without failure, and looks to the caller like a timeout. The
    // loop below does not run for a negative n.
    if (n < 0 && errno != EINTR)
        out.failed = true;
    for (int i = 0; i < n; ++i) {
        if (evs[i].data.fd == event_) {
            std::uint64_t v = 0;
            // Reading sets the counter back to 0; otherwise the next wait would return at once.
            // Several wake() calls before it therefore merge into one woken.
            [[maybe_unused]] ssize_t r = ::read(event_, &v, sizeof v);
            out.woken = true;
        } else {
            out.hungUp = out.hungUp || (evs[i].events & (EPOLLHUP | EPOLLERR)) != 0;
            out.input = out.input || (evs[i].events & EPOLLIN) != 0;
        }
    }
    return out;
}

void SerialWaiter::wake() {
    std::uint64_t one = 1;
    // The counter keeps the wake, so one sent before wait() begins is not lost.
    [[maybe_unused]] ssize_t r = ::write(event_, &one, sizeof one);
}

std::string describe(const SerialResult& r) {
    static constexpr const char* names[] = {
        "no error",    "device not found",         "access denied",         "not a serial device",
        "open failed", "line settings unreadable", "line settings refused", "input/output error",
        "port closed"};
    // The error's numeric value is the index, so the names must stay in the order of SerialError,
    // and a new error needs its name here.
    std::string text = names[static_cast<int>(r.error)];
    // A system error of 5 adds " (5: " and the system's words for it; 0 adds nothing.
    if (r.sysError != 0)
        text += " (" + std::to_string(r.sysError) + ": " + std::strerror(r.sysError) + ")";
    return text;
}

} // namespace platform
