; The Windows installer of Norvi ID, made on Linux with Debian's makensis by
; packaging/windows/make-packages (scripts/build-windows --package). Per-user: it needs no
; administrator rights and writes only below the user's own folders and HKEY_CURRENT_USER.
;
; makensis -DVERSION=x.y.z -DAPP_ID=... -DDIST=<dist/NorviID> -DFILES=<uninstall list> -DOUTFILE=...
;
; What it sets up: the program in %LOCALAPPDATA%\Programs\Norvi ID, a Start-menu shortcut that
; carries the program's AppUserModelID (toasts are shown for that id), the norviid: link keys and
; an entry in the installed programs. Start with the system is the program's own setting (its
; Run value is written by the program when the user turns it on); the uninstaller removes that value
; with the rest, and the user's data (%LOCALAPPDATA%\NorviID: the device's key to the account)
; only when asked to (/REMOVEDATA when silent).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Norvi ID"
!define EXE "norvi-id.exe"
!define SCHEME "norviid"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "NorviID"
!define DATA_DIR "$LOCALAPPDATA\NorviID"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=0 "CompanyName" "Norvi"
VIAddVersionKey /LANG=0 "LegalCopyright" "Norvi"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

LangString Running ${LANG_ENGLISH} "${PRODUCT} is running. Quit it from its icon in the notification area and try again."
LangString Running ${LANG_RUSSIAN} "${PRODUCT} запущен. Закройте его через значок в области уведомлений и повторите."
LangString ProgramSection ${LANG_ENGLISH} "${PRODUCT}"
LangString ProgramSection ${LANG_RUSSIAN} "${PRODUCT}"
LangString DataSection ${LANG_ENGLISH} "My data on this computer"
LangString DataSection ${LANG_RUSSIAN} "Мои данные на этом компьютере"
LangString DataSectionText ${LANG_ENGLISH} "Also removes this computer's key to your account, its settings and logs. Without the key this computer can sign in again only with your recovery key or another device."
LangString DataSectionText ${LANG_RUSSIAN} "Также удаляет ключ этого компьютера к вашему аккаунту, его настройки и журналы. Без ключа этот компьютер сможет войти снова только по ключу восстановления или через другое устройство."

; $0: the shortcut, $1: the AppUserModelID. The shell's own shortcut object is loaded from the file,
; given System.AppUserModel.ID through its IPropertyStore and saved again (IShellLinkW,
; IPersistFile and IPropertyStore through their vtables; no plug-in beyond System).
Function SetShortcutAppId
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r2) i .r3'
  ${If} $3 = 0
    ; IUnknown::QueryInterface(IID_IPersistFile)
    System::Call '$2->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r4) i .r3'
    ${If} $3 = 0
      ; IPersistFile::Load(path, STGM_READWRITE)
      System::Call '$4->5(w r0, i 2) i .r3'
      ${If} $3 = 0
        ; IUnknown::QueryInterface(IID_IPropertyStore)
        System::Call '$2->0(g "{886d8eeb-8cf2-4446-8d02-cdba1dbdcf99}", *p .r5) i .r3'
        ${If} $3 = 0
          ; PKEY_AppUserModel_ID and a PROPVARIANT of type VT_LPWSTR (31) pointing at the id
          System::Call '*(&g16 "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .r6'
          System::Call '*(&w256 r1) p .r8'
          System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r8, p 0) p .r7'
          ; IPropertyStore::SetValue, ::Commit, then IPersistFile::Save(NULL, TRUE)
          System::Call '$5->6(p r6, p r7) i .r3'
          ${If} $3 = 0
            System::Call '$5->7() i .r3'
          ${EndIf}
          ${If} $3 = 0
            System::Call '$4->6(p 0, i 1) i .r3'
          ${EndIf}
          System::Free $6
          System::Free $7
          System::Free $8
          System::Call '$5->2()'
        ${EndIf}
      ${EndIf}
      System::Call '$4->2()'
    ${EndIf}
    System::Call '$2->2()'
  ${EndIf}
  DetailPrint "AppUserModelID of $0: $3"
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
FunctionEnd

; Sets the error flag when the program is running from $INSTDIR: a running image cannot be
; opened for writing.
!macro CheckNotRunning
  ClearErrors
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    FileOpen $9 "$INSTDIR\${EXE}" a
    ${IfNot} ${Errors}
      FileClose $9
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  !insertmacro CheckNotRunning
  ${If} ${Errors}
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(Running)" /SD IDOK
    SetErrorLevel 3
    Abort
  ${EndIf}
FunctionEnd

Section "!$(ProgramSection)" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${DIST}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  StrCpy $0 "$SMPROGRAMS\${PRODUCT}.lnk"
  StrCpy $1 "${APP_ID}"
  Call SetShortcutAppId

  ; The same keys the program keeps up to date itself (src/platform/desktop/windows/UrlScheme.cpp).
  WriteRegStr HKCU "Software\Classes\${SCHEME}" "" "URL:${PRODUCT}"
  WriteRegStr HKCU "Software\Classes\${SCHEME}" "URL Protocol" ""
  WriteRegStr HKCU "Software\Classes\${SCHEME}\DefaultIcon" "" '"$INSTDIR\${EXE}",0'
  WriteRegStr HKCU "Software\Classes\${SCHEME}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Norvi"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "un.$(ProgramSection)" SecUnProgram
  SectionIn RO
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; The keys and the start-up value go only when they are this installation's: a portable copy
  ; elsewhere may have registered itself.
  ReadRegStr $0 HKCU "Software\Classes\${SCHEME}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\${EXE}" "%1"'
    DeleteRegKey HKCU "Software\Classes\${SCHEME}"
  ${EndIf}
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  StrLen $1 '"$INSTDIR\${EXE}"'
  StrCpy $2 $0 $1
  ${If} $2 == '"$INSTDIR\${EXE}"'
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; Exactly the files this installer put there, so nothing else in the folder is ever removed.
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.$(DataSection)" SecData
  RMDir /r "${DATA_DIR}"
SectionEnd

; After the sections, whose indices it uses.
Function un.onInit
  !insertmacro CheckNotRunning
  ${If} ${Errors}
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(Running)" /SD IDOK
    SetErrorLevel 3
    Abort
  ${EndIf}
  ; Silent: the data stays unless /REMOVEDATA is given.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecData} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecData} "$(DataSectionText)"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
