#pragma once

// A tmpfs of a few hundred kilobytes mounted for one test (tests run as root), to
// show what the program does when the disk fills up. It is unmounted when the
// object goes away; a test skips itself when it cannot be mounted.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>

namespace corvandle::test {

class SmallFileSystem {
public:
    explicit SmallFileSystem(std::int64_t bytes)
    {
        if (!m_mountPoint.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(static_cast<qlonglong>(bytes)) + ",mode=0755";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs",
                            MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_mountPoint.path(); }

    std::int64_t freeBytes() const
    {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(path()).constData(), &info) != 0)
            return -1;
        return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
    }

    // Takes the free space with a filler file until at most `leave` bytes (rounded
    // up to whole pages) are free.
    void fill(std::int64_t leave = 0)
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        filler.close();
        if (leave > 0) {
            const std::int64_t pages = (leave + page.size() - 1) / page.size();
            filler.resize(std::max<std::int64_t>(0, filler.size() - pages * page.size()));
        }
    }

    // Frees what fill() took.
    void release() { QFile::remove(fillerPath()); }

    // From now on nothing can be written here, not even by root.
    bool makeReadOnly()
    {
        return m_mounted
            && ::mount(nullptr, QFile::encodeName(m_mountPoint.path()).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
            == 0;
    }

private:
    QString fillerPath() const { return path() + QStringLiteral("/.filler"); }

    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
};

} // namespace corvandle::test
