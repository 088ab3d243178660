; The Windows installer, made by scripts/build-windows with makensis:
;   makensis -DVERSION=1.5 -DSTAGE=<folder of the programs> -DFILES=<list> -DOUTFILE=<installer>
;            -DICON=<icon> -DLICENSE=<the licence's text> -DSIZE_KB=<size>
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
!include "LogicLib.nsh"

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
!macro VERSION_BLOCK LANG DESCRIPTION
    VIAddVersionKey /LANG=${LANG} "ProductName" "Vanterel"
    VIAddVersionKey /LANG=${LANG} "CompanyName" "Vanterel"
    VIAddVersionKey /LANG=${LANG} "FileDescription" "${DESCRIPTION}"
    VIAddVersionKey /LANG=${LANG} "ProductVersion" "${VERSION}"
    VIAddVersionKey /LANG=${LANG} "FileVersion" "${VERSION}"
    VIAddVersionKey /LANG=${LANG} "LegalCopyright" "© 2026 the Vanterel developers"
!macroend
!insertmacro VERSION_BLOCK 1049 "Установка Vanterel"
!insertmacro VERSION_BLOCK 1033 "Vanterel Setup"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\vanterel.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

; The GPL is no contract to accept: the page shows it, and "Далее" goes on.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Vanterel — свободная программа. Принимать лицензию для установки и работы не нужно: она говорит, на каких условиях программу можно передавать другим и изменять."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; A running program keeps its files: Windows lets none of them be replaced or removed, and
; what could be would leave a mix of two versions, or a half-removed folder that still starts.
; So before anything changes, every program of the folder is tried for writing, as Windows
; refuses that for a program that runs (whichever version, under whichever of its names, the
; companion included). A run with windows asks to close it and tries again; a silent one ends
; with exit status 2, having changed nothing.
!macro PROGRAM_RUNS NAME
    ${If} ${FileExists} "$INSTDIR\${NAME}"
        ClearErrors
        FileOpen $1 "$INSTDIR\${NAME}" a
        ${If} ${Errors}
            StrCpy $0 1
        ${Else}
            FileClose $1
        ${EndIf}
    ${EndIf}
!macroend

!macro CLOSE_VANTEREL UN
; $0: 1 when a program of the folder runs, else 0.
Function ${UN}programRuns
    StrCpy $0 0
    !insertmacro PROGRAM_RUNS "vanterel.exe"
    !insertmacro PROGRAM_RUNS "vanterel-encrypt.exe"
    !insertmacro PROGRAM_RUNS "vanterel-decrypt.exe"
    !insertmacro PROGRAM_RUNS "vanterel-cli.exe"
FunctionEnd

Function ${UN}closeVanterel
    retry:
        Call ${UN}programRuns
        StrCmp $0 0 closed
        IfSilent 0 +3
            SetErrorLevel 2
            Quit
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Закройте Vanterel: программа запущена из папки $INSTDIR, а пока она работает, её файлы нельзя ни заменить, ни удалить. Закройте все её окна и vanterel-cli.exe и нажмите «Повтор»; «Отмена» оставит всё как есть." IDRETRY retry
        Quit
    closed:
FunctionEnd
!macroend
!insertmacro CLOSE_VANTEREL ""
!insertmacro CLOSE_VANTEREL "un."

Function .onInit
    SetShellVarContext current
    ; An update asks at once, before its pages; the folder is asked again once chosen.
    Call closeVanterel
FunctionEnd

Function un.onInit
    SetShellVarContext current
    Call un.closeVanterel
FunctionEnd

Section "Vanterel"
    Call closeVanterel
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
    Call un.closeVanterel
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
