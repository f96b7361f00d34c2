#pragma once

// What identifies a known application on Linux. The program names applications
// by one canonical identifier each ("us.zoom.xos", "org.mozilla.firefox"); the
// call detector's tables use those. This one table says which Linux evidence
// stands for each: the executable's file name, the Flatpak application id, the
// X11 window class. Identifiers with no Linux counterpart have no evidence and
// so never match.

#include <QString>
#include <QStringView>

namespace corvandle::integration {

// The identifier whose executable has this file name (case-sensitive, as file
// names are), or empty.
QString applicationForExecutable(QStringView fileName);

// The identifier of a Flatpak application id, or empty.
QString applicationForFlatpakId(QStringView appId);

// The identifier for a window's WM_CLASS instance or class name (case
// ignored), or empty.
QString applicationForWindowClass(QStringView instanceName, QStringView className);

// The Flatpak application id in the text of /proc/PID/cgroup ("...
// /app-flatpak-<app id>-<number>.scope"), or empty for a process outside
// Flatpak.
QString flatpakIdFromCgroup(QStringView cgroupText);

} // namespace corvandle::integration
