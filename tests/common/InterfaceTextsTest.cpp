// What the interface texts of both languages say: the program runs on Linux,
// so no text sends the user to a place of another system.

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

struct Text {
    QString id;
    QString text;
};

// Every translation (each plural form on its own) of a .ts file.
std::vector<Text> textsOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<Text> texts;
    QXmlStreamReader xml(&file);
    QString id;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("message"))
            id = xml.attributes().value(QLatin1String("id")).toString();
        else if (xml.name() == QLatin1String("numerusform")
                 || (xml.name() == QLatin1String("translation")
                     && xml.attributes().value(QLatin1String("type")).isEmpty()))
            texts.push_back({id, xml.readElementText(QXmlStreamReader::IncludeChildElements)});
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return texts;
}

TEST(InterfaceTexts, NameNoPlaceOfAnotherSystemInEitherLanguage)
{
    // The Mac and its places, in English and as Chinese interfaces call them,
    // and its Command key.
    const QRegularExpression otherSystem(QStringLiteral(
        "\\bMac\\b|macOS|Menu ?Bar|menu bar|Finder|iCloud|System Settings|System Preferences|Dock\\b|"
        "菜单栏|访达|系统设置|系统偏好设置|程序坞|\u2318"));
    for (const char* path : {CORVANDLE_TEXTS_EN, CORVANDLE_TEXTS_ZH_CN}) {
        const std::vector<Text> texts = textsOf(QString::fromUtf8(path));
        ASSERT_GT(texts.size(), 100u) << path;
        for (const Text& text : texts)
            EXPECT_FALSE(otherSystem.match(text.text).hasMatch())
                << path << ": " << text.id.toStdString() << " = " << text.text.toStdString();
    }
}

} // namespace
