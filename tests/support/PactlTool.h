#pragma once

// Drives the private test PulseAudio daemon with pactl, the way a user or the
// system would (plugging devices, starting recorders), so tests can check our
// own client against changes made from outside.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace corvandle::test {

// Runs `pactl args...`; the trimmed output, or none when pactl failed.
inline std::optional<QString> pactl(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), args);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Column `column` of the `pactl list short sources` line of source `name`.
inline std::optional<QString> sourceColumn(const QString& name, int column)
{
    const auto listing = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    if (!listing)
        return std::nullopt;
    for (const QString& line : listing->split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > column && fields.value(1) == name)
            return fields.at(column);
    }
    return std::nullopt;
}

inline std::optional<std::uint32_t> sourceIndex(const QString& name)
{
    const auto index = sourceColumn(name, 0);
    return index ? std::optional<std::uint32_t>(index->toUInt()) : std::nullopt;
}

// A module loaded for one test and unloaded when the test ends (also when it
// fails), so the standard test devices stay as they were.
class LoadedModule {
public:
    explicit LoadedModule(const QStringList& loadArgs)
    {
        if (const auto index = pactl(QStringList{QStringLiteral("load-module")} + loadArgs))
            m_index = *index;
    }
    ~LoadedModule() { unload(); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return !m_index.isEmpty(); }
    // Unplugs it now; true when pactl did.
    bool unload()
    {
        if (m_index.isEmpty())
            return true;
        const bool unloaded = pactl({QStringLiteral("unload-module"), m_index}).has_value();
        m_index.clear();
        return unloaded;
    }

private:
    QString m_index;
};

// Plugs in an extra microphone for one test: source `name`, shown as
// `description`, hearing what source `master` hears.
inline LoadedModule plugMicrophone(const QString& name, const QString& description, const QString& master)
{
    return LoadedModule({QStringLiteral("module-remap-source"), QStringLiteral("master=") + master,
                         QStringLiteral("source_name=") + name,
                         QStringLiteral("source_properties=device.description=") + description});
}

} // namespace corvandle::test
