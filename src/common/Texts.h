#pragma once

// The interface texts, in English and Simplified Chinese, for C++ and QML alike.
//
// Every text has a dotted id ("menu.quit"). C++ reads it with qtTrId("menu.quit")
// and QML with qsTrId("menu.quit"); a number that chooses the plural form goes as
// the second argument (qtTrId("recent.notesCount", n), "%n" in the text). An id
// without a text comes back as the id itself, so a gap shows up visibly instead of
// as an empty label. Both languages live in src/common/translations/*.ts; the
// build fails when an id used in the sources lacks either language, or when the
// two languages' placeholders differ.
//
// Main thread only. Install once at start-up, before any view is loaded (a QML
// engine created earlier shows the old texts until it is retranslated).

namespace corvandle::texts {

enum class Language {
    English,
    SimplifiedChinese,
};

// Makes `language` the one qtTrId and qsTrId answer in, replacing the texts
// installed before. False (and nothing installed) when the texts are missing
// from the program's resources, which only a broken build can cause.
bool install(Language language);

} // namespace corvandle::texts
