/*
 * Supplies a station description as UTF-8 text and a temporary program folder to hold it.
 * writeDescription turns the text into Windows-1251 bytes and throws when the file cannot be
 * written in full. ProgramFolder makes the folder, writes the description into it through
 * setDescription and then points STATIONLOG_DRIVE at its "drive" subfolder; the destructor ends
 * that setting first and then removes the folder.
 */
#include "tests/support/desc_fixture.h"

#include "platform/codec.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

// The record codes use three notations: $4C, 77 (0x4D), 0x4E and 79 (0x4F). Section numbers and
// codes have to match the constants in namespace desc.
std::string standardDescription() {
    return R"(; Station description for tests
[1]
tip=3
kod=$4C
obr=1
name=Запись параметров
short=Параметры
[2]
tip=3
kod=77
obr=4
name=Пуск станции
short=Пуск
[3]
tip=3
kod=0x4E
obr=42
name=Аварийный останов
short=Авария
[4]
tip=3
kod=79
obr=40
name=Команда
short=Команда

[10]
tip=1
name=Напряжение
short=U
ed=В
buf=2
min=300
max=420
gr=1
[11]
tip=1
name=Ток фазы A
short=Ia
ed=А
obr=1
max=250
gr=1
[12]
tip=1
name=Ток фазы B
short=Ib
ed=А
obr=1
max=250
gr=1
[13]
tip=1
name=Ток фазы C
short=Ic
ed=А
obr=1
max=250
gr=1
[14]
tip=1
name=Загрузка
short=Загр
ed=%
obr=2
max=150
gr=1
[15]
tip=1
name=Сопротивление изоляции
short=Rиз
ed=кОм
buf=2
obr=3
max=9999
gr=1
[16]
tip=1
name=Температура двигателя
short=Tдв
ed=°С
obr=10
min=-40
max=150
gr=9
[17]
tip=0
name=Режим управления
short=Реж
obr=15
gr=2
[18]
tip=0
name=Слово неисправностей
short=СН
gr=6
[19]
tip=1
name=Ток приведённый
short=Iпр
ed=А
buf=0
max=1000
[20]
tip=5
name=Средний ток
short=Iср
ed=А
buf=0
obr=3
max=1000
0=19
1=11
2=12
3=13
4=10

[30]
tip=2
bos=18
bit=0
msg=1
gr=6
name=Перегрузка
short=П
[31]
tip=2
bos=18
bit=1
msg=2
gr=6
name=Недогрузка
short=Н
[32]
tip=2
bos=18
bit=2
msg=3
gr=6
name=Обрыв фазы
short=ОФ
[33]
tip=2
bos=18
bit=3
msg=4
gr=6
name=Снижение изоляции
short=Rиз
[34]
tip=2
bos=18
bit=7
msg=12
gr=6
name=Перегрев двигателя
short=Пг

[100]
tip=4
name=Параметры станции
short=Параметры
size103=9
0=1
1=10
2=11
3=12
4=13
5=14
6=15
7=16
8=18
9=17
10=20
[101]
tip=4
name=Пуск станции
short=Пуск
0=2
1=10
2=17
[102]
tip=4
name=Аварийный останов
short=Авария
0=3
1=18
2=11
[103]
tip=4
name=Команда
0=4
1=17
2=150
[150]
tip=0
name=Поздний параметр
[151]
tip=4
name=Пустой буфер
0=500

[user]
16=1
34=1
)";
}

void writeDescription(const fs::path& file, std::string_view utf8Text) {
    const std::string bytes = platform::utf8ToCp1251(utf8Text);
    const auto refuse = [&](int error) {
        return std::system_error(error, std::generic_category(), "cannot write " + file.string());
    };
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        throw refuse(errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Kept before fclose, which may change errno.
    const int error = errno;
    // fclose writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(out) != 0)
        throw refuse(errno);
    if (!written)
        throw refuse(error);
}

ProgramFolder::ProgramFolder(std::string_view description, bool withData) {
    std::string pattern = (fs::temp_directory_path() / "sl_desc_XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the writable buffer, which then holds the
    // real path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    fs::create_directory(driveDir());
    if (withData)
        fs::create_directory(dir_ / "Data");
    setDescription(description);
    // Set last, so a failed step above leaves the environment as it was.
    drive_.emplace("STATIONLOG_DRIVE", driveDir().string());
}

ProgramFolder::~ProgramFolder() {
    drive_.reset();
    // With an error code, a failed removal is ignored rather than thrown out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void ProgramFolder::setDescription(std::string_view utf8Text) const {
    writeDescription(dir_ / "info.cfg", utf8Text);
}

} // namespace testsupport
