<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="Corvandle">
        <source></source>
        <translation>Corvandle</translation>
    </message>
    <message id="Apple">
        <source></source>
        <translation>Apple</translation>
    </message>
    <message id="Google">
        <source></source>
        <translation>Google</translation>
    </message>
    <message id="G">
        <source></source>
        <translation>G</translation>
    </message>
    <message id="auth.title">
        <source></source>
        <translation>Sign in to Corvandle</translation>
    </message>
    <message id="auth.subtitle">
        <source></source>
        <translation>Use the same account as on your phone or the web, so every recording syncs by itself.</translation>
    </message>
    <message id="auth.orEmail">
        <source></source>
        <translation>or with email</translation>
    </message>
    <message id="auth.emailPlaceholder">
        <source></source>
        <translation>Email</translation>
    </message>
    <message id="auth.passwordPlaceholder">
        <source></source>
        <translation>Password</translation>
    </message>
    <message id="auth.continue">
        <source></source>
        <translation>Continue</translation>
    </message>
    <message id="auth.waitingForBrowser">
        <source></source>
        <translation>Finish signing in in your browser.</translation>
    </message>
    <message id="auth.cancelBrowser">
        <source></source>
        <translation>Cancel</translation>
    </message>
    <message id="menu.help">
        <source></source>
        <translation>Account and settings</translation>
    </message>
    <message id="menu.preferences">
        <source></source>
        <translation>Preferences…</translation>
    </message>
    <message id="menu.refreshStatus">
        <source></source>
        <translation>Refresh Account</translation>
    </message>
    <message id="menu.signOut">
        <source></source>
        <translation>Sign Out</translation>
    </message>
    <message id="menu.quit">
        <source></source>
        <translation>Quit Corvandle</translation>
    </message>
    <message id="menu.setupGuide">
        <source></source>
        <translation>Setup Guide…</translation>
    </message>
    <message id="pref.title">
        <source></source>
        <translation>Preferences</translation>
    </message>
    <message id="pref.section.general">
        <source></source>
        <translation>General</translation>
    </message>
    <message id="pref.launchAtLogin">
        <source></source>
        <translation>Launch at login</translation>
    </message>
    <message id="pref.autoDetectMeetings">
        <source></source>
        <translation>Detect meetings automatically</translation>
    </message>
    <message id="pref.hotkeys">
        <source></source>
        <translation>Global shortcuts</translation>
    </message>
    <message id="pref.calendarReminder">
        <source></source>
        <translation>Remind me before meetings</translation>
    </message>
    <message id="pref.section.audio">
        <source></source>
        <translation>Audio</translation>
    </message>
    <message id="pref.microphone">
        <source></source>
        <translation>Microphone</translation>
    </message>
    <message id="pref.mic.systemDefault">
        <source></source>
        <translation>System default</translation>
    </message>
    <message id="pref.section.permissions">
        <source></source>
        <translation>Permissions</translation>
    </message>
    <message id="perm.microphone">
        <source></source>
        <translation>Microphone</translation>
    </message>
    <message id="perm.systemAudio">
        <source></source>
        <translation>System audio</translation>
    </message>
    <message id="perm.calendar">
        <source></source>
        <translation>Calendar</translation>
    </message>
    <message id="perm.openSettings">
        <source></source>
        <translation>Open Settings</translation>
    </message>
    <message id="perm.noSettings.sound">
        <source></source>
        <translation>No sound settings app found. Open your desktop&apos;s sound settings (e.g. pavucontrol).</translation>
    </message>
    <message id="perm.noSettings.calendar">
        <source></source>
        <translation>No calendar settings app found. Add your calendar in Evolution or GNOME Online Accounts.</translation>
    </message>
    <message id="pref.section.updates">
        <source></source>
        <translation>App Updates</translation>
    </message>
    <message id="pref.update.check">
        <source></source>
        <translation>Check Updates</translation>
    </message>
    <message id="pref.update.download">
        <source></source>
        <translation>Update</translation>
    </message>
    <message id="pref.version">
        <source></source>
        <translation>Corvandle v%1</translation>
    </message>
    <message id="dest.personal.full">
        <source></source>
        <translation>My Cloud Library</translation>
    </message>
    <message id="dest.personal.short">
        <source></source>
        <translation>My Library</translation>
    </message>
    <message id="dest.team.full">
        <source></source>
        <translation>Team: %1</translation>
    </message>
    <message id="folder.root">
        <source></source>
        <translation>No folder</translation>
    </message>
    <message id="source.system">
        <source></source>
        <translation>System</translation>
    </message>
    <message id="source.mic">
        <source></source>
        <translation>Mic</translation>
    </message>
    <message id="recorder.titlePlaceholder">
        <source></source>
        <translation>Meeting title (optional)</translation>
    </message>
    <message id="recorder.start">
        <source></source>
        <translation>Start Recording</translation>
    </message>
    <message id="recorder.hotkeyHint">
        <source></source>
        <translation>Super+Shift+R</translation>
    </message>
    <message id="recorder.bookmarkHotkeyHint">
        <source></source>
        <translation>Super+Shift+M</translation>
    </message>
    <message id="recorder.pause">
        <source></source>
        <translation>Pause</translation>
    </message>
    <message id="recorder.resume">
        <source></source>
        <translation>Resume</translation>
    </message>
    <message id="recorder.stopAndSync">
        <source></source>
        <translation>Stop &amp; Sync</translation>
    </message>
    <message id="recorder.showHUD">
        <source></source>
        <translation>Show notes panel</translation>
    </message>
    <message id="recording.defaultTitle">
        <source></source>
        <translation>Meeting %1</translation>
    </message>
    <message id="recording.recoveredTitle">
        <source></source>
        <translation>Recovered recording</translation>
    </message>
    <message id="library.folderUnusable">
        <source></source>
        <translation>The My Library folder cannot be used: make sure it can be created and written to (%1).</translation>
    </message>
    <message id="meter.system">
        <source></source>
        <translation>System</translation>
    </message>
    <message id="meter.mic">
        <source></source>
        <translation>Mic</translation>
    </message>
    <message id="notes.bookmark">
        <source></source>
        <translation>Bookmark</translation>
    </message>
    <message id="notes.bookmarked">
        <source></source>
        <translation>Bookmark</translation>
    </message>
    <message id="notes.placeholder">
        <source></source>
        <translation>Type a note, press Return</translation>
    </message>
    <message id="hud.stop">
        <source></source>
        <translation>Stop</translation>
    </message>
    <message id="hud.bookmarkHelp">
        <source></source>
        <translation>Bookmark this moment</translation>
    </message>
    <message id="detected.banner">
        <source></source>
        <translation>%1 call detected</translation>
    </message>
    <message id="calendar.connect">
        <source></source>
        <translation>Connect</translation>
    </message>
    <message id="calendar.connectHint">
        <source></source>
        <translation>Connect your calendar to name recordings</translation>
    </message>
    <message id="calendar.record">
        <source></source>
        <translation>Record</translation>
    </message>
    <message id="calendar.now">
        <source></source>
        <translation>Now</translation>
    </message>
    <message id="calendar.inMinutes">
        <source></source>
        <translation>In %1 min</translation>
    </message>
    <message id="calendar.inHours">
        <source></source>
        <translation>In %1 h</translation>
    </message>
    <message id="calendar.timeLine">
        <source></source>
        <translation>%1 · %2</translation>
    </message>
    <message id="recent.title">
        <source></source>
        <translation>Recent</translation>
    </message>
    <message id="recent.empty">
        <source></source>
        <translation>No recordings yet</translation>
    </message>
    <message id="recent.notesCount" numerus="yes">
        <source></source>
        <translation>
            <numerusform>%n note</numerusform>
            <numerusform>%n notes</numerusform>
        </translation>
    </message>
    <message id="recent.openWeb">
        <source></source>
        <translation>Open in web app</translation>
    </message>
    <message id="recent.resync">
        <source></source>
        <translation>Sync again</translation>
    </message>
    <message id="recent.revealFinder">
        <source></source>
        <translation>Show in file manager</translation>
    </message>
    <message id="recent.copyText">
        <source></source>
        <translation>Copy</translation>
    </message>
    <message id="recent.copied">
        <source></source>
        <translation>Copied</translation>
    </message>
    <message id="sync.pending">
        <source></source>
        <translation>Waiting</translation>
    </message>
    <message id="sync.transcribing">
        <source></source>
        <translation>Transcribing</translation>
    </message>
    <message id="sync.syncing">
        <source></source>
        <translation>Syncing</translation>
    </message>
    <message id="sync.synced">
        <source></source>
        <translation>Synced</translation>
    </message>
    <message id="notif.preMeeting.title">
        <source></source>
        <translation>%1 starts soon</translation>
    </message>
    <message id="notif.preMeeting.body">
        <source></source>
        <translation>Click to start recording.</translation>
    </message>
    <message id="notif.meetingDetected.title">
        <source></source>
        <translation>%1 call detected</translation>
    </message>
    <message id="notif.meetingDetected.body">
        <source></source>
        <translation>Record this meeting with Corvandle?</translation>
    </message>
    <message id="notif.action.startRecording">
        <source></source>
        <translation>Start Recording</translation>
    </message>
    <message id="recording.warning.systemAudioStopped">
        <source></source>
        <translation>System audio stopped — the recording goes on with the microphone only.</translation>
    </message>
    <message id="recording.warning.audioLost">
        <source></source>
        <translation>The disk could not keep up with the recording, so a moment of audio was lost.</translation>
    </message>
    <message id="recording.warning.crashSafeCopyStopped">
        <source></source>
        <translation>The recording goes on without its crash-safe copy, which can no longer be written to the disk (it may be full).</translation>
    </message>
    <message id="recording.warning.microphoneStopped">
        <source></source>
        <translation>The microphone stopped sending sound (it may have been unplugged, or the sound server restarted). What was recorded until now is kept: stop the recording to save it.</translation>
    </message>
    <message id="recording.warning.diskWriteFailed">
        <source></source>
        <translation>The recording can no longer be written to the disk (it may be full). What was recorded until now is kept.</translation>
    </message>
    <message id="update.checking">
        <source></source>
        <translation>Checking for updates…</translation>
    </message>
    <message id="update.available">
        <source></source>
        <translation>Update available (v%1)</translation>
    </message>
    <message id="update.upToDate">
        <source></source>
        <translation>Up to date (v%1)</translation>
    </message>
    <message id="update.failed">
        <source></source>
        <translation>Could not check for updates</translation>
    </message>
    <message id="welcome.windowTitle">
        <source></source>
        <translation>Corvandle</translation>
    </message>
    <message id="welcome.title">
        <source></source>
        <translation>Corvandle for Linux</translation>
    </message>
    <message id="welcome.subtitle">
        <source></source>
        <translation>Bot-free dual-track capture from your system tray</translation>
    </message>
    <message id="welcome.subtitle.noTray">
        <source></source>
        <translation>Bot-free dual-track capture, ready whenever you are</translation>
    </message>
    <message id="welcome.menuBarChip">
        <source></source>
        <translation>System Tray</translation>
    </message>
    <message id="welcome.signIn.title">
        <source></source>
        <translation>Sign in to Corvandle</translation>
    </message>
    <message id="welcome.signIn.hint">
        <source></source>
        <translation>Use the same account as Corvandle on iPhone or Web for seamless sync.</translation>
    </message>
    <message id="welcome.signIn.apple">
        <source></source>
        <translation>Continue with Apple</translation>
    </message>
    <message id="welcome.signIn.emailLink">
        <source></source>
        <translation>Or sign in with email &amp; password</translation>
    </message>
    <message id="welcome.signedIn">
        <source></source>
        <translation>Signed in</translation>
    </message>
    <message id="welcome.permissions.title">
        <source></source>
        <translation>Permissions &amp; Launch at Login</translation>
    </message>
    <message id="welcome.microphone.subtitle">
        <source></source>
        <translation>Capture your voice alongside calls</translation>
    </message>
    <message id="welcome.microphone.allow">
        <source></source>
        <translation>Allow</translation>
    </message>
    <message id="welcome.systemAudio.subtitle">
        <source></source>
        <translation>Recorded from your sound output; check it in Sound settings</translation>
    </message>
    <message id="welcome.calendar.subtitle">
        <source></source>
        <translation>Auto-name meetings &amp; reminders (optional)</translation>
    </message>
    <message id="welcome.calendar.connect">
        <source></source>
        <translation>Connect</translation>
    </message>
    <message id="welcome.launchAtLogin.subtitle">
        <source></source>
        <translation>Stay ready in the system tray automatically</translation>
    </message>
    <message id="welcome.launchAtLogin.subtitle.noTray">
        <source></source>
        <translation>Stay ready in the background automatically</translation>
    </message>
    <message id="welcome.allowed">
        <source></source>
        <translation>Allowed</translation>
    </message>
    <message id="welcome.find.title">
        <source></source>
        <translation>Where to find Corvandle</translation>
    </message>
    <message id="welcome.find.body">
        <source></source>
        <translation>Click the Corvandle icon in the system tray anytime, or press %1 to record and %2 to bookmark.</translation>
    </message>
    <message id="welcome.find.body.noTray">
        <source></source>
        <translation>Open Corvandle again from the application menu anytime to show its panel, or press %1 to record and %2 to bookmark.</translation>
    </message>
    <message id="welcome.finish">
        <source></source>
        <translation>Finish &amp; Open Tray Panel</translation>
    </message>
    <message id="welcome.finish.noTray">
        <source></source>
        <translation>Finish &amp; Open Panel</translation>
    </message>
</context>
</TS>
