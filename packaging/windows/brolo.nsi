; The Windows setup program: brolo.exe, brolo-cli.exe, the help files and a
; README, a Start-menu shortcut, the .0 association, brolo-cli's folder on
; PATH, an Apps & features entry, and an uninstaller that takes back exactly
; that. For the current user by default, without administrator rights; for
; all users with /AllUsers. makensis -DVERSION=... -DSOURCE=folder -DOUTFILE=...

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION
  !error "VERSION is given on the command line"
!endif
!define PRODUCT "Brolo"
!define PUBLISHER "Quorvell"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brolo"
!define USER_ENVIRONMENT "Environment"
!define MACHINE_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"

; brolo-cli's catalogues, one per language: put in place (File) or taken
; away (Delete) one by one, so that the uninstaller removes only its own.
!macro CliCatalogue what code
  !if "${what}" == "File"
    SetOutPath "$INSTDIR\locale\${code}\LC_MESSAGES"
    File "${SOURCE}\locale\${code}\LC_MESSAGES\brolo-cli.mo"
  !else
    Delete "$INSTDIR\locale\${code}\LC_MESSAGES\brolo-cli.mo"
    RMDir "$INSTDIR\locale\${code}\LC_MESSAGES"
    RMDir "$INSTDIR\locale\${code}"
  !endif
!macroend
!macro CliCatalogues what
  !insertmacro CliCatalogue ${what} ca
  !insertmacro CliCatalogue ${what} de
  !insertmacro CliCatalogue ${what} es
  !insertmacro CliCatalogue ${what} eu
  !insertmacro CliCatalogue ${what} fr
  !insertmacro CliCatalogue ${what} gl
  !insertmacro CliCatalogue ${what} it
  !insertmacro CliCatalogue ${what} pt
  !if "${what}" == "Delete"
    RMDir "$INSTDIR\locale"
  !endif
!macroend
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
Icon "${SOURCE}\brolo.ico"
UninstallIcon "${SOURCE}\brolo.ico"
BrandingText "${PRODUCT} ${VERSION}"
; The uninstaller and the setup program are signed as they are written, as
; the programs they carry were (by SIGNER, when a certificate is given).
!ifdef SIGNER
  !uninstfinalize 'sh "${SIGNER}" "%1"' = 0
  !finalize 'sh "${SIGNER}" "%1"' = 0
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"
${StrRep}
${UnStrRep}
; The replace of StrFunc's each side takes, by the functions' prefix ("" or "un.").
!define StrRepOf "StrRep"
!define un.StrRepOf "UnStrRep"

!define MUI_ICON "${SOURCE}\brolo.ico"
!define MUI_UNICON "${SOURCE}\brolo.ico"
!define MUI_COMPONENTSPAGE_NODESC
; The finish page offers to start the program (never in a silent run, which shows no page).
!define MUI_FINISHPAGE_RUN "$INSTDIR\brolo.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The languages of the program that NSIS speaks; the system's is taken where it is one of them.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Italian"
!insertmacro MUI_LANGUAGE "Catalan"
!insertmacro MUI_LANGUAGE "Basque"
!insertmacro MUI_LANGUAGE "Galician"
!insertmacro MUI_LANGUAGE "Portuguese"

