<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <translation>登录 Corvandle</translation>
    </message>
    <message id="auth.subtitle">
        <source></source>
        <translation>使用与手机或网页端相同的账号登录，录音会自动同步。</translation>
    </message>
    <message id="auth.orEmail">
        <source></source>
        <translation>或使用邮箱</translation>
    </message>
    <message id="auth.emailPlaceholder">
        <source></source>
        <translation>邮箱</translation>
    </message>
    <message id="auth.passwordPlaceholder">
        <source></source>
        <translation>密码</translation>
    </message>
    <message id="auth.continue">
        <source></source>
        <translation>继续</translation>
    </message>
    <message id="auth.waitingForBrowser">
        <source></source>
        <translation>请在浏览器中完成登录。</translation>
    </message>
    <message id="auth.cancelBrowser">
        <source></source>
        <translation>取消</translation>
    </message>
    <message id="menu.help">
        <source></source>
        <translation>账号与设置</translation>
    </message>
    <message id="menu.preferences">
        <source></source>
        <translation>偏好设置…</translation>
    </message>
    <message id="menu.refreshStatus">
        <source></source>
        <translation>刷新账号状态</translation>
    </message>
    <message id="menu.signOut">
        <source></source>
        <translation>退出登录</translation>
    </message>
    <message id="menu.quit">
        <source></source>
        <translation>退出 Corvandle</translation>
    </message>
    <message id="menu.setupGuide">
        <source></source>
        <translation>打开设置引导…</translation>
    </message>
    <message id="pref.title">
        <source></source>
        <translation>偏好设置</translation>
    </message>
    <message id="pref.section.general">
        <source></source>
        <translation>通用</translation>
    </message>
    <message id="pref.launchAtLogin">
        <source></source>
        <translation>开机自动启动</translation>
    </message>
    <message id="pref.autoDetectMeetings">
        <source></source>
        <translation>自动识别会议</translation>
    </message>
    <message id="pref.hotkeys">
        <source></source>
        <translation>全局快捷键</translation>
    </message>
    <message id="pref.calendarReminder">
        <source></source>
        <translation>会前提醒</translation>
    </message>
    <message id="pref.section.audio">
        <source></source>
        <translation>音频</translation>
    </message>
    <message id="pref.microphone">
        <source></source>
        <translation>麦克风</translation>
    </message>
    <message id="pref.mic.systemDefault">
        <source></source>
        <translation>系统默认</translation>
    </message>
    <message id="pref.section.permissions">
        <source></source>
        <translation>权限</translation>
    </message>
    <message id="perm.microphone">
        <source></source>
        <translation>麦克风</translation>
    </message>
    <message id="perm.systemAudio">
        <source></source>
        <translation>系统音频</translation>
    </message>
    <message id="perm.calendar">
        <source></source>
        <translation>日历</translation>
    </message>
    <message id="perm.openSettings">
        <source></source>
        <translation>打开设置</translation>
    </message>
    <message id="perm.noSettings.sound">
        <source></source>
        <translation>未找到声音设置程序。请打开桌面的声音设置（例如 pavucontrol）。</translation>
    </message>
    <message id="perm.noSettings.calendar">
        <source></source>
        <translation>未找到日历设置程序。请在 Evolution 或 GNOME 在线帐户中添加日历。</translation>
    </message>
    <message id="pref.section.updates">
        <source></source>
        <translation>软件更新</translation>
    </message>
    <message id="pref.update.check">
        <source></source>
        <translation>检查更新</translation>
    </message>
    <message id="pref.update.download">
        <source></source>
        <translation>下载更新</translation>
    </message>
    <message id="pref.version">
        <source></source>
        <translation>Corvandle v%1</translation>
    </message>
    <message id="dest.personal.full">
        <source></source>
        <translation>我的云端资料库</translation>
    </message>
    <message id="dest.personal.short">
        <source></source>
        <translation>我的资料库</translation>
    </message>
    <message id="dest.team.full">
        <source></source>
        <translation>团队：%1</translation>
    </message>
    <message id="folder.root">
        <source></source>
        <translation>不选文件夹</translation>
    </message>
    <message id="source.system">
        <source></source>
        <translation>系统</translation>
    </message>
    <message id="source.mic">
        <source></source>
        <translation>麦克风</translation>
    </message>
    <message id="recorder.titlePlaceholder">
        <source></source>
        <translation>会议标题（可选）</translation>
    </message>
    <message id="recorder.start">
        <source></source>
        <translation>开始录制</translation>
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
        <translation>暂停</translation>
    </message>
    <message id="recorder.resume">
        <source></source>
        <translation>继续</translation>
    </message>
    <message id="recorder.stopAndSync">
        <source></source>
        <translation>停止并同步</translation>
    </message>
    <message id="recorder.showHUD">
        <source></source>
        <translation>显示笔记面板</translation>
    </message>
    <message id="recording.defaultTitle">
        <source></source>
        <translation>会议 %1</translation>
    </message>
    <message id="recording.recoveredTitle">
        <source></source>
        <translation>恢复的录音</translation>
    </message>
    <message id="library.folderUnusable">
        <source></source>
        <translation>无法使用“我的资料库”文件夹：请确认该文件夹可以创建并写入（%1）。</translation>
    </message>
    <message id="meter.system">
        <source></source>
        <translation>系统</translation>
    </message>
    <message id="meter.mic">
        <source></source>
        <translation>麦克风</translation>
    </message>
    <message id="notes.bookmark">
        <source></source>
        <translation>书签</translation>
    </message>
    <message id="notes.bookmarked">
        <source></source>
        <translation>书签</translation>
    </message>
    <message id="notes.placeholder">
        <source></source>
        <translation>输入笔记，按回车添加</translation>
    </message>
    <message id="hud.stop">
        <source></source>
        <translation>停止</translation>
    </message>
    <message id="hud.bookmarkHelp">
        <source></source>
        <translation>标记此刻</translation>
    </message>
    <message id="detected.banner">
        <source></source>
        <translation>检测到 %1 通话</translation>
    </message>
    <message id="calendar.connect">
        <source></source>
        <translation>连接</translation>
    </message>
    <message id="calendar.connectHint">
        <source></source>
        <translation>连接日历以自动命名录音</translation>
    </message>
    <message id="calendar.record">
        <source></source>
        <translation>录制</translation>
    </message>
    <message id="calendar.now">
        <source></source>
        <translation>正在进行</translation>
    </message>
    <message id="calendar.inMinutes">
        <source></source>
        <translation>%1 分钟后</translation>
    </message>
    <message id="calendar.inHours">
        <source></source>
        <translation>%1 小时后</translation>
    </message>
    <message id="calendar.timeLine">
        <source></source>
        <translation>%1 · %2</translation>
    </message>
    <message id="recent.title">
        <source></source>
        <translation>最近录音</translation>
    </message>
    <message id="recent.empty">
        <source></source>
        <translation>还没有录音</translation>
    </message>
    <message id="recent.notesCount" numerus="yes">
        <source></source>
        <translation>
            <numerusform>%n 条笔记</numerusform>
        </translation>
    </message>
    <message id="recent.openWeb">
        <source></source>
        <translation>在网页端打开</translation>
    </message>
    <message id="recent.resync">
        <source></source>
        <translation>重新同步</translation>
    </message>
    <message id="recent.revealFinder">
        <source></source>
        <translation>在文件管理器中显示</translation>
    </message>
    <message id="recent.copyText">
        <source></source>
        <translation>复制</translation>
    </message>
    <message id="recent.copied">
        <source></source>
        <translation>已复制</translation>
    </message>
    <message id="sync.pending">
        <source></source>
        <translation>等待中</translation>
    </message>
    <message id="sync.transcribing">
        <source></source>
        <translation>转写中</translation>
    </message>
    <message id="sync.syncing">
        <source></source>
        <translation>同步中</translation>
    </message>
    <message id="sync.synced">
        <source></source>
        <translation>已同步</translation>
    </message>
    <message id="notif.preMeeting.title">
        <source></source>
        <translation>%1 即将开始</translation>
    </message>
    <message id="notif.preMeeting.body">
        <source></source>
        <translation>点击开始录音。</translation>
    </message>
    <message id="notif.meetingDetected.title">
        <source></source>
        <translation>检测到 %1 通话</translation>
    </message>
    <message id="notif.meetingDetected.body">
        <source></source>
        <translation>要用 Corvandle 录下这场会议吗？</translation>
    </message>
    <message id="notif.action.startRecording">
        <source></source>
        <translation>开始录音</translation>
    </message>
    <message id="recording.warning.systemAudioStopped">
        <source></source>
        <translation>系统音频已中断，录音将只继续录制麦克风。</translation>
    </message>
    <message id="recording.warning.audioLost">
        <source></source>
        <translation>磁盘写入跟不上录音，有一小段音频丢失了。</translation>
    </message>
    <message id="recording.warning.crashSafeCopyStopped">
        <source></source>
        <translation>录音仍在继续，但已无法写入它的防崩溃备份（磁盘可能已满）。</translation>
    </message>
    <message id="recording.warning.microphoneStopped">
        <source></source>
        <translation>麦克风已停止传送声音（可能已被拔出，或声音服务已重启）。到目前为止录下的内容都会保留，请停止录音以保存。</translation>
    </message>
    <message id="recording.warning.diskWriteFailed">
        <source></source>
        <translation>录音无法再写入磁盘（磁盘可能已满）。到目前为止录下的内容都会保留。</translation>
    </message>
    <message id="update.checking">
        <source></source>
        <translation>正在检查更新…</translation>
    </message>
    <message id="update.available">
        <source></source>
        <translation>发现新版本 v%1</translation>
    </message>
    <message id="update.upToDate">
        <source></source>
        <translation>已是最新版本 (v%1)</translation>
    </message>
    <message id="update.failed">
        <source></source>
        <translation>检查更新失败</translation>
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
        <translation>无 Bot 双轨录制，驻留系统托盘</translation>
    </message>
    <message id="welcome.subtitle.noTray">
        <source></source>
        <translation>无 Bot 双轨录制，随时待命</translation>
    </message>
    <message id="welcome.menuBarChip">
        <source></source>
        <translation>托盘图标</translation>
    </message>
    <message id="welcome.signIn.title">
        <source></source>
        <translation>登录 Corvandle 账号</translation>
    </message>
    <message id="welcome.signIn.hint">
        <source></source>
        <translation>使用与 iPhone / 网页端相同的账号登录，录制后自动同步。</translation>
    </message>
    <message id="welcome.signIn.apple">
        <source></source>
        <translation>通过 Apple 登录</translation>
    </message>
    <message id="welcome.signIn.emailLink">
        <source></source>
        <translation>或使用邮箱密码登录</translation>
    </message>
    <message id="welcome.signedIn">
        <source></source>
        <translation>已登录账号</translation>
    </message>
    <message id="welcome.permissions.title">
        <source></source>
        <translation>录制权限与开机自启</translation>
    </message>
    <message id="welcome.microphone.subtitle">
        <source></source>
        <translation>录制你的本机发言</translation>
    </message>
    <message id="welcome.microphone.allow">
        <source></source>
        <translation>立即授权</translation>
    </message>
    <message id="welcome.systemAudio.subtitle">
        <source></source>
        <translation>录制电脑播放的声音，可在声音设置中查看</translation>
    </message>
    <message id="welcome.calendar.subtitle">
        <source></source>
        <translation>自动识别会议名称与会前提醒（可选）</translation>
    </message>
    <message id="welcome.calendar.connect">
        <source></source>
        <translation>连接</translation>
    </message>
    <message id="welcome.launchAtLogin.subtitle">
        <source></source>
        <translation>开机自动驻留系统托盘，随时一键开录</translation>
    </message>
    <message id="welcome.launchAtLogin.subtitle.noTray">
        <source></source>
        <translation>开机自动在后台待命，随时一键开录</translation>
    </message>
    <message id="welcome.allowed">
        <source></source>
        <translation>已授权</translation>
    </message>
    <message id="welcome.find.title">
        <source></source>
        <translation>平时如何找到 Corvandle？</translation>
    </message>
    <message id="welcome.find.body">
        <source></source>
        <translation>点击系统托盘中的 Corvandle 图标即可展开面板；随时按 %1 快速开停录制，%2 标记重点。</translation>
    </message>
    <message id="welcome.find.body.noTray">
        <source></source>
        <translation>随时从应用程序菜单再次打开 Corvandle 即可展开面板；随时按 %1 快速开停录制，%2 标记重点。</translation>
    </message>
    <message id="welcome.finish">
        <source></source>
        <translation>完成并打开托盘面板</translation>
    </message>
    <message id="welcome.finish.noTray">
        <source></source>
        <translation>完成并打开面板</translation>
    </message>
</context>
</TS>
