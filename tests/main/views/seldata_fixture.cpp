/*
 * Supplies one fixed description text: eleven numbered parameter sections with their groups, then
 * a user section that sets the entries 10 and 11.
 */
#include "seldata_fixture.h"

namespace seldata {

std::string Description() {
    return R"([1]
name=Напряжение сети
gr=1
[2]
name=Давление
gr=9
[3]
tip=1
name=Ток двигателя
gr=3
[4]
name=Пуск
gr=4
[5]
name=Стоп
gr=4
[6]
name=Время разгона
msg=7
gr=5
[7]
tip=2
bos=1
bit=0
msg=1
name=Перегрузка
gr=6
[8]
name=Смена режима
gr=7
[9]
name=Подъём жидкости
gr=8
[10]
tip=2
bos=1
bit=1
msg=12
name=Перегрев
gr=6
[11]
name=Служебное
gr=4
[user]
10=1
11=1
)";
}

} // namespace seldata
