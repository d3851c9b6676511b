; The Windows installer: rootbrawl.exe and its res\ directory under Program
; Files, the registry value "path" under HKLM\SOFTWARE\libtorvid\quokka26
; that names the data directory for the engine, a Start menu entry, and an
; uninstaller listed with the installed programs that removes all of it.
;
; Made by the Windows build (makensis), which defines:
;   VERSION   the game's version, three numbers
;   EXE       the executable to install
;   ICON      the game's icon (.ico)
;   RESFILES  an include file with the macros RES_INSTALL and RES_UNINSTALL,
;             one File and one Delete per data file
;   LICENCE   the licence as text, shown on the licence page
;   SIDEBAR   the picture beside the welcome and finish pages (164 x 314 BMP)
;   OUTFILE   the installer to write
; Silent use: rootbrawl-setup.exe /S [/D=directory]; uninstall.exe /S.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "Rootbrawl"
!define DATA_KEY "SOFTWARE\libtorvid\quokka26"
!define LIBTORVID_KEY "SOFTWARE\libtorvid"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Rootbrawl"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "CompanyName" "ostbitkrew"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 ostbitkrew"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "${RESFILES}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDEBAR}"
!define MUI_WELCOMEPAGE_TITLE "Welcome to ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "Rootbrawl is a party game for up to four players on a local network: four dictators, their favourite root vegetables, and Drubnik's back yard.$\r$\n$\r$\nThis will install ${PRODUCT} on your computer.$\r$\n$\r$\nClick Next to continue."
!define MUI_LICENSEPAGE_TEXT_TOP "Rootbrawl is free software under the zlib licence."
!define MUI_LICENSEPAGE_BUTTON "&Next >"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You may use, change and pass on Rootbrawl under these terms. Click Next to continue."
; "Run Rootbrawl" starts the game as the user who is logged in, not with the
; installer's administrator rights: Explorer, which runs as that user,
; starts it.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION RunAsUser
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function RunAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\rootbrawl.exe"'
FunctionEnd

Section "Rootbrawl"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "/oname=rootbrawl.exe" "${EXE}"
  !insertmacro RES_INSTALL
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The engine reads its data directory from here; the game's files lie in
  ; res\ below it.
  WriteRegStr HKLM "${DATA_KEY}" "path" "$INSTDIR"

  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\rootbrawl.exe" "" "$INSTDIR\rootbrawl.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "ostbitkrew"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\rootbrawl.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Only what the installer put there goes: the directory itself only when
; nothing else is left in it.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro RES_UNINSTALL
  Delete "$INSTDIR\rootbrawl.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegValue HKLM "${DATA_KEY}" "path"
  DeleteRegKey /ifempty HKLM "${DATA_KEY}"
  DeleteRegKey /ifempty HKLM "${LIBTORVID_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; Each player's own directory (%APPDATA%\quokka26, made by the game) is
  ; left alone: the uninstaller runs elevated, possibly as another account
  ; than the players', and what a player keeps there is theirs.
SectionEnd