LangString PathSection ${LANG_ENGLISH} "Add brolo-cli to PATH"
LangString PathSection ${LANG_SPANISH} "Añadir brolo-cli al PATH"
LangString PathSection ${LANG_GERMAN} "brolo-cli zum PATH hinzufügen"
LangString PathSection ${LANG_FRENCH} "Ajouter brolo-cli au PATH"
LangString PathSection ${LANG_ITALIAN} "Aggiungere brolo-cli al PATH"
LangString PathSection ${LANG_CATALAN} "Afegir brolo-cli al PATH"
LangString PathSection ${LANG_BASQUE} "Gehitu brolo-cli PATH-era"
LangString PathSection ${LANG_GALICIAN} "Engadir brolo-cli ao PATH"
LangString PathSection ${LANG_PORTUGUESE} "Adicionar brolo-cli ao PATH"
LangString NeedsRights ${LANG_ENGLISH} "Installing for all users needs administrator rights."
LangString NeedsRights ${LANG_SPANISH} "Instalar para todos los usuarios requiere derechos de administrador."
LangString NeedsRights ${LANG_GERMAN} "Die Installation für alle Benutzer erfordert Administratorrechte."
LangString NeedsRights ${LANG_FRENCH} "L'installation pour tous les utilisateurs demande les droits d'administrateur."
LangString NeedsRights ${LANG_ITALIAN} "L'installazione per tutti gli utenti richiede i diritti di amministratore."
LangString NeedsRights ${LANG_CATALAN} "Instal·lar per a tots els usuaris requereix drets d'administrador."
LangString NeedsRights ${LANG_BASQUE} "Erabiltzaile guztientzat instalatzeko administratzaile eskubideak behar dira."
LangString NeedsRights ${LANG_GALICIAN} "Instalar para todos os usuarios require dereitos de administrador."
LangString NeedsRights ${LANG_PORTUGUESE} "Instalar para todos os utilizadores requer direitos de administrador."
LangString PathTooLong ${LANG_ENGLISH} "PATH is too long to be changed safely; it was left as it is. Add or remove $INSTDIR there yourself if you wish."
LangString PathTooLong ${LANG_SPANISH} "PATH es demasiado largo para cambiarlo con seguridad; se ha dejado como estaba. Añada o quite $INSTDIR usted mismo si lo desea."
LangString PathTooLong ${LANG_GERMAN} "PATH ist zu lang, um sicher geändert zu werden; er bleibt, wie er ist. Fügen Sie $INSTDIR bei Bedarf selbst hinzu oder entfernen Sie es."
LangString PathTooLong ${LANG_FRENCH} "PATH est trop long pour être modifié sans risque ; il reste tel quel. Ajoutez-y ou retirez-en $INSTDIR vous-même si vous le souhaitez."
LangString PathTooLong ${LANG_ITALIAN} "PATH è troppo lungo per essere modificato con sicurezza; è rimasto com'era. Aggiungete o togliete $INSTDIR voi stessi, se volete."
LangString PathTooLong ${LANG_CATALAN} "PATH és massa llarg per canviar-lo amb seguretat; s'ha deixat com estava. Afegiu-hi o traieu-ne $INSTDIR vosaltres mateixos si voleu."
LangString PathTooLong ${LANG_BASQUE} "PATH luzeegia da segurtasunez aldatzeko; dagoen bezala utzi da. Gehitu edo kendu $INSTDIR zuk zeuk, nahi baduzu."
LangString PathTooLong ${LANG_GALICIAN} "PATH é longo de máis para cambialo con seguridade; quedou como estaba. Engada ou quite $INSTDIR vostede mesmo se quere."
LangString PathTooLong ${LANG_PORTUGUESE} "PATH é demasiado longo para ser alterado com segurança; ficou como estava. Acrescente ou retire $INSTDIR você mesmo, se quiser."
LangString BroloRuns ${LANG_ENGLISH} "Brolo is running. Close it, then choose Retry."
LangString BroloRuns ${LANG_SPANISH} "Brolo está abierto. Ciérrelo y elija Reintentar."
LangString BroloRuns ${LANG_GERMAN} "Brolo läuft. Schließen Sie es und wählen Sie dann Wiederholen."
LangString BroloRuns ${LANG_FRENCH} "Brolo est ouvert. Fermez-le, puis choisissez Réessayer."
LangString BroloRuns ${LANG_ITALIAN} "Brolo è aperto. Chiudetelo, poi scegliete Riprova."
LangString BroloRuns ${LANG_CATALAN} "Brolo està obert. Tanqueu-lo i trieu Torna-ho a provar."
LangString BroloRuns ${LANG_BASQUE} "Brolo irekita dago. Itxi eta aukeratu Saiatu berriro."
LangString BroloRuns ${LANG_GALICIAN} "Brolo está aberto. Péchao e escolla Reintentar."
LangString BroloRuns ${LANG_PORTUGUESE} "O Brolo está aberto. Feche-o e escolha Repetir."

Var AllUsers

; The install's scope: this user (HKCU, the user's programs folder) or, with
; /AllUsers and administrator rights, everyone (HKLM, Program Files).
!macro ChooseScope un
Function ${un}ChooseScope
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ${If} $AllUsers == 1
    UserInfo::GetAccountType
    Pop $R2
    ${If} $R2 != "Admin"
      MessageBox MB_ICONSTOP $(NeedsRights) /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ChooseScope ""
!insertmacro ChooseScope "un."

; Every brolo.exe holds this mutex while it runs: its files are neither
; replaced nor removed under it. Asked again until it is closed; a silent run
; ends with status 32 (the files are in use) and has touched nothing.
!define RUNNING_MUTEX "Local\Brolo.9kta.instance"
!macro RefuseWhileRunning un
Function ${un}RefuseWhileRunning
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 P= 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(BroloRuns)" /SD IDCANCEL IDRETRY again
    SetErrorLevel 32
    Quit
    again:
  ${Loop}
