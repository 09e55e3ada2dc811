; Glideon's per-user installer: no administrator rights, installs into
; %LOCALAPPDATA%\Programs\Glideon, a Start-menu shortcut, an entry under the user's
; "Apps & features", and an uninstaller. Made by scripts/package-windows.sh:
;   makensis -DVERSION=1.2.3 -DSTAGE=<folder to install> -DICON=<glideon.ico>
;            -DPUBLISHER=... -DOUTFILE=<setup.exe> glideon.nsi
; /S installs and uninstalls silently; /D=<folder> (last on the command line) picks the folder.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Glideon"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; What a running Glideon holds for this user's session, and the event that asks it to end
; (src/core/platform/windows/single_instance_windows.cpp).
!define INSTANCE_MUTEX "Local\Glideon.Instance"
!define QUIT_EVENT "Local\Glideon.Quit"
!define SYNCHRONIZE 0x00100000
!define EVENT_MODIFY_STATE 0x0002

Name "Glideon"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Glideon"
; An upgrade goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Glideon ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Glideon"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Glideon ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\glideon.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunGlideon)"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString RunGlideon ${LANG_ENGLISH} "Start Glideon"
LangString RunGlideon ${LANG_SIMPCHINESE} "启动 Glideon"
LangString GlideonRunning ${LANG_ENGLISH} "Glideon is running. Setup closes it before it replaces or removes its files; phones connected to it are disconnected."
LangString GlideonRunning ${LANG_SIMPCHINESE} "Glideon 正在运行。安装程序将先关闭它，再替换或删除它的文件；已连接的手机会断开。"
LangString GlideonStillRunning ${LANG_ENGLISH} "Glideon could not be closed, so nothing was changed. End it with its tray icon's menu (退出) and run this again."
LangString GlideonStillRunning ${LANG_SIMPCHINESE} "无法关闭 Glideon，因此未做任何更改。请通过托盘图标菜单“退出”结束它，然后重新运行。"
LangString GlideonInUse ${LANG_ENGLISH} "$INSTDIR\glideon.exe is in use (a Glideon started from there is still running), so nothing was changed. Close it and press Retry."
LangString GlideonInUse ${LANG_SIMPCHINESE} "$INSTDIR\glideon.exe 正在使用中（从该位置启动的 Glideon 仍在运行），因此未做任何更改。请关闭它后点击“重试”。"

; Ends the running Glideon of this user (through the event it waits for) and makes sure that
; glideon.exe in $INSTDIR can be replaced. Nothing has been changed when this gives up: the
; installer then ends with exit code 2.
!macro CLOSE_GLIDEON prefix
Function ${prefix}CloseGlideon
  System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_MUTEX}") p.r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "$(GlideonRunning)" /SD IDOK IDOK close
    SetErrorLevel 2
    Quit
    close:
    DetailPrint "Closing the running Glideon"
    System::Call 'kernel32::OpenEventW(i ${EVENT_MODIFY_STATE}, i 0, w "${QUIT_EVENT}") p.r1'
    ${If} $1 P<> 0
      System::Call 'kernel32::SetEvent(p r1)'
      System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    StrCpy $2 0
    ${Do}
      Sleep 250
      System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_MUTEX}") p.r0'
      ${If} $0 P= 0
        ${Break}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r0)'
      IntOp $2 $2 + 1
    ${LoopUntil} $2 >= 40
    ${If} $0 P<> 0
      MessageBox MB_OK|MB_ICONSTOP "$(GlideonStillRunning)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  ; A copy started from this folder by an older version, or one just ending: Windows keeps a
  ; running program's file open, so it cannot be deleted until the process is gone.
  ${If} ${FileExists} "$INSTDIR\glideon.exe"
    StrCpy $2 0
    retry:
    ClearErrors
    Delete "$INSTDIR\glideon.exe"
    ${If} ${Errors}
      IntOp $2 $2 + 1
      ${If} $2 < 20
        Sleep 250
        Goto retry
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(GlideonInUse)" /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CLOSE_GLIDEON ""
!insertmacro CLOSE_GLIDEON "un."

Section "Glideon"
  Call CloseGlideon
  SetOutPath "$INSTDIR"
  ; What an older version shipped and this one may not: its files go first, nothing else does.
  RMDir /r "$INSTDIR\data\glideon_assets"
  RMDir /r "$INSTDIR\licenses"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Glideon.lnk" "$INSTDIR\glideon.exe" "" "$INSTDIR\glideon.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Glideon"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\glideon.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Call un.CloseGlideon
  ; The start-with-Windows value, when it starts this copy (with or without quotes); a value
  ; that starts another copy of Glideon is that copy's.
  ReadRegStr $0 HKCU "${RUN_KEY}" "Glideon"
  ${If} $0 == "$INSTDIR\glideon.exe"
  ${OrIf} $0 == '"$INSTDIR\glideon.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "Glideon"
  ${EndIf}

  Delete "$SMPROGRAMS\Glideon.lnk"
  Delete "$INSTDIR\glideon.exe"
  Delete "$INSTDIR\NOTICE.txt"
  RMDir /r "$INSTDIR\data\glideon_assets"
  RMDir "$INSTDIR\data"
  RMDir /r "$INSTDIR\licenses"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever else the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The desktop app's own settings (the https QR code switch), kept by Qt under this key.
  DeleteRegKey HKCU "Software\Glideon"

  ; The private keys of the user's local certificate authority and of the server certificate it
  ; signs: phones that trust the authority would trust whatever its key signs. Their
  ; certificates go with them, and any file a write left half-way. The folder goes only when
  ; nothing else is left in it.
  Delete "$APPDATA\Glideon\ca.key"
  Delete "$APPDATA\Glideon\server.key"
  Delete "$APPDATA\Glideon\ca.crt"
  Delete "$APPDATA\Glideon\server.crt"
  Delete "$APPDATA\Glideon\.*.tmp"
  RMDir "$APPDATA\Glideon"
SectionEnd
