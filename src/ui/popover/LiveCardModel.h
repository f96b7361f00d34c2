#pragma once

// The live card shown while a recording runs: clock, title, the two level
// meters, the last notes, the note field (view state of the popover) and the
// recording's controls.
//
// Main thread only. The engine's tick republishes the clock and both levels
// about 12.5 times a second; each property announces only a real change.

#include "library/MacLiveNote.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace corvandle::app {
class CorvandleMacCoordinator;
} // namespace corvandle::app

namespace corvandle::ui {

class LiveCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool systemMeterActive READ systemMeterActive NOTIFY metersChanged)
    Q_PROPERTY(double systemLevel READ systemLevel NOTIFY metersChanged)
    Q_PROPERTY(bool microphoneMeterActive READ microphoneMeterActive NOTIFY metersChanged)
    Q_PROPERTY(double microphoneLevel READ microphoneLevel NOTIFY metersChanged)
    // The last three notes, oldest first: maps with `time` and `text` (a
    // bookmark's text is the bookmark label).
    Q_PROPERTY(QVariantList lastNotes READ lastNotes NOTIFY lastNotesChanged)
    Q_PROPERTY(QString noteInput READ noteInput WRITE setNoteInput NOTIFY noteInputChanged)

public:
    struct NoteRow {
        QString time;
        QString text;
        friend bool operator==(const NoteRow&, const NoteRow&) = default;
    };

    // The rows of the last three notes (all of them when fewer), in list order.
    static QList<NoteRow> lastNoteRows(const QList<library::MacLiveNote>& notes);
    // One note as a row: its clock time, and its text or the bookmark label
    // when the text is blank.
    static NoteRow noteRow(const library::MacLiveNote& note);
    // The level bar's width in a bar area `areaWidth` wide: the level's share
    // of it while active (none while not), never less than a 3-pt stub.
    Q_INVOKABLE static double meterBarWidth(double areaWidth, double level, bool active);

    explicit LiveCardModel(app::CorvandleMacCoordinator& coordinator, QObject* parent = nullptr);

    bool isPaused() const { return m_isPaused; }
    const QString& elapsedText() const { return m_elapsedText; }
    const QString& title() const { return m_title; }
    bool systemMeterActive() const { return m_systemMeterActive; }
    double systemLevel() const { return m_systemLevel; }
    bool microphoneMeterActive() const { return m_microphoneMeterActive; }
    double microphoneLevel() const { return m_microphoneLevel; }
    QVariantList lastNotes() const;
    const QList<NoteRow>& lastNoteRows() const { return m_lastNotes; }
    const QString& noteInput() const { return m_noteInput; }
    void setNoteInput(const QString& text);

    // Brings up the floating notes panel, only while the engine records.
    Q_INVOKABLE void showNotesPanel();
    Q_INVOKABLE void addBookmark();
    // Return in the note field: adds the trimmed note and empties the field;
    // a blank note adds nothing and leaves the field as it is.
    Q_INVOKABLE void submitNote();
    Q_INVOKABLE void togglePause();
    // Stops the recording and hands it on, as a task the button does not wait for.
    Q_INVOKABLE void stop();

signals:
    void isPausedChanged();
    void elapsedTextChanged();
    void titleChanged();
    void metersChanged();
    void lastNotesChanged();
    void noteInputChanged();

private:
    void refresh();

    app::CorvandleMacCoordinator& m_coordinator;
    bool m_isPaused = false;
    QString m_elapsedText;
    QString m_title;
    bool m_systemMeterActive = false;
    double m_systemLevel = 0.0;
    bool m_microphoneMeterActive = false;
    double m_microphoneLevel = 0.0;
    QList<NoteRow> m_lastNotes;
    QString m_noteInput;
};

} // namespace corvandle::ui