FunctionEnd
!macroend
!insertmacro RefuseWhileRunning ""
!insertmacro RefuseWhileRunning "un."

Function .onInit
  Call ChooseScope
  Call RefuseWhileRunning
  ${If} $AllUsers == 1
    StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
  ${EndIf}
  ; Over an earlier install: the same folder, the same entry.
  ReadRegStr $R3 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R3 != ""
    StrCpy $INSTDIR $R3
  ${EndIf}
FunctionEnd

Section "Brolo" SecProgram
  SectionIn RO
  ; It may have been started while the pages were shown.
  Call RefuseWhileRunning
  SetOutPath "$INSTDIR"
  File "${SOURCE}\brolo.exe"
  File "${SOURCE}\brolo-cli.exe"
  File "${SOURCE}\mert.chm"
  File "${SOURCE}\brolo.chm"
  File "${SOURCE}\catalan.chm"
  File "${SOURCE}\pim.chm"
  File "${SOURCE}\trune.chm"
  File "${SOURCE}\README.txt"
  ; brolo-cli's catalogues, where it looks for them: beside itself.
  !insertmacro CliCatalogues File
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\brolo.exe"

  ; The association, as brolo.exe writes it at its start.
  WriteRegStr SHCTX "Software\Classes\Brolo" "" "Brolo"
  WriteRegStr SHCTX "Software\Classes\.0" "" "Brolo"
  WriteRegStr SHCTX "Software\Classes\Brolo\shell\open\command" "" '"$INSTDIR\brolo.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\Brolo\defaulticon" "" "$INSTDIR\brolo.exe,0"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brolo.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  ${If} $AllUsers == 1
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /AllUsers'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /AllUsers /S'
  ${EndIf}
SectionEnd

; Reads the PATH of the install's scope into $R0, as stored (its %VARIABLES%
; unexpanded, as it is written back); $R1 is 1 when it may be written back,
; $R6 is 1 when there is no Path value at all. NSIS holds at most
; NSIS_MAX_STRLEN - 1 characters: a longer value would come back cut short or
; empty, and written back it would lose the user's entries, so its stored size
; is asked of the registry itself first (RRF_NOEXPAND: the size of what is
; read, not of its expansion, which may be shorter).
!define MAX_PATH_TEXT 1023 ; NSIS_MAX_STRLEN - 1
!macro ReadPath un
Function ${un}ReadPath
  ${If} $AllUsers == 1
    System::Call 'advapi32::RegGetValueW(p 0x80000002, w "${MACHINE_ENVIRONMENT}", w "Path", i 0x1000ffff, p 0, p 0, *i 0 r2) i .r3'
    ReadRegStr $R0 HKLM "${MACHINE_ENVIRONMENT}" "Path"
  ${Else}
    System::Call 'advapi32::RegGetValueW(p 0x80000001, w "${USER_ENVIRONMENT}", w "Path", i 0x1000ffff, p 0, p 0, *i 0 r2) i .r3'
    ReadRegStr $R0 HKCU "${USER_ENVIRONMENT}" "Path"
  ${EndIf}
  StrCpy $R1 1
  StrCpy $R6 0
  ${If} $3 == 0
    ; All of it must have come: the stored size counts a final NUL (and one
    ; more where the value was stored without one).
    IntOp $4 $2 / 2
    StrLen $5 $R0
    IntOp $6 $5 + 1
    IntOp $7 $5 + 2
    ${If} $4 != $6
    ${AndIf} $4 != $7
      StrCpy $R1 0
    ${EndIf}
  ${ElseIf} $3 == 2
    StrCpy $R0 "" ; absent (ERROR_FILE_NOT_FOUND)
    StrCpy $R6 1
  ${Else}
    StrCpy $R1 0 ; not readable: left alone
  ${EndIf}
FunctionEnd

; Writes $R0 back; one left empty goes instead where $R7 is 1 (the
; installer created the value, and the uninstaller leaves none).
Function ${un}WritePath
  ${If} $R0 == ""
  ${AndIf} $R7 == 1
    ${If} $AllUsers == 1
      DeleteRegValue HKLM "${MACHINE_ENVIRONMENT}" "Path"
    ${Else}
      DeleteRegValue HKCU "${USER_ENVIRONMENT}" "Path"
    ${EndIf}
  ${ElseIf} $AllUsers == 1
    WriteRegExpandStr HKLM "${MACHINE_ENVIRONMENT}" "Path" $R0
  ${Else}
    WriteRegExpandStr HKCU "${USER_ENVIRONMENT}" "Path" $R0
  ${EndIf}
  ; A console started afterwards sees it.
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

