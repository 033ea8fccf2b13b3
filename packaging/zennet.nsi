; ZennetSetup.exe, the setup program of the system: Zenset.exe, Zennet.dll, _znsetup.exe,
; Zennet.prc and Readme.txt into one folder, that folder as the App Paths "Path" value of
; Zenset.exe, Start-menu shortcuts, an uninstaller in Add/Remove Programs, and Zenset
; offered at the end (its first start registers the conduit through _znsetup).
;
;   makensis -DBIN=<folder of the five files> -DOUTFILE=<setup program> -DICON=<zenset.ico> zennet.nsi
;
; /S installs silently; /D=<folder> (last, unquoted, blanks allowed) chooses the folder.
; The uninstaller ends the conduit's registration and removes what setup added; the
; handheld users' configurations and news, and a zn.dat beside the program, stay.

Unicode true
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!macro REQUIRE name
  !ifndef ${name}
    !error "usage: makensis -DBIN=<bin folder> -DOUTFILE=<setup program> -DICON=<icon> zennet.nsi"
  !endif
!macroend
!insertmacro REQUIRE BIN
!insertmacro REQUIRE OUTFILE
!insertmacro REQUIRE ICON

!define TITLE "Zennet 1.51"
!define VERSION "1.51"
!define APP_PATHS "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Zenset.exe"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Zennet"
!define MENU_FOLDER "$SMPROGRAMS\Zennet"
; The conduit's creator, as _znsetup registers it.
!define CREATOR "Zvqk"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Zennet"
; A new setup goes where the last one went.
InstallDirRegKey HKLM "${APP_PATHS}" "Path"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${TITLE}, the desktop side of the Zennet newsreader for Palm handhelds: the HotSync conduit that brings your newsgroups to the handheld at every HotSync, and Zenset, the program in which you set up your news server and newsgroups.$\r$\n$\r$\nHotSync Manager must be installed on this computer. Close Zenset if it is running.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${TITLE} has been installed.$\r$\n$\r$\nThe first start of Zenset registers the conduit with HotSync Manager and offers the handheld application for your handhelds."
!define MUI_FINISHPAGE_RUN "$INSTDIR\Zenset.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Zenset now"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\Readme.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the Readme"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Files in use cannot be replaced or removed: a running Zenset (its main window is a dialog
; captioned with the program title) is to be closed first.
!macro ZENSET_CLOSED un
Function ${un}zensetClosed
  check:
  FindWindow $0 "#32770" "${TITLE}"
  ${If} $0 <> 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Zenset is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY check
    Abort "Zenset is running."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ZENSET_CLOSED ""
!insertmacro ZENSET_CLOSED "un."

; The App Paths key in one registry view: the program, and the folder the conduit and
; _znsetup find each other by.
!macro WRITE_APP_PATHS
  WriteRegStr HKLM "${APP_PATHS}" "" "$INSTDIR\Zenset.exe"
  WriteRegStr HKLM "${APP_PATHS}" "Path" "$INSTDIR"
!macroend

Function .onInit
  SetShellVarContext all
FunctionEnd

Section "Zennet"
  SectionIn RO
  Call zensetClosed
  SetOutPath "$INSTDIR"
  File "${BIN}/Zenset.exe"
  File "${BIN}/Zennet.dll"
  File "${BIN}/_znsetup.exe"
  File "${BIN}/Zennet.prc"
  File "${BIN}/Readme.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; Both views, as 32-bit programs (HotSync Manager with the conduit, _znsetup) read the
  ; 32-bit one and 64-bit programs (the shell) the other.
  SetRegView 32
  !insertmacro WRITE_APP_PATHS
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro WRITE_APP_PATHS
    SetRegView 32
  ${EndIf}

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\Zenset.lnk" "$INSTDIR\Zenset.exe" "" "$INSTDIR\Zenset.exe" 0
  CreateShortcut "${MENU_FOLDER}\Readme.lnk" "$INSTDIR\Readme.txt"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Zenset.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  Call un.zensetClosed

  ; HotSync Manager forgets the conduit: the Conduit Manager's call 65 ends the creator's
  ; registration (condmgr.dll binds it by ordinal only). Without a Conduit Manager there is
  ; nothing to end.
  System::Call 'kernel32::LoadLibrary(t "condmgr.dll") p.r0'
  ${If} $0 <> 0
    System::Call 'kernel32::GetProcAddress(p r0, p 65) p.r1'
    ${If} $1 <> 0
      System::Call '::$1(m "${CREATOR}") i.r2 ?c'
      DetailPrint "Conduit registration of ${CREATOR} ended ($2)"
    ${EndIf}
    System::Call 'kernel32::FreeLibrary(p r0)'
  ${EndIf}

  Delete "$INSTDIR\Zenset.exe"
  Delete "$INSTDIR\Zennet.dll"
  Delete "$INSTDIR\_znsetup.exe"
  Delete "$INSTDIR\Zennet.prc"
  Delete "$INSTDIR\Readme.txt"
  ; What Zenset keeps beside itself about this installation: the first-run marker (a new
  ; installation registers the conduit again), the handhelds the application was queued
  ; for (a new installation offers its own application again) and the window's placement.
  ; A zn.dat here is a user's configuration and stays, and with it the folder.
  Delete "$INSTDIR\condmgr.dat"
  Delete "$INSTDIR\users.dat"
  Delete "$INSTDIR\Zenset.dat"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\Zenset.lnk"
  Delete "${MENU_FOLDER}\Readme.lnk"
  RMDir "${MENU_FOLDER}"

  SetRegView 32
  DeleteRegKey HKLM "${APP_PATHS}"
  ${If} ${RunningX64}
    SetRegView 64
    DeleteRegKey HKLM "${APP_PATHS}"
    SetRegView 32
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
