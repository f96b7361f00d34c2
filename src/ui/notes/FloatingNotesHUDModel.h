#pragma once

// What the floating live-notes panel shows and does, for its QML view
// (FloatingNotesHUDView.qml). One model per panel: a fresh panel starts with
// an empty note draft. Every control calls the coordinator, which decides what
// the call does in the recording's state.
//
// Main thread.

#include <QObject>
#include <QString>

namespace corvandle::app {
class CorvandleMacCoordinator;
}

namespace corvandle::ui {

class FloatingNotesHUDModel : public QObject {
    Q_OBJECT

    // The orange dot and the resume button while paused; the crimson dot and
    // the pause button otherwise.
    Q_PROPERTY(bool paused READ paused NOTIFY recordingChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY recordingChanged)
    Q_PROPERTY(bool systemMeterActive READ systemMeterActive NOTIFY recordingChanged)
    Q_PROPERTY(qreal systemMeterHeight READ systemMeterHeight NOTIFY recordingChanged)
    Q_PROPERTY(bool micMeterActive READ micMeterActive NOTIFY recordingChanged)
    Q_PROPERTY(qreal micMeterHeight READ micMeterHeight NOTIFY recordingChanged)
    Q_PROPERTY(QString title READ title NOTIFY recordingChanged)
    Q_PROPERTY(QString pauseSymbol READ pauseSymbol NOTIFY recordingChanged)
    Q_PROPERTY(QString pauseToolTip READ pauseToolTip NOTIFY recordingChanged)
    // The number of notes and bookmarks, or the bookmark text while there are none.
    Q_PROPERTY(QString bookmarkText READ bookmarkText NOTIFY recordingChanged)
    Q_PROPERTY(QString noteDraft READ noteDraft WRITE setNoteDraft NOTIFY noteDraftChanged)
    // The return button: only while the draft holds more than white space.
    Q_PROPERTY(bool returnButtonShown READ returnButtonShown NOTIFY noteDraftChanged)

public:
    // The meter's height is 12 points at full level.
    static constexpr qreal kMeterHeight = 12.0;
    static constexpr qreal kMeterStub = 2.5;

    explicit FloatingNotesHUDModel(app::CorvandleMacCoordinator& coordinator, QObject* parent = nullptr);
    ~FloatingNotesHUDModel() override;

    // A meter's fill: max(level x 12, 2.5) while its track records, else the stub.
    static qreal meterFillHeight(bool active, float level);

    bool paused() const;
    QString elapsedText() const;
    bool systemMeterActive() const;
    qreal systemMeterHeight() const;
    bool micMeterActive() const;
    qreal micMeterHeight() const;
    QString title() const;
    QString pauseSymbol() const;
    QString pauseToolTip() const;
    QString bookmarkText() const;
    QString noteDraft() const { return m_noteDraft; }
    void setNoteDraft(const QString& draft);
    bool returnButtonShown() const;

    Q_INVOKABLE void togglePause();
    // Stops the recording in a task of its own that nobody waits for.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void addBookmark();
    // The draft trimmed of white space becomes a note and the field empties;
    // a draft of white space only stays as it is and adds nothing.
    Q_INVOKABLE void submitNote();

signals:
    void recordingChanged();
    void noteDraftChanged();

private:
    app::CorvandleMacCoordinator& m_coordinator;
    QString m_noteDraft;
};

} // namespace corvandle::ui