; $R8: the PATH in $R0 without the install folder's entry, wherever it
; stands, the others as they were; $R4 is 1 when it held one. (Wrapped in
; ";" the text could pass NSIS's length, so the ends are taken apart.)
Function ${un}WithoutFolder
  StrLen $7 "$INSTDIR;"
  StrCpy $8 $R0 $7
  StrCpy $9 $R0 "" -$7
  ${If} $R0 == $INSTDIR
    StrCpy $R8 ""
  ${ElseIf} $8 == "$INSTDIR;"
    StrCpy $R8 $R0 "" $7
  ${ElseIf} $9 == ";$INSTDIR"
    StrCpy $R8 $R0 -$7
  ${Else}
    ${${${un}StrRepOf}} $R8 $R0 ";$INSTDIR;" ";"
  ${EndIf}
  StrLen $7 $R0
  StrLen $8 $R8
  IntOp $R4 $7 - $8
  ${If} $R4 != 0
    StrCpy $R4 1
  ${EndIf}
FunctionEnd

Function ${un}TellPathTooLong
  DetailPrint "$(PathTooLong)"
  MessageBox MB_ICONEXCLAMATION "$(PathTooLong)" /SD IDOK
FunctionEnd
!macroend
!insertmacro ReadPath ""
!insertmacro ReadPath "un."

Section "$(PathSection)" SecPath
  Call ReadPath
  ${If} $R1 == 0
    Call TellPathTooLong
    Return
  ${EndIf}
  Call WithoutFolder
  ${If} $R4 == 1
    Return ; already there
  ${EndIf}
  ; Extended, it must still fit whole, or it would be written back cut short.
  StrLen $5 $R0
  StrLen $6 $INSTDIR
  IntOp $5 $5 + $6
  IntOp $5 $5 + 1
  ${If} $5 > ${MAX_PATH_TEXT}
    Call TellPathTooLong
    Return
  ${EndIf}
  ${If} $R0 == ""
    StrCpy $R0 "$INSTDIR"
  ${Else}
    StrCpy $R0 "$R0;$INSTDIR"
  ${EndIf}
  Call WritePath
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 1
  ; The uninstaller then removes the value rather than leave it empty.
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedPath" $R6
SectionEnd

; Removes an association that still names this program.
!macro RemoveAssociation root
  ReadRegStr $R0 ${root} "Software\Classes\Brolo\shell\open\command" ""
  ${If} $R0 == '"$INSTDIR\brolo.exe" "%1"'
    DeleteRegKey ${root} "Software\Classes\Brolo"
    ReadRegStr $R0 ${root} "Software\Classes\.0" ""
    ${If} $R0 == "Brolo"
      DeleteRegValue ${root} "Software\Classes\.0" ""
      DeleteRegKey /ifempty ${root} "Software\Classes\.0"
    ${EndIf}
  ${EndIf}
!macroend

Function un.onInit
  Call un.ChooseScope
  Call un.RefuseWhileRunning
FunctionEnd

Section "Uninstall"
  Call un.RefuseWhileRunning
  ReadRegDWORD $R5 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $R5 == 1
    Call un.ReadPath
    ${If} $R1 == 1
      Call un.WithoutFolder
      StrCpy $R0 $R8
      ReadRegDWORD $R7 SHCTX "${UNINSTALL_KEY}" "CreatedPath"
      Call un.WritePath
    ${Else}
      Call un.TellPathTooLong
    ${EndIf}
  ${EndIf}
  !insertmacro RemoveAssociation SHCTX
  ; brolo.exe writes the association for the user who started it.
  !insertmacro RemoveAssociation HKCU
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; Only what the installer put there; a user's own file keeps the folder.
  Delete "$INSTDIR\brolo.exe"
  Delete "$INSTDIR\brolo-cli.exe"
  Delete "$INSTDIR\mert.chm"
  Delete "$INSTDIR\brolo.chm"
  Delete "$INSTDIR\catalan.chm"
  Delete "$INSTDIR\pim.chm"
  Delete "$INSTDIR\trune.chm"
  Delete "$INSTDIR\README.txt"
  !insertmacro CliCatalogues Delete
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
