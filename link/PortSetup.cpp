/*
 * Turns the ports that Kvint finds and the ini file's section "port" into one set of settings, and
 * words the boxes shown when a port or a setting fails. SetupPort runs the chain: the port search
 * comes first, and an empty result ends it before the ini file is loaded. ReadPortSettings then
 * fills a PortSettings, and the helpers add each value they refuse to its list, which
 * RefusedSettingsText later joins into one message. WritePortSettings goes the other way and
 * stores the operator's choice under the same keys.
 */
#include "link/PortSetup.h"

#include "platform/codec.h"
#include "platform/ini_write.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace stationlink {

namespace {

// Room for the longest list the search gives.
constexpr std::size_t kPortListBuffer = 1793;

void IgnorePost(void*, std::uint32_t, std::uintptr_t, std::intptr_t) {}

// The combo's items from a text of lines, as a list box takes it.
std::vector<std::string> Lines(std::string_view text) {
    // A closing newline adds no empty item, but an empty line in the middle does: "A\n" gives one
    // item, "A\n\nB" gives three.
    std::vector<std::string> items;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        items.emplace_back(line);
        // Without the npos case, nl + 1 would wrap to 0, nothing would be removed and the loop
        // would never end on a last line without a newline.
        text.remove_prefix(nl == text.npos ? text.size() : nl + 1);
    }
    return items;
}

} // namespace

PortSetupRules MekPortSetupRules() {
    return {"  Ошибка чтения файла MEK.ini! \nИнсталлируйте систему заново!", 1, false};
}

PortSetupRules PlimoPortSetupRules() {
    return {"  Ошибка чтения файла PLIMO.ini! \nИнсталлируйте систему заново!", 2, true};
}

std::filesystem::path IniPathFor(const std::filesystem::path& programPath) {
    // stem() drops only the last extension, so "mek.exe" looks for "mek.INI".
    const std::string name = programPath.stem().string() + ".INI";
    return platform::resolveNoCase(programPath.parent_path(), name);
}

std::vector<std::string> SearchPorts(const kvint::Api& kvint) {
    KvHandle handle = kvint.KV_CreateCOM();
    // Zero-filled and kept alive until Lines has copied the names out, since text starts as a
    // pointer into it.
    std::vector<char> buffer(kPortListBuffer, '\0');
    char* text = buffer.data();
    // The library's progress messages go nowhere: nothing shows them.
    const KvWindow window{nullptr, IgnorePost};
    std::vector<std::string> ports;
    if (kvint.KV_SearchAvailableCOMPorts(handle, 1, &window, &text) == KV_OK) {
        kvint.KV_Split(text, ";", "\n", &text);
        ports = Lines(platform::cp1251ToUtf8(text));
    }
    // Reached after a failed search too, so the handle is released on both paths.
    kvint.KV_FreeCOM(&handle);
    return ports;
}

namespace {

// "COM5 (/dev/ttyUSB0)": the name and the device the port map's link leads to; for a device
// that is gone, the link's target still names it.
std::string PortWithDevice(std::string_view name) {
    namespace fs = std::filesystem;
    std::string port(name);
    const std::optional<fs::path> device = platform::portDevicePath(name);
    if (!device)
        return port;
    std::error_code ec;
    fs::path shown = fs::canonical(*device, ec);
    if (ec) {
        // canonical() needs the device to exist, while read_symlink() reads the link even when its
        // target is gone. It also resets ec, so the next line tests this second call only.
        const fs::path target = fs::read_symlink(*device, ec);
        shown = ec ? *device : device->parent_path() / target; // an absolute target stays
    }
    // A relative target still holds its dots after the join: a link in /a/b to ../dev/x gives
    // /a/b/../dev/x, shown as /a/dev/x.
    return port + " (" + shown.lexically_normal().string() + ")";
}

// The system error in words where it tells the operator something, always with its code.
std::string SystemErrorText(int sysError) {
    std::string words;
    switch (sysError) {
    case EIO:
        words = ": ошибка ввода-вывода";
        break;
    case ENXIO:
    case ENODEV:
        words = ": устройство отключено";
        break;
    case EACCES:
    case EPERM:
        words = ": нет доступа";
        break;
    default:
        break;
    }
    // A code without words of its own is shown as the bare number, such as "код 110".
    return "код " + std::to_string(sysError) + words;
}

} // namespace

