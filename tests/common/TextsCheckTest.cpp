// The build's check of the interface texts, run on small source and .ts files
// through the real lupdate.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One message of a .ts file; an empty `translation` writes none at all.
struct Message {
    const char* id;
    const char* translation;
    const char* kind = ""; // "unfinished" marks it so
};

// Builds a minimal .ts document for one language: one unnamed context, every message keyed only by
// its id and with an empty source.
QByteArray tsFile(const char* language, std::initializer_list<Message> messages)
{
    QByteArray text = QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"")
        + language + "\">\n<context>\n    <name></name>\n";
    for (const Message& message : messages) {
        text += QByteArray("    <message id=\"") + message.id + "\">\n        <source></source>\n";
        // A translation element is written when the text or the kind is non-empty. A message with
        // an empty text and no kind therefore has no translation element at all, and "unfinished"
        // with a text gets one carrying type="unfinished".
        if (*message.translation || *message.kind) {
            text += "        <translation";
            if (*message.kind)
                text += QByteArray(" type=\"") + message.kind + "\"";
            text += QByteArray(">") + message.translation + "</translation>\n";
        }
        text += "    </message>\n";
    }
    return text + "</context>\n</TS>\n";
}

struct Outcome {
    int exitCode = -1;
    QString output;
};

class TextsCheck : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Ids used from C++ and from QML, one of them a format.
        write("uses.cpp", "QString a() { return qtTrId(\"menu.quit\") + qtTrId(\"dest.team.full\").arg(n); }\n");
        write("Uses.qml", "import QtQuick\nText { text: qsTrId(\"auth.title\") }\n");
        // The source list names both files by full path, one per line; the script gets it through
        // --sources.
        write("sources.lst", (m_folder.filePath("uses.cpp") + '\n' + m_folder.filePath("Uses.qml") + '\n').toUtf8());
    }

    void write(const QString& name, const QByteArray& contents)
    {
        QFile file(m_folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // Writes both .ts files over those of the previous call in the same folder, runs the check
    // script with the configured Python, lupdate and source list, and returns its exit code with
    // both outputs.
    Outcome check(const QByteArray& english, const QByteArray& chinese)
    {
        write("app_en.ts", english);
        write("app_zh_CN.ts", chinese);
        QProcess process;
        // Merged channels let one readAll collect standard output and errors together, so the
        // fault texts can be found wherever the script prints them.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(CORVANDLE_PYTHON),
                      {QStringLiteral(CORVANDLE_CHECK_TEXTS), QStringLiteral("--lupdate"),
                       QStringLiteral(CORVANDLE_LUPDATE), QStringLiteral("--sources"),
                       m_folder.filePath("sources.lst"), m_folder.filePath("app_en.ts"),
                       m_folder.filePath("app_zh_CN.ts")});
        // If the process did not exit normally, the exit code is reported as -1 rather than read
        // from it.
        process.waitForFinished(60000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAll())};
    }

    QTemporaryDir m_folder;
};

// The English file all cases share: the three ids the sources use, with dest.team.full carrying
// the %1 its C++ use formats.
const QByteArray kEnglish = tsFile("en", {{"menu.quit", "Quit"}, {"dest.team.full", "Team: %1"}, {"auth.title", "Sign in"}});

TEST_F(TextsCheck, PassesWhenEveryIdHasBothLanguages)
{
    const Outcome outcome =
        check(kEnglish, tsFile("zh_CN", {{"menu.quit", "退出"}, {"dest.team.full", "团队：%1"}, {"auth.title", "登录"}}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
}

TEST_F(TextsCheck, FailsAndNamesTheFault)
{
    const struct {
        const char* name;
        QByteArray chinese;
        const char* fault;
    } cases[] = {
        {"id without its Chinese entry", tsFile("zh_CN", {{"menu.quit", "退出"}, {"dest.team.full", "团队：%1"}}),
         "id 'auth.title' has no text in app_zh_CN.ts"},
        {"placeholder lost in Chinese",
         tsFile("zh_CN", {{"menu.quit", "退出"}, {"dest.team.full", "团队"}, {"auth.title", "登录"}}),
         "id 'dest.team.full' has placeholders [] in app_zh_CN.ts but ['%1'] in app_en.ts"},
        {"unfinished Chinese text",
         tsFile("zh_CN", {{"menu.quit", "退出", "unfinished"}, {"dest.team.full", "团队：%1"}, {"auth.title", "登录"}}),
         "id 'menu.quit' is unfinished in app_zh_CN.ts"},
        {"empty Chinese text", tsFile("zh_CN", {{"menu.quit", ""}, {"dest.team.full", "团队：%1"}, {"auth.title", "登录"}}),
         "id 'menu.quit' has an empty text in app_zh_CN.ts"},
    };
    // Each case breaks the Chinese file in a single way against the same English file, and expects
    // exit code 1 and a fault text naming the id and the file.
    for (const auto& c : cases) {
        const Outcome outcome = check(kEnglish, c.chinese);
        EXPECT_EQ(outcome.exitCode, 1) << c.name;
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(c.fault))) << c.name << ": " << outcome.output.toStdString();
    }
}

} // namespace
