#include "platform/qt/launch.h"

#include <QProcess>
#include <QStringList>

namespace platform {

bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDir) {
    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), args,
                                   QString::fromStdString(workingDir));
}

} // namespace platform
