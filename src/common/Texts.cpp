/*
 * Loads the chosen language's texts from the program's resources into a new QTranslator and swaps
 * it in for the one installed before. A function-local static owns the installed translator, so
 * the old one is removed from the application before being destroyed.
 */
#include "common/Texts.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace corvandle::texts {

namespace {

std::unique_ptr<QTranslator>& installedTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

bool install(Language language)
{
    auto translator = std::make_unique<QTranslator>();
    const QString file = language == Language::SimplifiedChinese ? QStringLiteral(":/i18n/corvandle_zh_CN.qm")
                                                                 : QStringLiteral(":/i18n/corvandle_en.qm");
    // A failed load returns before anything is touched, so the earlier translator stays installed
    // and in use.
    if (!translator->load(file))
        return false;
    std::unique_ptr<QTranslator>& current = installedTranslator();
    if (current)
        QCoreApplication::removeTranslator(current.get());
    QCoreApplication::installTranslator(translator.get());
    current = std::move(translator);
    return true;
}

} // namespace corvandle::texts
