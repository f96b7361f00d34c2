/*
 * Carries out a recording row's desktop actions: revealing its audio file, opening its team web
 * page and copying its notes. Each action does nothing without a desktop target, then hands it a
 * value built from the item, skipping when that value is absent.
 */
#include "library/MacSyncCoordinator.h"

#include "library/RecordingRowActions.h"

#include <QFileInfo>

namespace corvandle::library {

void MacSyncCoordinator::revealInFinder(const MacRecordingItem& item)
{
    DesktopActions* desktop = m_rowActionTargets.desktop.get();
    if (!desktop)
        return;
    const std::optional<QString> file = audioFilePath(item);
    // A path that is absent or names no regular file falls back to opening the whole audio
    // directory.
    if (file && QFileInfo(*file).isFile())
        desktop->revealFile(*file);
    else
        desktop->openFolder(m_audioDirectory);
}

void MacSyncCoordinator::openTeamWebPage(const MacRecordingItem& item)
{
    DesktopActions* desktop = m_rowActionTargets.desktop.get();
    if (!desktop)
        return;
    if (const std::optional<QUrl> page = teamWebPageURL(m_rowActionTargets.webAppBaseURL, item))
        desktop->openUrl(*page);
}

void MacSyncCoordinator::copyNotesToPasteboard(const MacRecordingItem& item)
{
    DesktopActions* desktop = m_rowActionTargets.desktop.get();
    if (!desktop)
        return;
    if (const std::optional<QString> text = copiedNotesText(item))
        desktop->setClipboardText(*text);
}

} // namespace corvandle::library
