; The VoskVPN installer: for the current user (no administrator rights needed to install) or for
; every user of the machine, a Start-menu entry, an uninstaller and an entry in the system's list
; of programs. The program registers its qzbvoskapp: link scheme itself at every start.
; makensis -INPUTCHARSET UTF8 -NOCD -DVERSION=5.1.9 -DFILE_VERSION=5.1.9.10519 -DSOURCE_DIR=<program folder>
;          -DFILES_NSH=<file list> -DOUT_FILE=<setup.exe> -DROOT=<repository> installer.nsi
; Silent: /S, with /CurrentUser or /AllUsers; /D=<folder> (last) picks the folder.

; A 64-bit installer for a 64-bit program (it also runs where only 64-bit programs can).
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define APP_NAME "VoskVPN"
!define PUBLISHER "Vosk"
!define APP_EXE "VoskVPN.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_NAME}"
!define SETTINGS_KEY "Software\${APP_NAME}"
; The running program's main window (class and title), found to ask the user to close it first.
!define MAIN_WINDOW_CLASS "VOSKVPN_MAIN_WINDOW"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP_NAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh

Name "${APP_NAME}"
OutFile "${OUT_FILE}"
BrandingText "${APP_NAME} ${VERSION}"

VIProductVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${FILE_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ROOT}/runner/platform/win32/resources/app_icon.ico"
!define MUI_UNICON "${ROOT}/runner/platform/win32/resources/app_icon.ico"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
; The program asks for administrator rights: started through the shell, so Windows can ask.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The program's five languages; the system's language picks one.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "Korean"

;  NSIS ships no Korean texts for the install-mode page.
LangString MULTIUSER_TEXT_INSTALLMODE_TITLE ${LANG_KOREAN} "설치 방식 선택"
LangString MULTIUSER_TEXT_INSTALLMODE_SUBTITLE ${LANG_KOREAN} "$(^NameDA)을(를) 설치할 사용자를 선택하세요."
LangString MULTIUSER_INNERTEXT_INSTALLMODE_TOP ${LANG_KOREAN} "이 컴퓨터의 모든 사용자에게 설치할지, 현재 사용자에게만 설치할지 선택하세요. $(^ClickNext)"
LangString MULTIUSER_INNERTEXT_INSTALLMODE_ALLUSERS ${LANG_KOREAN} "이 컴퓨터의 모든 사용자에게 설치"
LangString MULTIUSER_INNERTEXT_INSTALLMODE_CURRENTUSER ${LANG_KOREAN} "현재 사용자에게만 설치"

LangString CloseProgram ${LANG_ENGLISH} "${APP_NAME} is running. Quit it from its tray menu, then choose Retry."
LangString CloseProgram ${LANG_SIMPCHINESE} "${APP_NAME} 正在运行。请从托盘菜单退出后点击“重试”。"
LangString CloseProgram ${LANG_TRADCHINESE} "${APP_NAME} 正在執行。請從系統匣選單結束後按「重試」。"
LangString CloseProgram ${LANG_JAPANESE} "${APP_NAME} が実行中です。トレイメニューから終了してから［再試行］を選んでください。"
LangString CloseProgram ${LANG_KOREAN} "${APP_NAME}이(가) 실행 중입니다. 트레이 메뉴에서 종료한 후 [다시 시도]를 누르세요."

; The installed files and folders (VOSK_INSTALL_FILES, VOSK_REMOVE_FILES, INSTALLED_KB).
!include "${FILES_NSH}"

; Files in use can't be replaced: wait for the user to quit the program (a silent run gives up).
!macro WAIT_FOR_PROGRAM_EXIT
  ${Do}
    FindWindow $0 "${MAIN_WINDOW_CLASS}" "${APP_NAME}"
    ${If} $0 == 0
      ${ExitDo}
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(CloseProgram)" IDRETRY retry
    Quit
    retry:
  ${Loop}
!macroend

Function StartProgram
  ExecShell "" "$INSTDIR\${APP_EXE}"
FunctionEnd

Function .onInit
  !insertmacro MULTIUSER_INIT
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${APP_NAME} needs 64-bit Windows." /SD IDOK
    Quit
  ${EndIf}
  SetRegView 64
  !insertmacro WAIT_FOR_PROGRAM_EXIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  SetRegView 64
  !insertmacro WAIT_FOR_PROGRAM_EXIT
FunctionEnd

Section "${APP_NAME}" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro VOSK_INSTALL_FILES
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0

  ; SHCTX is HKCU for a per-user install and HKLM for every user (MultiUser sets it).
  WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${APP_EXE}$\",0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\Uninstall.exe$\" /$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\Uninstall.exe$\" /$MultiUser.InstallMode /S"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${INSTALLED_KB}
SectionEnd

Section "Uninstall"
  ; Only what the installer put there: a folder the user chose may hold other files.
  !insertmacro VOSK_REMOVE_FILES
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  ; The program's own registrations: its link scheme (for this user) and its log-on task.
  ReadRegStr $0 HKCU "Software\Classes\qzbvoskapp\shell\open\command" ""
  StrLen $1 "$\"$INSTDIR\${APP_EXE}$\""
  StrCpy $2 $0 $1
  ${If} $2 == "$\"$INSTDIR\${APP_EXE}$\""
    DeleteRegKey HKCU "Software\Classes\qzbvoskapp"
  ${EndIf}
  nsExec::Exec '"$SYSDIR\schtasks.exe" /Delete /TN "${APP_NAME}" /F'
  Pop $0

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${SETTINGS_KEY}"
SectionEnd
