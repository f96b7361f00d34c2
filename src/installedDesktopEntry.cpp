// Writes the installed desktop entry when `cmake --install` runs (see
// src/CMakeLists.txt): the template with the installed program's path as its
// Exec program and this build's callback schemes, by the rule of the program's
// own entry (account/CallbackSchemeRegistration.h).
//
//   corvandle_installed_entry TEMPLATE PROGRAM OUTPUT

#include "account/CallbackSchemeRegistration.h"
#include "common/BuildSettings.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

using namespace corvandle;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: corvandle_installed_entry TEMPLATE PROGRAM OUTPUT\n", stderr);
        return 2;
    }
    QFile templateFile(QFile::decodeName(argv[1]));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "corvandle_installed_entry: %s cannot be read\n", argv[1]);
        return 1;
    }
    const auto entry = account::desktopEntryFromTemplate(
        QString::fromUtf8(templateFile.readAll()), QFile::decodeName(argv[2]),
        account::signInCallbackSchemes(BuildSettings::fromBuild()));
    if (!entry) {
        std::fprintf(stderr, "corvandle_installed_entry: %s\n", qPrintable(entry.error()));
        return 1;
    }
    QSaveFile output(QFile::decodeName(argv[3]));
    const QByteArray bytes = entry->toUtf8();
    if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit()) {
        std::fprintf(stderr, "corvandle_installed_entry: %s cannot be written\n", argv[3]);
        return 1;
    }
    return 0;
}
