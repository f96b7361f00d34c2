#pragma once

// A stand-in for xdg-open: a script named "xdg-open" in a folder of its own
// (put the folder first on PATH, or run the script by its path). Each run
// appends its arguments to a record, prints the address it was given on its
// standard output and error (as xdg-open does when it finds no browser) and
// exits with the chosen code: 0 as a launcher that handed the page on, 3 as
// one that found no browser.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>


namespace corvandle::test {

class FakeBrowserLauncher {
public:
    explicit FakeBrowserLauncher(int exitCode)
    {
        QFile script(program());
        const bool written = m_folder.isValid() && script.open(QIODevice::WriteOnly)
            && script.write(QStringLiteral("#!/bin/sh\n"
                                           "printf '%s\\t' \"$#\" \"$@\" >> '%1'\n"
                                           "printf '\\n' >> '%1'\n"
                                           "echo \"opening $1\"\n"
                                           "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                           "exit %2\n")
                                .arg(recordPath())
                                .arg(exitCode)
                                .toUtf8())
                > 0;
        script.close();
        m_valid = written && script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool isValid() const { return m_valid; }
    // The folder to put first on PATH, and the script in it.
    QString folder() const { return m_folder.path(); }
    QString program() const { return m_folder.filePath(QStringLiteral("xdg-open")); }

    // One entry a run: its arguments, each one as it arrived; none before the first run.
    QList<QStringList> runs() const
    {
        QList<QStringList> runs;
        QFile record(recordPath());
        if (!record.open(QIODevice::ReadOnly))
            return runs;
        for (const QString& line : QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            QStringList fields = line.split(u'\t');
            fields.removeLast(); // after the last tab
            const qsizetype count = fields.isEmpty() ? -1 : fields.takeFirst().toInt();
            // A count that disagrees with what was written: an argument held a tab or a newline.
            runs.append(count == fields.size() ? fields : QStringList{QStringLiteral("<garbled record>")});
        }
        return runs;
    }

private:
    QString recordPath() const { return m_folder.filePath(QStringLiteral("runs")); }

    QTemporaryDir m_folder;
    bool m_valid = false;
};

} // namespace corvandle::test
