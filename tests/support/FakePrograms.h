#pragma once

// Stand-ins for desktop programs: small scripts in a folder that a test puts
// first on PATH, each writing the arguments it got (one a line) to
// "<folder>/<name>.args" once it runs.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace corvandle::test {

inline bool installFakeProgram(const QString& folder, const QString& name)
{
    const QString record = folder + u'/' + name + QStringLiteral(".args");
    QFile script(folder + u'/' + name);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // No arguments, no line: printf repeats its format at least once.
    script.write(QStringLiteral("#!/bin/sh\n{ [ $# -eq 0 ] || printf '%s\\n' \"$@\"; } > '%1.partial'"
                                " && /bin/mv '%1.partial' '%1'\n")
                     .arg(record)
                     .toUtf8());
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The arguments the fake program got, or none while it has not run.
inline std::optional<QStringList> fakeProgramArguments(const QString& folder, const QString& name)
{
    QFile record(folder + u'/' + name + QStringLiteral(".args"));
    if (!record.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList arguments = QString::fromUtf8(record.readAll()).split(u'\n');
    arguments.removeLast();
    return arguments;
}

} // namespace corvandle::test