std::string LineBrokenText(std::string_view name, bool writing, int sysError,
                           const std::filesystem::path& keptFile) {
    std::string text = "Связь через порт " + PortWithDevice(name) + " прервана: ошибка " +
                       (writing ? "записи" : "чтения") + " (" + SystemErrorText(sysError) + ").";
    if (!keptFile.empty())
        text += "\nБлоки, принятые до обрыва, сохранены в файле " + keptFile.string() +
                ": они целые, и ИНФО их примет.";
    return text + "\nПроверьте подключение устройства и нажмите \"Изменить настройки\".";
}

std::string PortOpenErrorText(std::string_view name, platform::SerialError error) {
    using platform::SerialError;
    const std::string port = PortWithDevice(name);
    std::string text;
    switch (error) {
    case SerialError::NotCharDevice:
    case SerialError::GetSettings:
    case SerialError::SetSettings:
        text = "Порт " + port +
               " не является последовательным портом: он не принимает настройки линии.";
        break;
    case SerialError::NotFound:
        text = "Порт " + port + " не найден.";
        break;
    case SerialError::AccessDenied:
        text = "Порт " + port + " занят другой программой или недоступен.";
        break;
    default:
        // Keeps the box meaningful for every error that has no wording above.
        text = "Не удалось открыть порт " + port + ".";
        break;
    }
    return text + "\nВыберите другой порт и нажмите \"Изменить настройки\".";
}

TSend RtsLevel(int rtsIndex) {
    // The index -1, which stands for an unknown RTS value, also ends up as crHigh.
    return rtsIndex == 0 ? crLow : crHigh;
}

bool IsPortName(std::string_view name) {
    constexpr std::string_view prefix = "COM";
    // At most three digits may follow the prefix, so the number can't overflow an int. The test
    // for a leading zero refuses both "COM0" and "COM01".
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 3 ||
        !platform::equalsNoCase(name.substr(0, prefix.size()), prefix) ||
        name[prefix.size()] == '0')
        return false;
    int n = 0;
    const std::string_view digits = name.substr(prefix.size());
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops at the first odd character and accepts a minus sign: "COM5x" fails on end,
    // "COM-5" on n >= 1.
    return ec == std::errc() && end == digits.data() + digits.size() && n >= 1 && n <= 256;
}

namespace {

constexpr std::size_t kShownValueChars = 32;

// A long value shortened for the box, with its length in characters.
std::string Shown(std::string_view value) {
    std::size_t chars = 0;
    std::size_t cut = value.size();
    for (std::size_t i = 0; i < value.size(); ++i) {
        // In UTF-8 every byte after a character's first has the form 10xxxxxx; skipping these
        // counts characters and keeps the cut from splitting one.
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80)
            continue; // inside a character
        // True once, at the first byte of the 33rd character. The loop still runs on, because
        // chars must reach the full count: 40 characters give a cut after 32 and the total 40.
        if (chars++ == kShownValueChars)
            cut = i;
    }
    if (cut == value.size())
        return std::string(value);
    return std::string(value.substr(0, cut)) + "… (всего символов: " + std::to_string(chars) + ")";
}

// An integer key within lo..hi; the default when the key is missing, and also, said, when its
// value lies outside the range or is no number.
std::int32_t IntegerIn(const platform::IniFile& ini, const char* key, std::int32_t lo,
                       std::int32_t hi, std::int32_t def, std::string used, PortSettings& s) {
    // A missing key returns the default without an entry in refused; only a value that is present
    // but unusable gets one.
    const std::optional<std::string> text = ini.value(kPortSection, key);
    if (!text)
        return def;
    const std::optional<std::int32_t> v = platform::parseIniInteger(*text);
    if (v && *v >= lo && *v <= hi)
        return *v;
    // Two neighbouring bounds read as a choice, "0 или 1"; wider ones as a span, "от 0 до 255".
    const std::string range = hi - lo == 1
                                  ? std::to_string(lo) + " или " + std::to_string(hi)
                                  : "от " + std::to_string(lo) + " до " + std::to_string(hi);
    s.refused.push_back({key, Shown(*text), range, std::move(used)});
    return def;
}

