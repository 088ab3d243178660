; The Windows installer, made by scripts/build-windows with makensis:
;   makensis -DVERSION=1.5 -DSTAGE=<folder of the programs> -DFILES=<list> -DOUTFILE=<installer>
; An installation for the current user alone, with no administrator: the programs go to
; %LOCALAPPDATA%\Programs\Vanterel, a Start-menu entry starts them, Explorer's menu of a file
; and its «Отправить» menu open the file in them, and the uninstaller is listed among the
; user's programs. The password file is the user's, in %APPDATA%\Vanterel,
; where the program puts it on its first start: neither an update nor the uninstaller touch it.

; A 64-bit installer for the 64-bit programs (and for Wine without its 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vanterel"
; Explorer's menu of every file, for this user alone.
!define ENCRYPT_KEY "Software\Classes\*\shell\Vanterel.Encrypt"
!define DECRYPT_KEY "Software\Classes\*\shell\Vanterel.Decrypt"

Name "Vanterel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vanterel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Vanterel ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "Vanterel"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка Vanterel"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Vanterel"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\vanterel.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Vanterel"
    SetOutPath "$INSTDIR"
    ; The programs, their libraries, the licences and the default password file md5.default.
    ; The program opens the window its name asks for, so it is also installed as
    ; vanterel-encrypt.exe and vanterel-decrypt.exe, for the menu's entries; the copies come
    ; right after the program, where the compression finds them again and stores next to
    ; nothing.
    File "${STAGE}/vanterel.exe"
    File "/oname=vanterel-encrypt.exe" "${STAGE}/vanterel.exe"
    File "/oname=vanterel-decrypt.exe" "${STAGE}/vanterel.exe"
    File /r /x vanterel.exe "${STAGE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Vanterel.lnk" "$INSTDIR\vanterel.exe" "" "$INSTDIR\vanterel.exe" 0

    ; «Зашифровать (Vanterel)» and «Расшифровать (Vanterel)» on a file's menu, each starting
    ; the program with the file's full path as its only argument; and «Отправить» → Vanterel,
    ; which hands it every file chosen, the window chosen by each file's name.
    WriteRegStr HKCU "${ENCRYPT_KEY}" "" "Зашифровать (Vanterel)"
    WriteRegStr HKCU "${ENCRYPT_KEY}" "Icon" "$INSTDIR\vanterel.exe,0"
    WriteRegStr HKCU "${ENCRYPT_KEY}\command" "" '"$INSTDIR\vanterel-encrypt.exe" "%1"'
    WriteRegStr HKCU "${DECRYPT_KEY}" "" "Расшифровать (Vanterel)"
    WriteRegStr HKCU "${DECRYPT_KEY}" "Icon" "$INSTDIR\vanterel.exe,0"
    WriteRegStr HKCU "${DECRYPT_KEY}\command" "" '"$INSTDIR\vanterel-decrypt.exe" "%1"'
    CreateShortcut "$SENDTO\Vanterel.lnk" "$INSTDIR\vanterel.exe" "" "$INSTDIR\vanterel.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vanterel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Vanterel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vanterel.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    ; Only what the installer put there: a file the user left in the folder stays, and so
    ; does the folder then.
    DeleteRegKey HKCU "${ENCRYPT_KEY}"
    DeleteRegKey HKCU "${DECRYPT_KEY}"
    Delete "$SENDTO\Vanterel.lnk"
    !include "${FILES}"
    Delete "$INSTDIR\vanterel-encrypt.exe"
    Delete "$INSTDIR\vanterel-decrypt.exe"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Vanterel.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DetailPrint "Ваш файл пароля остаётся в папке $APPDATA\Vanterel"
SectionEnd

Function un.onUninstSuccess
    MessageBox MB_OK|MB_ICONINFORMATION "Vanterel удалён. Ваш файл пароля остаётся в папке $APPDATA\Vanterel: удалите её сами, если пароль больше не нужен." /SD IDOK
FunctionEnd
