#include "link/PortSetup.h"

#include "platform/codec.h"
#include "platform/ini_write.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>

namespace stationlink {

namespace {

// Room for the longest list the search gives.
constexpr std::size_t kPortListBuffer = 1793;

void IgnorePost(void*, std::uint32_t, std::uintptr_t, std::intptr_t) {}

// The combo's items from a text of lines, as a list box takes it.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> items;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        items.emplace_back(line);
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
    const std::string name = programPath.stem().string() + ".INI";
    return platform::resolveNoCase(programPath.parent_path(), name);
}

std::vector<std::string> SearchPorts(const kvint::Api& kvint) {
    KvHandle handle = kvint.KV_CreateCOM();
    std::vector<char> buffer(kPortListBuffer, '\0');
    char* text = buffer.data();
    // The library's progress messages go nowhere: nothing shows them.
    const KvWindow window{nullptr, IgnorePost};
    std::vector<std::string> ports;
    if (kvint.KV_SearchAvailableCOMPorts(handle, 1, &window, &text) == KV_OK) {
        kvint.KV_Split(text, ";", "\n", &text);
        ports = Lines(platform::cp1251ToUtf8(text));
    }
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
        const fs::path target = fs::read_symlink(*device, ec);
        shown = ec ? *device : device->parent_path() / target; // an absolute target stays
    }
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
        text = "Не удалось открыть порт " + port + ".";
        break;
    }
    return text + "\nВыберите другой порт и нажмите \"Изменить настройки\".";
}

TSend RtsLevel(int rtsIndex) {
    return rtsIndex == 0 ? crLow : crHigh;
}

std::optional<PortSettings> ReadPortSettings(const platform::IniFile& ini,
                                             std::vector<std::string> ports,
                                             const PortSetupRules& rules) {
    if (!ini.sectionExists(kPortSection) || ports.empty())
        return std::nullopt;
    PortSettings s;
    s.ports = std::move(ports);
    s.deviceName = ini.readString(kPortSection, "name", "COM3");
    // The whole name must match: COM1 is not found in COM10.
    auto it = std::ranges::find_if(
        s.ports, [&](const std::string& p) { return platform::equalsNoCase(p, s.deviceName); });
    if (it != s.ports.end()) {
        s.portIndex = static_cast<int>(it - s.ports.begin());
    } else {
        s.portIndex = 0;
        s.deviceName =
            rules.trimReplacement ? std::string(platform::trim(s.ports.front())) : s.ports.front();
    }
    const std::int32_t rts = ini.readInteger(kPortSection, "RTS", 1);
    s.rtsIndex = rts == 0 || rts == 1 ? rts : -1;
    s.rtsSend = RtsLevel(s.rtsIndex);
    s.is485 = ini.readInteger(kPortSection, "RS485", 1) != 0;
    s.increase =
        static_cast<std::uint8_t>(ini.readInteger(kPortSection, "increase", rules.increaseDefault));
    return s;
}

PortSetupResult SetupPort(const kvint::Api& kvint, const std::filesystem::path& iniPath,
                          const PortSetupRules& rules) {
    std::vector<std::string> ports = SearchPorts(kvint);
    if (ports.empty())
        return std::string(kNoPortsText);
    std::optional<PortSettings> s =
        ReadPortSettings(platform::IniFile::load(iniPath), std::move(ports), rules);
    if (!s)
        return rules.iniErrorText;
    return std::move(*s);
}

bool WritePortSettings(const std::filesystem::path& iniPath, std::string_view name, int rtsIndex,
                       bool rs485) {
    if (!platform::IniFile::load(iniPath).sectionExists(kPortSection))
        return false;
    platform::writeIniString(iniPath, kPortSection, "name", name);
    platform::writeIniString(iniPath, kPortSection, "RTS", std::to_string(rtsIndex));
    platform::writeIniString(iniPath, kPortSection, "RS485", rs485 ? "1" : "0");
    return true;
}

} // namespace stationlink