// The configured port, or the first listed one in its place: silently for a port that is not
// listed, said for a name that is no port name.
void ChoosePort(PortSettings& s, const platform::IniFile& ini, const PortSetupRules& rules) {
    const std::string configured = ini.readString(kPortSection, "name", "COM3");
    s.deviceName = configured;
    // The whole name must match: COM1 is not found in COM10.
    auto it = std::ranges::find_if(
        s.ports, [&](const std::string& p) { return platform::equalsNoCase(p, s.deviceName); });
    if (it != s.ports.end()) {
        // deviceName keeps the ini file's spelling here, so "com3" may stand beside the listed
        // item "COM3".
        s.portIndex = static_cast<int>(it - s.ports.begin());
        return;
    }
    // front() below relies on the caller having turned away an empty list.
    s.portIndex = 0;
    s.deviceName =
        rules.trimReplacement ? std::string(platform::trim(s.ports.front())) : s.ports.front();
    // An unlisted "COM7" is replaced without a word, while "ABC" is also reported with the port
    // used instead.
    if (!IsPortName(configured))
        s.refused.push_back({"name", Shown(configured), "от COM1 до COM256", s.deviceName});
}

} // namespace

std::optional<PortSettings> ReadPortSettings(const platform::IniFile& ini,
                                             std::vector<std::string> ports,
                                             const PortSetupRules& rules) {
    if (!ini.sectionExists(kPortSection) || ports.empty())
        return std::nullopt;
    PortSettings s;
    s.ports = std::move(ports);
    ChoosePort(s, ini, rules);
    const std::int32_t rts = ini.readInteger(kPortSection, "RTS", 1);
    // Any number other than 0 or 1 selects no combo item, and no entry goes into refused.
    s.rtsIndex = rts == 0 || rts == 1 ? rts : -1;
    s.rtsSend = RtsLevel(s.rtsIndex);
    s.is485 = IntegerIn(ini, "RS485", 0, 1, 1, "1 (RS-485)", s) != 0;
    const std::int32_t increase = rules.increaseDefault;
    // The range 0 to 255 makes the narrowing lossless. Without the key, the program's own default
    // applies: 1 or 2.
    s.increase = static_cast<std::uint8_t>(
        IntegerIn(ini, "increase", 0, 255, increase, std::to_string(increase), s));
    return s;
}

std::string RefusedSettingsText(std::string_view iniName,
                                const std::vector<RefusedSetting>& refused) {
    std::string text = "Недопустимые значения в файле " + std::string(iniName) + ", раздел [" +
                       kPortSection + "]:";
    for (const RefusedSetting& r : refused)
        text +=
            "\n" + r.key + "=" + r.value + " (допустимо " + r.range + "), используется " + r.used;
    return text + ".";
}

PortSetupResult SetupPort(const kvint::Api& kvint, const std::filesystem::path& iniPath,
                          const PortSetupRules& rules) {
    std::vector<std::string> ports = SearchPorts(kvint);
    if (ports.empty())
        return std::string(kNoPortsText);
    std::optional<PortSettings> s =
        ReadPortSettings(platform::IniFile::load(iniPath), std::move(ports), rules);
    // Ports are known to be present by now, so nullopt can only mean that the section is missing,
    // which is what this text reports.
    if (!s)
        return rules.iniErrorText;
    return std::move(*s);
}

bool WritePortSettings(const std::filesystem::path& iniPath, std::string_view name, int rtsIndex,
                       bool rs485) {
    if (!platform::IniFile::load(iniPath).sectionExists(kPortSection))
        return false;
    platform::writeIniString(iniPath, kPortSection, "name", name);
    // An index of -1 is stored as it is and read back as -1, so the combo again shows no item.
    platform::writeIniString(iniPath, kPortSection, "RTS", std::to_string(rtsIndex));
    platform::writeIniString(iniPath, kPortSection, "RS485", rs485 ? "1" : "0");
    return true;
}

} // namespace stationlink
