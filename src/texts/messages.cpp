/*
 * Looks up the program's messages and captions by message and language, and puts values into their
 * placeholders. One constant table holds a row per message and a column per language;
 * LanguageColumn turns a language identifier into a column, and both kinds of lookup go through
 * it. Text falls back to English and then to the first column, while OwnText reports an absent
 * cell instead. FillText works on whatever pattern it is given, and the three-argument Text runs
 * it on the result of the plain lookup. Compile-time checks tie the rows to the order of Msg, so a
 * row is found by plain indexing. The functions keep no state, so calls need no set order.
 */
#include "messages.h"

#include <array>

namespace brolo {
namespace {

// Width of a row. A language added before the last column moves kOther, and it also has to reach
// the literal 9 in LanguageColumn and in LanguageCodeOf, the hand-written list in English, and the
// arrays kLanguageIds and kLanguageCodes. A std::array given fewer values than its width is still
// valid C++ and fills up with nullptr. Widening to 11 without touching the rows would therefore
// compile, and what is now the last cell, index 9, would be read as the text of the new language.
constexpr int kColumns = 10; // nine identifiers and "any other value"
// Place of the English text in a row, counted from 0: aleman 0, castellano 1, catalan 2, ingles 3.
// Text reads this column when a language has no cell of its own. The value has to agree with three
// things kept by hand: the column order of the table, the place of the text in English, and the
// place of the English identifier in kLanguageIds.
constexpr int kEnglish = 3;
// One past the last language and the last valid index of a row. This column has cells of its own
// and is not a second name for English: for ActionLabelText it holds "Metele Brolo" where English
// has "Hit whith PIM", and for JoinOverwriteTitle "  Confirme Operación" against "  Confirm
// Operation". Where it holds nullptr, Text goes on to English as it does for the other columns.
constexpr int kOther = 9;

// One message in all its languages. The cells point to string literals, which live as long as the
// program, so a row owns nothing, needs no cleanup and can be built at compile time.
struct Row {
    // Takes no part in a lookup, which goes by the position of the row. RowsInOrder compares it
    // with that position during compilation, and it tells the reader which message the cells
    // belong to.
    Msg id;
    // aleman, castellano, catalan, ingles, euskera, frances, gallego, italiano, portugues, other.
    // nullptr: no text of its own (the English one is used).
    std::array<const char *, kColumns> cell;
};

// A macro, because the compiler joins adjacent string literals: "a" CRLF "b" becomes one literal,
// which a constant variable could not do. The same joining makes the comma between two cells
// matter. Without it two texts become one cell, the cells after them move one column to the left
// and the last one becomes nullptr; that still compiles and passes the checks below the table.
// Some rows, such as CmdJoinDone, use a bare line feed in their cells instead, so a new
// translation has to follow its own row.
#define CRLF "\r\n"

// A row whose text exists in English only.
constexpr std::array<const char *, kColumns> English(const char *text) {
    // The text stands at index 3, the value of kEnglish, and the other nine cells are nullptr.
    // Text therefore reaches it from every language, through the English fallback where the
    // language is another one, while OwnText finds it for the English column alone. NeedsDisplay
    // is the row built this way.
    return {nullptr, nullptr, nullptr, text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// A letter in braces is a placeholder for FillText, and its meaning belongs to the row: {R}
// explains a failure in IoCannotWrite but is a number of parts in SplitRecoveryDone. The cells of
// a row share one set of letters, since a caller passes one list for all languages, but their
// order is free: the Basque cell of JoinRescueBeyond has {L} before {U}. A row needs a text in the
// English or in the first column, the last two places where Text looks. JoinNoPartsFound and
// FolderNotWritable have theirs in the first column alone.
constexpr Row kTable[] = {
    {Msg::SplitSourceMissing,
     {"Archivo NO existe!", "Archivo NO existe!", "Archivo NO existe!", "Archivo NO existe!",
      "Archivo NO existe!", "Archivo NO existe!", "Archivo NO existe!", "Archivo NO existe!",
      "Archivo NO existe!", "Archivo NO existe!"}},
    {Msg::SplitWrongSize,
     {"Falsche Größe", "Tamaño incorrecto", "Grandària incorrecta", "Wrong size", nullptr,
      "Taille incorrecte", nullptr, "Dimensione scorretta", nullptr, "Wrong size"}},
    {Msg::SplitSourceNotLonger,
     {"Die Datei ist kleiner als die Größe der Teile!",
      "El archivo es mas pequeño que el tamaño del corte.",
      "L'arxiu és més petit que la grandària del tall.", "File size is shorter than split size.",
      "File size is shorter than split size.", "Le fichier est plus petit que la taille de coupe.",
      "File size is shorter than split size.", "Il file è più piccolo che la dimensione del taglio.",
      "File size is shorter than split size.", "File size is shorter than split size."}},
    {Msg::SplitTooManyParts,
     {"Wenn diese Größe verwendet wird entstehen mehr als 1000 Teile..." CRLF CRLF
      "Die Datei kann in maximal 999 Teile geteilt werden",
      "Si usamos ese tamaño saldran 1,000 o mas partes..." CRLF CRLF "Solo puedo cortar hasta 999 segmentos.",
      "Si utilitzam aqueixa grandària sortiran més de 1,000 parts...",
      "If I use that split size, there will be more than 1,000 parts...",
      "Si usamos ese tamaño saldran 1,000 o mas partes..." CRLF CRLF "Solo puedo cortar hasta 999 segmentos.",
      "Si nous utilisons cette taille, plus de 1000 parties vont être créées..." CRLF CRLF
      "Solo puedo cortar hasta 999 segmentos.",
      "Si usamos ese tamaño saldran 1,000 o mas partes..." CRLF CRLF "Solo puedo cortar hasta 999 segmentos.",
      "Se usiamo quella dimensione usciranno più di 1,000 parti...",
      "Si usamos ese tamaño saldran 1,000 o mas partes..." CRLF CRLF "Solo puedo cortar hasta 999 segmentos.",
      "If I use that split size, there will be more than 1,000 parts..." CRLF CRLF
      "I can split up to 999 segments."}},
    {Msg::SplitCancelled,
     {"Der Benutzer hat den Vorgang abgebrochen...", "Operación cancelada por el usuario...",
      "Usuari va cancel·lar l'operació...", "User canceled the operation...", nullptr,
      "L'utilisateur a annulé l'opération...", nullptr, "Utente annullare l'operazione...", nullptr,
      nullptr}},
    {Msg::SplitNameNotStorable,
     {"Der Name [{X}] kann nicht im ersten Teil gespeichert werden.",
      "El nombre [{X}] no se puede guardar en la primera parte.",
      "El nom [{X}] no es pot desar a la primera part.",
      "The name [{X}] can't be stored in the first part.", nullptr,
      "Le nom [{X}] ne peut pas être enregistré dans la première partie.", nullptr,
      "Il nome [{X}] non può essere salvato nella prima parte.", nullptr, nullptr}},
    {Msg::JoinFirstPartDamaged,
     {"Die Datei [*.0], ist defekt...", "El archivo [*.0], esta corrupto...", "L'arxiu [*.0], danyado...",
      "File [*.0] damaged...", nullptr, "Partie [*.0], est endommagée...", "Parte [*.0], esta danada...",
      "Il file [*.0], scorretto...", nullptr, nullptr}},
    {Msg::JoinCannotWrite,
     {"Kann nicht in diesen Pfad schreiben", "No se puede escribir en la ruta indicada",
      "No es pot escriure a la ruta indicada", "Can't write in that path", nullptr,
      "je ne peux pas écrire dans ce dossier", nullptr, "Non se pode escribir na ruta indicada", nullptr,
      nullptr}},
    {Msg::JoinWrongPath,
     {"Fehler im Pfad", "Error en la ruta indicada", "Error a la ruta indicada", "Wrong path name", nullptr,
      "Erreur concernant le chemin indiqué", nullptr, "Error na ruta indicada", nullptr, nullptr}},
    {Msg::JoinUserCancelled,
     {"Der Benutzer hat den Vorgang abgebrochen", "Usuario cancelo la operación",
      "Usuari va cancel·lar l'operació", "User canceled the operation", nullptr,
      "Opération annulée par l'utilisateur", nullptr, "Utente annullare l'operazione", nullptr, nullptr}},
    {Msg::JoinOverwriteQuestion,
     {"Die Datei [{X}]  existiert schon!" CRLF "Möchten Sie die Datei überschreiben?",
      "El archivo [{X}] ya existe!" CRLF "¿Desea sobre-escribirlo?",
      "L'arxiu [{X}] ja existeix!" CRLF "Dessitja sobre-escriure-ho?",
      "The file [{X}] already exist!" CRLF "¿Overwrite it?", nullptr,
      "Le fichier [{X}] existe déjà!" CRLF "Voulez-vous réécrire sur ce fichier?", nullptr,
      "Il file [{X}] già esiste!" CRLF "Desidera sopra-scriverlo?", nullptr, nullptr}},
    {Msg::JoinOverwriteTitle,
     {"  Bestätigung", "  Confirme Operación", "  Confirmi Operació", "  Confirm Operation", nullptr,
      "  Confirme Operación", nullptr, "  Conferma Operazione", nullptr, "  Confirme Operación"}},
    {Msg::JoinNoPartsFound,
     {"Error grave..." CRLF CRLF "No encuentro los cortes, es posible que se hayan cambiado los nombres." CRLF CRLF
      "Verifique que todas las partes, tengan el mismo nombre que el archivo .0",
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {Msg::JoinPartMissing,
     {"Konnte leider das Dokument [{X}] nicht finden, der Vorgang wird abgebrochen...",
      "Lo siento, NO puedo hallar el archivo [{X}] " CRLF "La operacion se cancelara...",
      "Ho sento, NO puc trobar l'arxiu [{X}] " CRLF "L'operació es cancel·larà...",
      "Sorry, Can't found the file [{X}] " CRLF "Operation canceled...", nullptr,
      "Je suis désolé, je ne trouve pas le fichier [{X}] " CRLF "L'opération s'annulera...", nullptr,
      "Mi dispiace, non posso trovare il file [{X}] " CRLF "La operazione sì annullerà...", nullptr, nullptr}},
    {Msg::JoinPartWrongSize,
     {"Die Datei {X}, ist {N} groß " CRLF, "Archivo {X}, mide {N}" CRLF, "L'arxiu {X}, medeix {N}" CRLF,
      "File size of {X}, is {N}" CRLF, "Archivo {X}, mide {N}" CRLF, "Le fichier {X}, mesure {N}" CRLF,
      "Archivo {X}, mide {N}" CRLF, "Il file {X}, misura {N}" CRLF, "Archivo {X}, mide {N}" CRLF, nullptr}},
    {Msg::JoinInsertNextPart,
     {"Bitte CD oder Diskette mit dem nächsten Teil einlegen..." CRLF CRLF "Drücke [Enter] zum fortfahren.",
      "Coloque el CD o el Diskette que contiene la siguiente parte...." CRLF CRLF "Pulse [Enter] para continuar.",
      "Col·loqui el CD o el Diskette que conté la sigüent part...",
      "Insert the CD o Diskette with the next part..." CRLF CRLF " [Enter] to continue.", nullptr,
      "Mettez le CD ou la disquette qui contient la partie suivante..." CRLF CRLF " [Enter] = continuer.",
      nullptr, "Colloca il CD o il Dischetto che contiene la seguente parte...", nullptr, nullptr}},
    {Msg::JoinNextPartNotFound,
     {"Kann den nächsten Teil nicht finden..." CRLF CRLF "Möchten Sie den Vorgang abbrechen?",
      "Lo siento, no puedo encontrar la siguiente parte..." CRLF CRLF "¿Desea cancelar la operación?",
      "Ho sento, no puc trobar la següent part..." CRLF CRLF "Dessitja cancel·lar l'operació?",
      "Sorry, can't find the next part..." CRLF CRLF "Cancel the operation?", nullptr,
      "Je suis désolé, je ne trouve pas la partie suivante..." CRLF CRLF "Voulez-vous annuler l'opération?",
      nullptr,
      "Mi dispiace, non posso incontrare la seguente parte..." CRLF CRLF "Desidera annullare l'operazione?",
      nullptr, nullptr}},
    {Msg::JoinCancelled,
     {"Der Benutzer hat den Vorgang abgebrochen...", "Operación cancelada por el usuario...",
      "Usuari va cancel·lar l'operació...", "User canceled the operation...", nullptr,
      "L'utilisateur a annulé l'opération...", nullptr, "Utente annullare l'operazione...", nullptr,
      nullptr}},
    {Msg::JoinTargetEmpty,
     {"Datei müßte {S} haben", "El archivo deberia medir {S}", "L'arxiu Hauria de mesurar {S}",
      "File size must be {S}", nullptr, "Le fichier devrait mesurer {S}", nullptr,
      "Il file dovrebbe misurare {S}", nullptr, nullptr}},
    {Msg::JoinSizeMismatch,
     {"Datei hat {G}, müßte aber {S} haben!", "El archivo creado mide {G}" CRLF CRLF "Deberia medir {S}",
      "L'arxiu creat medeix {G}" CRLF CRLF "Hauria de mesurar {S}", "New file size is {G}" CRLF CRLF "must be {S}",
      nullptr, "Le fichier mesure {G}" CRLF CRLF "Il devrait mesurer {S}", nullptr,
      "Il file misura {G}" CRLF CRLF "Dovrebbe misurare {S}", nullptr, nullptr}},
    {Msg::JoinNoCrc,
     {"Die Datei wurde ohne CRC-Prüfung geteilt!", "El archivo fue cortado sin la opcion, verificar CRC !",
      "L'arxiu fou tallat sense l'opció, verificar CRC", "File was splitted without CRC option !", nullptr,
      "Le fichier a été coupé sans l'option vérifier CRC !", nullptr,
      "Il file e stato tagliato senza l'opzione, verificare CRC", nullptr, nullptr}},
    {Msg::JoinNoCrcTitle,
     {"  Prüfung wird übersprungen.", "  Omitiendo comprobación.", "  Omitint comprobació",
      "  Skipping the check", "  Skipping the check", "  La vérification a été omise", "  Skipping the check",
      "  Omettendo accertamento", "  Skipping the check", nullptr}},
    {Msg::JoinCrcMismatch,
     {"CRC-Prüfung stimmt nicht mit Original überein!" CRLF CRLF "Einige Teile fehlen oder sind defekt...",
      "El CRC del archivo origen con el creado, NO coinciden!" CRLF CRLF
      "Alguna de las partes debe estar dañada o faltan partes...",
      "El CRC de l'arxiu origen amb el creat, NO coincideixen!" CRLF CRLF
      "Alguna de les parts deu estar danyada o falten parts...",
      "New file CRC is not the same as the original!" CRLF CRLF "some of the parts are missing or damaged...",
      nullptr,
      "Le CRC du fichier origine ne coincide pas avec le CRC du fichier créé!" CRLF CRLF
      "Une partie est endommagée ou bien il manque une partie...",
      nullptr,
      "Il CRC del file origine con il creato, non coincide!" CRLF CRLF
      "Alcune delle parti dovrebbero essere danneggiate o mancano le parti...",
      nullptr, nullptr}},
    {Msg::FolderNotWritable,
     {"No tiene acceso de escritura a esa ruta !" CRLF CRLF "¿Desea cancelar la operacion?", nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {Msg::IoCannotCreate,
     {"Kann die Datei [{X}] nicht anlegen: {R}", "No se puede crear el archivo [{X}]: {R}",
      "No es pot crear l'arxiu [{X}]: {R}", "Can't create the file [{X}]: {R}", nullptr,
      "Impossible de créer le fichier [{X}] : {R}", nullptr, "Impossibile creare il file [{X}]: {R}", nullptr,
      nullptr}},
    {Msg::IoCannotWrite,
     {"Kann nicht in die Datei [{X}] schreiben: {R}", "No se puede escribir en el archivo [{X}]: {R}",
      "No es pot escriure a l'arxiu [{X}]: {R}", "Can't write to the file [{X}]: {R}", nullptr,
      "Impossible d'écrire dans le fichier [{X}] : {R}", nullptr,
      "Impossibile scrivere nel file [{X}]: {R}", nullptr, nullptr}},
    {Msg::IoCannotRead,
     {"Kann die Datei [{X}] nicht lesen: {R}", "No se puede leer el archivo [{X}]: {R}",
      "No es pot llegir l'arxiu [{X}]: {R}", "Can't read the file [{X}]: {R}", nullptr,
      "Impossible de lire le fichier [{X}] : {R}", nullptr, "Impossibile leggere il file [{X}]: {R}", nullptr,
      nullptr}},
    {Msg::IoLengthChanged,
     {"Die Datei [{X}] hat während des Kopierens ihre Länge geändert.",
      "El archivo [{X}] cambió de tamaño mientras se copiaba.",
      "L'arxiu [{X}] ha canviat de mida mentre es copiava.",
      "The file [{X}] changed its length while it was being copied.", nullptr,
      "La taille du fichier [{X}] a changé pendant la copie.", nullptr,
      "La lunghezza del file [{X}] è cambiata durante la copia.", nullptr, nullptr}},
    {Msg::SplitCannotWrite,
     {"Kann nicht in den Pfad {X} schreiben!", "Lo siento, NO puedo escribir en  {X} !",
      "Ho sento, NO puc escriure a aqueixa carpeta  {X} !", "Sorry, can't write in  {X} !", nullptr,
      "Je suis désolé, je ne peux pas écrire dans ce dossier {X} !", nullptr,
      "Mi dispiace, non posso scrivere in  {X} !", nullptr, nullptr}},
    {Msg::SourceNotDeleted,
     {"Die Teile sind vollständig, aber die Datei [{X}] konnte nicht gelöscht werden: {R}",
      "Las partes están completas, pero no se pudo borrar el archivo [{X}]: {R}",
      "Les parts són completes, però no s'ha pogut esborrar l'arxiu [{X}]: {R}",
      "The parts are complete, but the file [{X}] could not be deleted: {R}", nullptr,
      "Les parties sont complètes, mais le fichier [{X}] n'a pas pu être supprimé : {R}", nullptr,
      "Le parti sono complete, ma non è stato possibile eliminare il file [{X}]: {R}", nullptr, nullptr}},
    {Msg::PartsNotDeleted,
     {"Die Datei wurde wiederhergestellt, aber der Teil [{X}] konnte nicht gelöscht werden.",
      "El archivo se ha reconstruido, pero no se pudo borrar la parte [{X}].",
      "L'arxiu s'ha reconstruït, però no s'ha pogut esborrar la part [{X}].",
      "The file was rebuilt, but the part [{X}] could not be deleted.", nullptr,
      "Le fichier a été reconstitué, mais la partie [{X}] n'a pas pu être supprimée.", nullptr,
      "Il file è stato ricostruito, ma non è stato possibile eliminare la parte [{X}].", nullptr, nullptr}},
    {Msg::JoinPartialBusy,
     {"Ein anderer Zusammenfügevorgang schreibt gerade [{X}]. Bitte warten Sie, bis er beendet ist.",
      "Otra unión está escribiendo [{X}]. Espere a que termine.",
      "Una altra unió està escrivint [{X}]. Esperi que acabi.",
      "Another join is writing [{X}]. Try again when it has finished.", nullptr,
      "Un autre collage est en train d'écrire [{X}]. Réessayez quand il sera terminé.", nullptr,
      "Un'altra unione sta scrivendo [{X}]. Riprovare quando sarà terminata.", nullptr, nullptr}},
    {Msg::JoinExistingKept,
     {"Die vorhandene Datei [{X}] wurde nicht verändert.", "El archivo existente [{X}] no se ha modificado.",
      "L'arxiu existent [{X}] no s'ha modificat.", "The existing file [{X}] was left unchanged.", nullptr,
      "Le fichier existant [{X}] n'a pas été modifié.", nullptr,
      "Il file esistente [{X}] non è stato modificato.", nullptr, nullptr}},
    {Msg::JoinResultKeptAs,
     {"Während des Vorgangs ist [{Y}] entstanden; das Ergebnis liegt daher unter [{X}].",
      "Mientras tanto apareció [{Y}]; el resultado se ha dejado como [{X}].",
      "Mentrestant ha aparegut [{Y}]; el resultat s'ha deixat com a [{X}].",
      "[{Y}] appeared meanwhile, so the result was left as [{X}].", nullptr,
      "[{Y}] est apparu entre-temps ; le résultat a été laissé sous le nom [{X}].", nullptr,
      "Nel frattempo è comparso [{Y}]; il risultato è stato lasciato come [{X}].", nullptr, nullptr}},
    {Msg::SplitForeignFile,
     {"[{X}] gehört zu keinem früheren Teilen dieser Datei. Es wurde nichts verändert.",
      "[{X}] no es una parte de un corte anterior de este archivo. No se ha modificado nada.",
      "[{X}] no és una part d'un tall anterior d'aquest arxiu. No s'ha modificat res.",
      "[{X}] is not a part of an earlier cut of this file. Nothing was changed.", nullptr,
      "[{X}] n'est pas une partie d'une coupe précédente de ce fichier. Rien n'a été modifié.", nullptr,
      "[{X}] non è una parte di un taglio precedente di questo file. Non è stato modificato nulla.", nullptr,
      nullptr}},
    {Msg::SplitSourceIsPart,
     {"[{X}] ist die Datei, die geteilt wird. Es wurde nichts verändert.",
      "[{X}] es el mismo archivo que se va a cortar. No se ha modificado nada.",
      "[{X}] és el mateix arxiu que s'ha de tallar. No s'ha modificat res.",
      "[{X}] is the very file being cut. Nothing was changed.", nullptr,
      "[{X}] est le fichier même que l'on coupe. Rien n'a été modifié.", nullptr,
      "[{X}] è proprio il file da tagliare. Non è stato modificato nulla.", nullptr, nullptr}},
    {Msg::CmdJoinDone,
     {"Fertig.\nDie Originaldatei wurde wieder hergestellt.", "Trabajo terminado.\nSe ha recreado el archivo original.",
      "Treball acabat.\nS'ha tornat a crear l'arxiu original", "Done !\nThe file is joined", nullptr,
      "Travail terminé.\nLe fichier a été collé.", nullptr, "Lavoro finito.\nSe ha ricreato il file originale.",
      nullptr, nullptr}},
    {Msg::CmdJoinFailed,
     {"Es ist ein Fehler aufgetreten!\n{R}", "Algo salio mal!\n{R}", "Alguna cosa ha sortit malament\n{R}",
      "Something was wrong!\n{R}", nullptr, "Il y a eu un problème!\n{R}", nullptr, "Qualcosa è andato male!\n{R}",
      nullptr, nullptr}},
    {Msg::CmdSplitDone,
     {"Fertig.\nDatei in {N} Teile zerlegt", "Trabajo terminado.\nArchivo cortado en {N} Partes.",
      "Treball acabat.\nArxiu tallat en {N} Parts.", "Work done !\nFile splitted in {N} Parts.", nullptr,
      "Travail terminé.\nFichier coupé en {N} parties.", nullptr, "Lavoro finito.\nFile tagliato in {N} Parti.",
      nullptr, nullptr}},
    {Msg::NeedsDisplay,
     English("brolo: the window needs a graphical display; in a terminal, use brolo-cli (brolo-cli --help).")},
    {Msg::HandedWhileWorking,
     {"Es wird gerade geteilt oder zusammengefügt.\n{X} wurde nicht bearbeitet; öffne die Datei wieder, wenn es fertig ist.",
      "Ya se está cortando o pegando.\n{X} no se ha tocado; ábralo de nuevo cuando termine.",
      "Ja s'està tallant o aferrant.\n{X} no s'ha tocat; obriu-lo de nou quan acabi.",
      "A cut or a join is running.\n{X} was left as it is; open it again when it has finished.", nullptr,
      "Un découpage ou un assemblage est en cours.\n{X} n'a pas été touché ; ouvrez-le de nouveau quand il sera terminé.",
      nullptr, "È in corso un taglio o un'unione.\n{X} non è stato toccato; aprilo di nuovo quando è finito.", nullptr,
      nullptr}},
    {Msg::CapLblPegar, {"Kleben", "PEGAR", "AFERRAR", "JOIN", nullptr, "COLLER", nullptr, "Incollare", nullptr, nullptr}},
    {Msg::CapLblCortar, {"Teilen", "CORTAR", "TALLAR", "CUT", nullptr, "COUPER", nullptr, "Tagliare", nullptr, nullptr}},
    {Msg::CapLblOriDes1, {"Quell- = Zielpfad", "Origen = Destino", "Origen = Destino", "Source = Target", nullptr, "Origine = Destination", nullptr, "Origen = Destino", nullptr, nullptr}},
    {Msg::CapLblOriDes2, {"Quell- = Zielpfad", "Origen = Destino", "Origen = Destino", "Source = Target", nullptr, "Origine = Destination", nullptr, "Origen = Destino", nullptr, nullptr}},
    {Msg::CapLblBorrar, {"Quelldatei löschen", "Borrar fuentes", "Borrar fuentes", "Delete sources", nullptr, "Effacer Sources", nullptr, "Borrar fuentes", nullptr, nullptr}},
    {Msg::CapLblCrc1, {"CRC-Prüfung", "Check CRC", "Check CRC", "Check CRC", nullptr, "vérifie CRC", nullptr, "Check CRC", nullptr, nullptr}},
    {Msg::CapLblBorrar2, {"Quelldatei löschen", "Borrar fuente", "Borrar fuente", "Delete source", nullptr, "Effacer Source", nullptr, "Borrar fuente", nullptr, nullptr}},
    {Msg::CapLblCrc2, {"CRC erzeugen", "Generar CRC", "Generar CRC", "Generate CRC", nullptr, "Créer CRC", nullptr, "Generar CRC", nullptr, nullptr}},
    {Msg::CapLblPegPeg, {"Teile zusammenfügen", "Pegar Archivos", "Aferrar L'arxiu", "Join Files", nullptr, "recréer un fichier", nullptr, "Pegar Archivos", nullptr, nullptr}},
    {Msg::CapLblPegCan, {"Abbrechen", "Cancelar", "Cancelar", "Cancel", nullptr, "Annuler", nullptr, "Cancelar", nullptr, nullptr}},
    {Msg::CapLblCorCor, {"Nimm die Mert", "Metele Brolo", "Fica-li Brolo", "Metele Brolo", nullptr, "Continuer", nullptr, "Mettili gazzo", nullptr, nullptr}},
    {Msg::CapLblCorCan, {"Abbrechen", "Cancelar", "Cancelar", "Cancel", nullptr, "Annuler", nullptr, "Cancelar", nullptr, nullptr}},
    {Msg::CapLblSize, {"Größe:", "Tamaño:", "Grandària:", "Size:", nullptr, "Taille:", nullptr, "Dimensione:", nullptr, nullptr}},
    {Msg::CapLblSelect, {"Zielverzeichnis wählen", "Seleccionar Carpeta Destino", "Seleccionar Carpeta Destino", "Choose Target folder", nullptr, "Sélectionnez le dossier de destination", nullptr, "Seleccionar Carpeta Destino", nullptr, nullptr}},
    {Msg::CapDesSel, {"Teile in ausgewählten Pfad kopieren.", "Copiar las partes en la carpeta seleccionada.", "Copiar las partes en la carpeta seleccionada.", "Copy files to the selected folder.", nullptr, "Copier les parties dans le dossier sélectionné", nullptr, "Copiar las partes en la carpeta seleccionada.", nullptr, nullptr}},
    {Msg::CapDesNue, {"Erstelle neue Unterverzeichnisse in ausgewähltem Pfad.", "Crear nueva carpeta en la carpeta seleccionada.", "Crear nueva carpeta en la carpeta seleccionada.", "Create new folder into the selected folder.", nullptr, "Créer un nouveau dossier dans le dossier sélectionné", nullptr, "Crear nueva carpeta en la carpeta seleccionada.", nullptr, nullptr}},
    {Msg::CapLblHecho, {"fortfahren...", "Continuar...", "Continuar...", "Continue...", nullptr, "Continuer...", nullptr, "Continuar...", nullptr, nullptr}},
    {Msg::CapMnuAyuda, {"Hilfe", "Ayuda", "Ayuda", "Help", "Ayuda", "Aide", "Ayuda", "Aiuto", "Ajuda", nullptr}},
    {Msg::CapTitle, {" Mert v3.7", " Brolo v3.7", " Trune v3.7", " Pim v3.7", " Trune v3.7", " Trune v3.7", " Trune v3.7", " Gazzo v3.7", " Trune v3.7", nullptr}},
    {Msg::HelpFile, {"mert.chm", "brolo.chm", "catalan.chm", "pim.chm", nullptr, "trune.chm", nullptr, "pim.chm", nullptr, "pim.chm"}},
    {Msg::HelpMissing,
     {"Kann die Hilfe-Datei nicht finden..." CRLF "Sie Können sie von meinen Homepage laden: {X}",
      "Al parecer ha borrado el archivo de ayuda..." CRLF "Bajelo de {X}",
      "Pareix que ha esborrat l'arxiu d'ajuda..." CRLF "Baixa-t'ho de la meva pàgina web {X}",
      "Can't find the help file..." CRLF "Download it from {X}", nullptr,
      "Le fichier d'aide a été effacé..." CRLF "Téléchargez le fichier à partir de mon site web {X}", nullptr,
      "In apparenza ha cancellato il file d'aiuto..." CRLF "Scaricare dalla mia pagina web {X}", nullptr, nullptr}},
    {Msg::CutAsTitle, {" Teilen als", " Cortar como", " Tallar como", " Cut as", nullptr, " Couper comme", nullptr, " Tagliare como", nullptr, " Cut as"}},
    {Msg::SplitDone, {"Datei in {N} Teile zerlegt.", "Archivo cortado en {N} Partes.", "Arxiu tallat en {N} Parts.", "File splitted in {N} Parts.", nullptr, "Fichier coupé en {N} parties.", nullptr, "File tagliato in {N} Parti.", nullptr, nullptr}},
    {Msg::SplitElapsedLabel, {"Fertig in nur: ", "Demore solo:  ", "Demori només solo:  ", "Done in only:  ", nullptr, "Temps écoulé:  ", nullptr, "Ho ritardato solo:  ", nullptr, nullptr}},
    {Msg::ActionLabelText, {"Nimm die Mert", "Metele Brolo", "Fica-li Brolo", "Hit whith PIM", nullptr, "Laissez faire BROLO", nullptr, "Mettili gazzo", nullptr, "Metele Brolo"}},
    {Msg::VersionTitleFirst, {"  Mert v3.7", "  Brolo v3.7", "  Brolo v3.7", "  Pim v3.7", nullptr, "  Trune v3.7", nullptr, "  Gazzo v3.7", nullptr, "  Pim v3.7"}},
    {Msg::VersionTitleCancel, {"  Mert v3.7", "  Brolo v3.7", "  Brolo v3.7", "  Pim v3.7", nullptr, "  Trune v3.7", nullptr, "  Gazzo v3.7", nullptr, "  Brolo v3.7"}},
    {Msg::VersionTitleSecond, {" Mert v3.7", " Brolo v3.7", " Brolo v3.7", " Pim v3.7", nullptr, " Trune v3.7", nullptr, " Fizo v3.7", nullptr, " Pim v3.7"}},
    {Msg::JoinRunTitle, {" Mert v3.7", " Brolo v3.7", " Brolo v3.7", " Pim v3.7", nullptr, " Trune v3.7", nullptr, " Gazzo v3.7", nullptr, " Pim v3.7"}},
    {Msg::SplitNoSourceChosen, {"Sie haben nicht angegeben, welche Datei geteilt werden soll!", "Lo siento, NO puedo adivinar que archivo quieres cortar !", "Ho sento, NO puc endevinar quin arxiu vols tallar !", "Sorry, can't guess wich file to split !", nullptr, "Je suis désolé, je ne peux pas deviner quel fichier vous voulez couper !", nullptr, "Mi dispiace, non posso indovinare che file vuoi tagliar !", nullptr, nullptr}},
    {Msg::SplitNoDestination, {"Sie haben nicht angegeben, wo die Teile gespeichert werden sollen!", "Lo siento, NO puedo adivinar donde guardar los cortes !", "Ho sento, He de sabre on guardar els arxius !", "Sorry, can't guess where to save the filess !", "Sorry, can't guess where to save the filess !", "Je suis désolé, je dois savoir ou ranger les fichiers", "Sorry, can't guess where to save the filess !", "Mi dispiace, devo sapere dove conservare i file !", "Sorry, can't guess where to save the files !", "Sorry, can't guess where to save the files !"}},
    {Msg::JoinDoneNotice, {"Fertig.\r\nDie Originaldatei wurde wieder hergestellt.", "Trabajo terminado.\r\nSe ha recreado el archivo original.", "Treball acabat.\r\nS'ha tornat a crear l'arxiu original.", "Done !\r\nThe file is joined", nullptr, "Travail terminé.\r\nLe fichier a été collé.", nullptr, "Lavoro finito.\r\nSe ha ricreato il file originale .", nullptr, nullptr}},
    {Msg::JoinNoFileChosen, {"Sie haben den Namen der Zieldati nicht angegeben.", "Lo siento, NO puedo adivinar que archivo quieres pegar.", "Ho sento, NO puc endevinar quin arxiu vols aferrar.", "Sorry, can't guess the file to join.", nullptr, "Je suis désolé, je ne peux pas deviner quel fichier vous voulez coller.", nullptr, "No ingresso nome della cartelletta a creare.", nullptr, nullptr}},
    {Msg::DestinationCancelQuestion, {"Möchten Sie den Vorgang abbrechen?", "¿Desea cancelar la operación?", "Dessitja cancel·lar l'operació?", "Cancel the operation?", nullptr, "Voulez-vous annuler l'opération?", nullptr, "Desidera annullare l'operazione?", nullptr, nullptr}},
    {Msg::NewFolderNameMissing, {"Neu Verzeichnisname ist ungültig...\r\n\r\nVerwende das Standardverzeichnis!", "No ingreso nombre de la carpeta a crear...\r\n\r\nUsare la carpeta seleccionada!", "No ha ingressat el nom de la carpeta per crear...", "Didn't write new folder name...\r\n\r\nI'll use the default folder!", nullptr, "Vous n'avez pas spécifié le nom du dossier à créer...\r\n\r\nCopier les parties dans le dossier sélectionné", nullptr, "No ingresso nome della cartelletta a creare...", nullptr, nullptr}},
    {Msg::DestAbandonCaption, {"Nimm die Mert", "Metele Brolo", "Fica-li Brolo", "Hit whith PIM", "Metele Brolo", "Laissez faire BROLO", "Metele Brolo", "Mettili gazzo", "Metele Brolo", "Metele Brolo"}},
    {Msg::OpenTitle, {"Öffnen", "Abrir", "Abrir", "Open", nullptr, "Ouvrir", nullptr, "Abrir", nullptr, "Open"}},
    // de, es, ca, en, eu, fr, gl, it, pt; the last column: any other value (English).
    {Msg::JoinRescueQuestion,
     {"Fehlende oder beschädigte Teile: {X}" CRLF "Die Wiederherstellungsdateien des Satzes können sie neu erstellen." CRLF CRLF "Neu erstellen und zusammenfügen?",
      "Partes que faltan o están dañadas: {X}" CRLF "Los archivos de recuperación del conjunto pueden reconstruirlas." CRLF CRLF "¿Reconstruir y pegar?",
      "Parts que falten o estan malmeses: {X}" CRLF "Els arxius de recuperació del conjunt les poden reconstruir." CRLF CRLF "Reconstruir i aferrar?",
      "Parts missing or damaged: {X}" CRLF "The set's recovery files can rebuild them." CRLF CRLF "Rebuild and join?",
      "Falta diren edo kaltetuta dauden zatiak: {X}" CRLF "Multzoaren berreskuratze-fitxategiek berreraiki ditzakete." CRLF CRLF "Berreraiki eta elkartu?",
      "Parties manquantes ou endommagées : {X}" CRLF "Les fichiers de récupération du jeu peuvent les reconstruire." CRLF CRLF "Reconstruire et coller ?",
      "Partes que faltan ou están danadas: {X}" CRLF "Os ficheiros de recuperación do conxunto poden reconstruílas." CRLF CRLF "Reconstruír e pegar?",
      "Parti mancanti o danneggiate: {X}" CRLF "I file di recupero dell'insieme possono ricostruirle." CRLF CRLF "Ricostruire e unire?",
      "Partes em falta ou danificadas: {X}" CRLF "Os ficheiros de recuperação do conjunto podem reconstruí-las." CRLF CRLF "Reconstruir e juntar?",
      "Parts missing or damaged: {X}" CRLF "The set's recovery files can rebuild them." CRLF CRLF "Rebuild and join?"}},
    {Msg::JoinRescueDone,
     {"Aus den Wiederherstellungsdateien neu erstellt: {X}", "Reconstruidas con los archivos de recuperación: {X}",
      "Reconstruïdes amb els arxius de recuperació: {X}", "Rebuilt from the recovery files: {X}",
      "Berreskuratze-fitxategiekin berreraikiak: {X}", "Reconstruites à partir des fichiers de récupération : {X}",
      "Reconstruídas cos ficheiros de recuperación: {X}", "Ricostruite dai file di recupero: {X}",
      "Reconstruídas a partir dos ficheiros de recuperação: {X}", "Rebuilt from the recovery files: {X}"}},
    {Msg::JoinRescueBeyond,
     {"Fehlende oder beschädigte Teile: {X}" CRLF "Die Wiederherstellungsdateien können an einer Stelle des Satzes nur {U} von {L} verlorenen neu erstellen; der Satz kann nicht neu erstellt werden. Es wurde nichts verändert.",
      "Partes que faltan o están dañadas: {X}" CRLF "Los archivos de recuperación solo pueden reconstruir {U} de las {L} perdidas en un mismo tramo del conjunto: no se puede reconstruir. No se ha modificado nada.",
      "Parts que falten o estan malmeses: {X}" CRLF "Els arxius de recuperació només poden reconstruir {U} de les {L} perdudes en un mateix tram del conjunt: no es pot reconstruir. No s'ha modificat res.",
      "Parts missing or damaged: {X}" CRLF "The recovery files can rebuild only {U} of the {L} lost in one stretch of the set, so it cannot be rebuilt. Nothing was changed.",
      "Falta diren edo kaltetuta dauden zatiak: {X}" CRLF "Berreskuratze-fitxategiek multzoaren tarte bateko {L} galduetatik {U} baino ezin dituzte berreraiki: ezin da multzoa berreraiki. Ez da ezer aldatu.",
      "Parties manquantes ou endommagées : {X}" CRLF "Les fichiers de récupération ne peuvent reconstruire que {U} des {L} perdues dans un même tronçon du jeu : il ne peut pas être reconstruit. Rien n'a été modifié.",
      "Partes que faltan ou están danadas: {X}" CRLF "Os ficheiros de recuperación só poden reconstruír {U} das {L} perdidas nun mesmo tramo do conxunto: non se pode reconstruír. Non se modificou nada.",
      "Parti mancanti o danneggiate: {X}" CRLF "I file di recupero possono ricostruire solo {U} delle {L} perse in uno stesso tratto dell'insieme: non può essere ricostruito. Non è stato modificato nulla.",
      "Partes em falta ou danificadas: {X}" CRLF "Os ficheiros de recuperação só podem reconstruir {U} das {L} perdidas num mesmo troço do conjunto: não pode ser reconstruído. Nada foi alterado.",
      "Parts missing or damaged: {X}" CRLF "The recovery files can rebuild only {U} of the {L} lost in one stretch of the set, so it cannot be rebuilt. Nothing was changed."}},
    {Msg::JoinRescueReadOnly,
     {"Fehlende oder beschädigte Teile: {X}" CRLF "Die Wiederherstellungsdateien könnten sie neu erstellen, aber in den Ordner des Satzes kann nicht geschrieben werden. Kopieren Sie den Satz in einen beschreibbaren Ordner und öffnen Sie ihn dort. Es wurde nichts verändert.",
      "Partes que faltan o están dañadas: {X}" CRLF "Los archivos de recuperación podrían reconstruirlas, pero no se puede escribir en la carpeta del conjunto. Copie el conjunto a una carpeta en la que se pueda escribir y ábralo allí. No se ha modificado nada.",
      "Parts que falten o estan malmeses: {X}" CRLF "Els arxius de recuperació les podrien reconstruir, però no es pot escriure a la carpeta del conjunt. Copieu el conjunt a una carpeta on es pugui escriure i obriu-lo allà. No s'ha modificat res.",
      "Parts missing or damaged: {X}" CRLF "The recovery files could rebuild them, but the set's folder cannot be written. Copy the set to a folder that can be written and open it there. Nothing was changed.",
      "Falta diren edo kaltetuta dauden zatiak: {X}" CRLF "Berreskuratze-fitxategiek berreraiki litzakete, baina ezin da multzoaren karpetan idatzi. Kopiatu multzoa idatz daitekeen karpeta batera eta ireki han. Ez da ezer aldatu.",
      "Parties manquantes ou endommagées : {X}" CRLF "Les fichiers de récupération pourraient les reconstruire, mais le dossier du jeu n'est pas accessible en écriture. Copiez le jeu dans un dossier accessible en écriture et ouvrez-le là. Rien n'a été modifié.",
      "Partes que faltan ou están danadas: {X}" CRLF "Os ficheiros de recuperación poderían reconstruílas, pero non se pode escribir no cartafol do conxunto. Copie o conxunto a un cartafol no que se poida escribir e ábrao alí. Non se modificou nada.",
      "Parti mancanti o danneggiate: {X}" CRLF "I file di recupero potrebbero ricostruirle, ma nella cartella dell'insieme non si può scrivere. Copiare l'insieme in una cartella scrivibile e aprirlo lì. Non è stato modificato nulla.",
      "Partes em falta ou danificadas: {X}" CRLF "Os ficheiros de recuperação poderiam reconstruí-las, mas não é possível escrever na pasta do conjunto. Copie o conjunto para uma pasta onde se possa escrever e abra-o aí. Nada foi alterado.",
      "Parts missing or damaged: {X}" CRLF "The recovery files could rebuild them, but the set's folder cannot be written. Copy the set to a folder that can be written and open it there. Nothing was changed."}},
    {Msg::JoinRescueFailed,
     {"Die Neuerstellung ist nicht gelungen; es wurde nichts zusammengefügt.",
      "La reconstrucción no ha tenido éxito; no se ha pegado nada.",
      "La reconstrucció no ha reeixit; no s'ha aferrat res.",
      "The rebuild did not succeed; nothing was joined.",
      "Berreraikitzeak ez du arrakastarik izan; ez da ezer elkartu.",
      "La reconstruction a échoué ; rien n'a été collé.",
      "A reconstrución non tivo éxito; non se pegou nada.",
      "La ricostruzione non è riuscita; non è stato unito nulla.",
      "A reconstrução não teve êxito; nada foi juntado.",
      "The rebuild did not succeed; nothing was joined."}},
    {Msg::JoinContinueQuestion,
     {"Ein unterbrochenes Zusammenfügen dieses Satzes hat [{X}] hinterlassen ({N} Bytes)." CRLF CRLF "Das unterbrochene Zusammenfügen fortsetzen?",
      "Una unión interrumpida de este conjunto dejó [{X}] ({N} bytes)." CRLF CRLF "¿Continuar la unión interrumpida?",
      "Una unió interrompuda d'aquest conjunt va deixar [{X}] ({N} bytes)." CRLF CRLF "Continuar la unió interrompuda?",
      "An interrupted join of this set left [{X}] ({N} bytes)." CRLF CRLF "Continue the interrupted join?",
      "Multzo honen elkarketa eten batek [{X}] utzi zuen ({N} byte)." CRLF CRLF "Eten zen elkarketarekin jarraitu?",
      "Un collage interrompu de ce jeu a laissé [{X}] ({N} octets)." CRLF CRLF "Continuer le collage interrompu ?",
      "Unha unión interrompida deste conxunto deixou [{X}] ({N} bytes)." CRLF CRLF "Continuar a unión interrompida?",
      "Un'unione interrotta di questo insieme ha lasciato [{X}] ({N} byte)." CRLF CRLF "Continuare l'unione interrotta?",
      "Uma junção interrompida deste conjunto deixou [{X}] ({N} bytes)." CRLF CRLF "Continuar a junção interrompida?",
      "An interrupted join of this set left [{X}] ({N} bytes)." CRLF CRLF "Continue the interrupted join?"}},
    {Msg::JoinKeptPartial,
     {"Das bisher Zusammengefügte liegt unter [{X}]; öffnen Sie den ersten Teil erneut, um fortzufahren.",
      "Lo pegado hasta ahora se conserva como [{X}]; abra de nuevo la primera parte para continuar.",
      "El que s'ha aferrat fins ara es conserva com a [{X}]; obriu de nou la primera part per continuar.",
      "What was joined so far is kept as [{X}]; open the first part again to continue.",
      "Orain arte elkartutakoa [{X}] gisa gordetzen da; ireki berriro lehen zatia jarraitzeko.",
      "Ce qui a été collé jusqu'ici est conservé sous [{X}] ; ouvrez de nouveau la première partie pour continuer.",
      "O pegado ata agora consérvase como [{X}]; abra de novo a primeira parte para continuar.",
      "Quanto unito finora è conservato come [{X}]; aprire di nuovo la prima parte per continuare.",
      "O que foi juntado até agora fica guardado como [{X}]; abra de novo a primeira parte para continuar.",
      "What was joined so far is kept as [{X}]; open the first part again to continue."}},
    {Msg::JoinKeptFailed,
     {"Die zusammengefügten Bytes haben die Prüfung nicht bestanden und liegen unter [{X}], nicht unter dem Namen der Datei. Verwenden Sie sie nicht; das nächste Zusammenfügen ersetzt sie.",
      "Los bytes pegados no han superado la comprobación y se conservan como [{X}], no con el nombre del archivo. No los use; la próxima unión los sustituirá.",
      "Els bytes aferrats no han superat la comprovació i es conserven com a [{X}], no amb el nom de l'arxiu. No els feu servir; la propera unió els substituirà.",
      "The joined bytes did not pass the check and are kept as [{X}], not under the file's name. Do not use them; the next join replaces them.",
      "Elkartutako byteek ez dute egiaztapena gainditu eta [{X}] gisa gordetzen dira, ez fitxategiaren izenarekin. Ez erabili; hurrengo elkarketak ordeztuko ditu.",
      "Les octets collés n'ont pas passé la vérification et sont conservés sous [{X}], pas sous le nom du fichier. Ne les utilisez pas ; le prochain collage les remplacera.",
      "Os bytes pegados non superaron a comprobación e consérvanse como [{X}], non co nome do ficheiro. Non os use; a próxima unión substitúeos.",
      "I byte uniti non hanno superato il controllo e sono conservati come [{X}], non con il nome del file. Non usarli; la prossima unione li sostituirà.",
      "Os bytes juntados não passaram a verificação e ficam guardados como [{X}], não com o nome do ficheiro. Não os use; a próxima junção substitui-os.",
      "The joined bytes did not pass the check and are kept as [{X}], not under the file's name. Do not use them; the next join replaces them."}},
    {Msg::JoinUnchecked,
     {"Der Satz enthält keine CRC: Die Länge der Datei wurde geprüft, ihr Inhalt konnte nicht geprüft werden.",
      "El conjunto no guarda CRC: se ha comprobado la longitud del archivo, su contenido no se ha podido comprobar.",
      "El conjunt no desa CRC: s'ha comprovat la longitud de l'arxiu, el seu contingut no s'ha pogut comprovar.",
      "The set stores no CRC: the file's length was checked, its content could not be.",
      "Multzoak ez du CRCrik gordetzen: fitxategiaren luzera egiaztatu da, haren edukia ezin izan da egiaztatu.",
      "Le jeu ne contient pas de CRC : la longueur du fichier a été vérifiée, son contenu n'a pas pu l'être.",
      "O conxunto non garda CRC: comprobouse a lonxitude do ficheiro, o seu contido non se puido comprobar.",
      "L'insieme non contiene CRC: la lunghezza del file è stata controllata, il suo contenuto non ha potuto esserlo.",
      "O conjunto não guarda CRC: o comprimento do ficheiro foi verificado, o seu conteúdo não pôde ser.",
      "The set stores no CRC: the file's length was checked, its content could not be."}},
    {Msg::RepairPartChanged,
     {"[{X}] hat sich während der Neuerstellung geändert (eine andere Datei hat seinen Namen eingenommen, oder es wurde inzwischen beschrieben). Es wurde so belassen; es wurde nichts zusammengefügt.",
      "[{X}] cambió mientras se reconstruía (otro archivo ocupó su nombre, o se escribió en él entretanto). Se ha dejado como estaba; no se ha pegado nada.",
      "[{X}] ha canviat mentre es reconstruïa (un altre arxiu va ocupar el seu nom, o s'hi va escriure mentrestant). S'ha deixat com estava; no s'ha aferrat res.",
      "[{X}] changed while it was being rebuilt (another file took its name, or it was written meanwhile). It was left as it is; nothing was joined.",
      "[{X}] aldatu egin da berreraikitzen ari zen bitartean (beste fitxategi batek hartu zuen bere izena, edo bitartean idatzi zen). Zegoen bezala utzi da; ez da ezer elkartu.",
      "[{X}] a changé pendant sa reconstruction (un autre fichier a pris son nom, ou il a été écrit entre-temps). Il a été laissé tel quel ; rien n'a été collé.",
      "[{X}] cambiou mentres se reconstruía (outro ficheiro ocupou o seu nome, ou escribiuse nel entrementres). Deixouse como estaba; non se pegou nada.",
      "[{X}] è cambiato mentre veniva ricostruito (un altro file ha preso il suo nome, o è stato scritto nel frattempo). È stato lasciato com'era; non è stato unito nulla.",
      "[{X}] mudou enquanto era reconstruído (outro ficheiro ocupou o seu nome, ou foi escrito entretanto). Foi deixado como estava; nada foi juntado.",
      "[{X}] changed while it was being rebuilt (another file took its name, or it was written meanwhile). It was left as it is; nothing was joined."}},
    {Msg::RepairContradicts,
     {"Die Wiederherstellungsdateien widersprechen den Teilen: Was sie neu erstellen, stimmt nicht mit der CRC überein, die sie verzeichnen ([{X}] unter ihnen). Man kann ihnen nicht trauen; es wurde nichts verändert und nichts zusammengefügt.",
      "Los archivos de recuperación contradicen las partes: lo que reconstruyen no coincide con el CRC que registran ([{X}] entre ellos). No son fiables; no se ha modificado ni pegado nada.",
      "Els arxius de recuperació contradiuen les parts: el que reconstrueixen no coincideix amb el CRC que registren ([{X}] entre ells). No són fiables; no s'ha modificat ni aferrat res.",
      "The recovery files contradict the parts: what they rebuild does not match the CRC they record ([{X}] among them). They cannot be believed; nothing was changed and nothing was joined.",
      "Berreskuratze-fitxategiek zatiak kontraesaten dituzte: berreraikitzen dutena ez dator bat gordetzen duten CRCarekin ([{X}] haien artean). Ezin da haietaz fidatu; ez da ezer aldatu eta ez da ezer elkartu.",
      "Les fichiers de récupération contredisent les parties : ce qu'ils reconstruisent ne correspond pas au CRC qu'ils enregistrent ([{X}] parmi eux). On ne peut pas s'y fier ; rien n'a été modifié ni collé.",
      "Os ficheiros de recuperación contradín as partes: o que reconstrúen non coincide co CRC que rexistran ([{X}] entre eles). Non son fiables; non se modificou nin se pegou nada.",
      "I file di recupero contraddicono le parti: ciò che ricostruiscono non corrisponde al CRC che registrano ([{X}] tra essi). Non sono affidabili; non è stato modificato né unito nulla.",
      "Os ficheiros de recuperação contradizem as partes: o que reconstroem não corresponde ao CRC que registam ([{X}] entre eles). Não são fiáveis; nada foi alterado nem juntado.",
      "The recovery files contradict the parts: what they rebuild does not match the CRC they record ([{X}] among them). They cannot be believed; nothing was changed and nothing was joined."}},
    {Msg::SplitSourceNotAFile,
     {"[{X}] ist keine reguläre Datei (ein Ordner, ein Gerät oder eine Pipe); es wurde nichts getan.",
      "[{X}] no es un archivo normal (una carpeta, un dispositivo o una tubería); no se ha hecho nada.",
      "[{X}] no és un arxiu normal (una carpeta, un dispositiu o una canonada); no s'ha fet res.",
      "[{X}] is not a regular file (a folder, a device or a pipe); nothing was done.",
      "[{X}] ez da fitxategi arrunta (karpeta, gailua edo kanalizazioa); ez da ezer egin.",
      "[{X}] n'est pas un fichier ordinaire (un dossier, un périphérique ou un tube) ; rien n'a été fait.",
      "[{X}] non é un ficheiro normal (un cartafol, un dispositivo ou unha canalización); non se fixo nada.",
      "[{X}] non è un file normale (una cartella, un dispositivo o una pipe); non è stato fatto nulla.",
      "[{X}] não é um ficheiro normal (uma pasta, um dispositivo ou um pipe); nada foi feito.",
      "[{X}] is not a regular file (a folder, a device or a pipe); nothing was done."}},
    {Msg::CapLblRecovery,
     // As every caption: the languages without captions of their own keep what the control shows.
     {"Wiederherstellung", "Recuperación", "Recuperació", "Recovery data", nullptr, "Récupération", nullptr,
      "Recupero", nullptr, nullptr}},
    // Said with the numbers last: no language has to agree a noun with them.
    {Msg::SplitRecoveryDone,
     {"Geschriebene Wiederherstellungsdateien: {F}; verlorene oder beschädigte Teile, die sie neu erstellen können: {R}.",
      "Archivos de recuperación escritos: {F}; partes perdidas o dañadas que pueden reconstruir: {R}.",
      "Arxius de recuperació escrits: {F}; parts perdudes o malmeses que poden reconstruir: {R}.",
      "Recovery files written: {F}; lost or damaged parts they can rebuild: {R}.",
      "Idatzitako berreskuratze-fitxategiak: {F}; berreraiki ditzaketen zati galdu edo kaltetuak: {R}.",
      "Fichiers de récupération écrits : {F} ; parties perdues ou endommagées qu'ils peuvent reconstruire : {R}.",
      "Ficheiros de recuperación escritos: {F}; partes perdidas ou danadas que poden reconstruír: {R}.",
      "File di recupero scritti: {F}; parti perse o danneggiate che possono ricostruire: {R}.",
      "Ficheiros de recuperação escritos: {F}; partes perdidas ou danificadas que podem reconstruir: {R}.",
      "Recovery files written: {F}; lost or damaged parts they can rebuild: {R}."}},
    {Msg::AccLogo, {"Sprachen und Hilfe", "Idiomas y ayuda", "Idiomes i ajuda", "Languages and help", nullptr, "Langues et aide", nullptr, "Lingue e aiuto", nullptr, nullptr}},
    {Msg::AccProgress, {"Fortschritt", "Progreso", "Progrés", "Progress", nullptr, "Progression", nullptr, "Avanzamento", nullptr, nullptr}},
    {Msg::AccNewName, {"Name der Teile", "Nombre de las partes", "Nom de les parts", "Name of the parts", nullptr, "Nom des parties", nullptr, "Nome delle parti", nullptr, nullptr}},
    {Msg::AccFolderName, {"Name des neuen Ordners", "Nombre de la nueva carpeta", "Nom de la carpeta nova", "Name of the new folder", nullptr, "Nom du nouveau dossier", nullptr, "Nome della nuova cartella", nullptr, nullptr}},
    {Msg::AccCutPanel, {"Datei teilen", "Cortar un archivo", "Tallar un arxiu", "Cut a file", "Fitxategi bat zatitu", "Découper un fichier", "Cortar un ficheiro", "Dividere un file", "Cortar um ficheiro", nullptr}},
    {Msg::AccJoinPanel, {"Teile zusammenfügen", "Unir las partes", "Unir les parts", "Join the parts", "Zatiak batu", "Réunir les parties", "Unir as partes", "Unire le parti", "Juntar as partes", nullptr}},
    {Msg::AccDestinationPanel, {"Wohin die Teile kommen", "Dónde van las partes", "On van les parts", "Where the parts go", "Zatiak nora doazen", "Où vont les parties", "Onde van as partes", "Dove vanno le parti", "Para onde vão as partes", nullptr}},
    {Msg::DescLogo, {"Rechtsklick oder Menütaste: Sprachen und Hilfe", "Clic derecho o tecla de menú: idiomas y ayuda", "Clic dret o tecla de menú: idiomes i ajuda", "Right-click or the Menu key: languages and help", "Eskuineko klika edo menu-tekla: hizkuntzak eta laguntza", "Clic droit ou touche Menu : langues et aide", "Clic dereito ou tecla de menú: idiomas e axuda", "Clic destro o tasto Menu: lingue e aiuto", "Clique direito ou tecla de menu: idiomas e ajuda", nullptr}},
    {Msg::DescJoinOption, {"Eine Option des Zusammenfügens", "Opción de la unión", "Opció de la unió", "An option of the join", "Batzearen aukera", "Une option de la réunion", "Opción da unión", "Un'opzione dell'unione", "Uma opção da junção", nullptr}},
    {Msg::DescCutOption, {"Eine Option des Teilens", "Opción del corte", "Opció del tall", "An option of the cut", "Zatitzearen aukera", "Une option du découpage", "Opción do corte", "Un'opzione della divisione", "Uma opção do corte", nullptr}},
    {Msg::DescPartSize, {"Größe jedes Teils in MB", "Tamaño de cada parte, en MB", "Mida de cada part, en MB", "Size of each part, in MB", "Zati bakoitzaren tamaina, MBtan", "Taille de chaque partie, en Mo", "Tamaño de cada parte, en MB", "Dimensione di ogni parte, in MB", "Tamanho de cada parte, em MB", nullptr}},
    {Msg::DescHelp, {"Hilfe", "Ayuda", "Ajuda", "Help", "Laguntza", "Aide", "Axuda", "Aiuto", "Ajuda", nullptr}},
    {Msg::DescSelectFolder, {"Den Ordner wählen, in den die Teile kommen", "Elegir la carpeta donde van las partes", "Triar la carpeta on van les parts", "Choose the folder the parts go to", "Zatiak joango diren karpeta aukeratu", "Choisir le dossier où vont les parties", "Escoller o cartafol onde van as partes", "Scegliere la cartella in cui vanno le parti", "Escolher a pasta para onde vão as partes", nullptr}},
    {Msg::DescDone, {"Mit dem Teilen fortfahren", "Seguir con el corte", "Continuar amb el tall", "Go on with the cut", "Zatitzearekin jarraitu", "Poursuivre le découpage", "Seguir co corte", "Proseguire con la divisione", "Continuar com o corte", nullptr}},
    {Msg::AccShadow, {"Schatten des Fensters", "Sombra de la ventana", "Ombra de la finestra", "The window's shadow", "Leihoaren itzala", "Ombre de la fenêtre", "Sombra da xanela", "Ombra della finestra", "Sombra da janela", nullptr}},
    {Msg::AccCredits, {"Mitwirkende", "Créditos", "Crèdits", "Credits", "Kredituak", "Crédits", "Créditos", "Riconoscimenti", "Créditos", nullptr}},
};

#undef CRLF

// Msg::Count has to stay the last enumerator, so that its number equals the number of messages.
// The order check further down can't replace this one: with the final row left out, the remaining
// rows are still in order, and a lookup of the last message would read past the end of the table.
static_assert(std::size(kTable) == static_cast<std::size_t>(Msg::Count), "one row per message");

// Tells whether row i holds the message numbered i, for every i. Being constexpr, it can run
// inside a static_assert, so a misplaced row stops the build and costs nothing at run time. With
// rows numbered 0, 2, 1 the count of three is right, but at i = 1 the id is 2 and the answer is
// false. It looks at the ids alone: a text put into the wrong column goes unnoticed.
constexpr bool RowsInOrder() {
    // The index has the type that std::size returns, and the id is cast to the same type, so the
    // comparison doesn't mix a signed with an unsigned number.
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (static_cast<std::size_t>(kTable[i].id) != i)
            return false;
    // Reached when no row differed from its index. Together with the row count this proves that
    // each number from 0 to Msg::Count - 1 has exactly one row, at that index. A message inserted
    // in the middle of Msg therefore needs its row at the same place in the table, not at the end.
    return true;
}
// This is what lets Text and OwnText use the number of a message as an index instead of searching
// for its id. Without the check, swapping two enumerators in Msg would still compile, and each of
// the two messages would show the other's text.
static_assert(RowsInOrder(), "rows follow the order of Msg");

} // namespace

// Searches the identifiers in order and returns the position as the column. The result lies
// between 0 and 9 for whatever it is given, so callers index a row with it directly. The
// comparison is exact: an identifier in different case, or with a space added, counts as unknown
// unless kLanguageIds lists it in that form.
int LanguageColumn(std::string_view languageId) {
    // Covers the nine languages and leaves out the last column, which belongs to no identifier.
    // The position in kLanguageIds serves as the column unchanged, so that array needs at least
    // nine entries in the order of the cells: the entry at index 4 has to be the one for Basque,
    // because the table keeps the Basque texts there. The compiler can't check this, as a cell
    // doesn't say which language it is in.
    for (int i = 0; i < 9; ++i)
        if (kLanguageIds[i] == languageId)
            return i;
    // An unknown identifier is no error, it selects a column like the others. For HelpFile that
    // gives "pim.chm" straight from the last cell. For CapTitle the last cell is nullptr, and Text
    // goes on to the English " Pim v3.7".
    return kOther;
}

// LanguageIdOfCode counts through kLanguageCodes and reads kLanguageIds at the same index, and
// LanguageCodeOf takes an index from kLanguageIds to kLanguageCodes. Equal lengths keep the first
// of these inside both arrays. Only the lengths are compared here: that entry i of both arrays
// stands for the same language has to be kept by hand whenever one of them is edited.
static_assert(std::size(kLanguageCodes) == std::size(kLanguageIds), "one code per language");

// The code stands at the same position in kLanguageCodes as the identifier in kLanguageIds. An
// unknown identifier gives an empty view and not the code of English, so a caller can notice it
// and choose its own default. The view refers to the text held in kLanguageCodes; nothing is
// copied.
std::string_view LanguageCodeOf(std::string_view languageId) {
    // Goes through the same search as the message lookup, so an identifier has a code here exactly
    // when it has a language column of its own in the table.
    const int column = LanguageColumn(languageId);
    // Columns 0 to 8 are languages. Column 9 is kOther, which stands for no particular language
    // and has no code, so the test keeps it away from the index. The empty view is written with
    // its type because a bare {} can't be an operand of the conditional operator.
    return column < 9 ? kLanguageCodes[column] : std::string_view();
}

// The inverse of LanguageCodeOf as long as no code is listed twice; of two equal codes the first
// would win. The code is compared whole and exactly as spelled. Nothing is cut off and no case is
// changed, so a caller that starts from a longer locale name has to bring it into the form used in
// kLanguageCodes first.
std::string_view LanguageIdOfCode(std::string_view code) {
    // The bound comes from the array itself, not from a literal 9. Reading kLanguageIds with the
    // same index stays in range because the static_assert above makes both arrays equally long.
    for (std::size_t i = 0; i < std::size(kLanguageCodes); ++i)
        if (kLanguageCodes[i] == code)
            return kLanguageIds[i];
    // An empty view says that no language has this code. LanguageColumn behaves differently and
    // turns an unknown value into a usable column; here the caller has to test the result before
    // taking it for a language.
    return {};
}

// Tries up to three cells: the language's own, the English one and the first. For CapLblPegar in
// Basque the own cell is nullptr and the result is "JOIN"; for FolderNotWritable in Basque the
// English cell is nullptr too and the first column answers. Placeholders come back unfilled, so a
// text that has some needs FillText or the overload that takes a list. The id has to be a real
// message: Msg::Count is numbered one past the last row, and the index is not checked.
std::string Text(Msg id, std::string_view languageId) {
    // The message's number is the row's index, which the two static_asserts on the table guarantee
    // for every real message. The reference saves copying the ten pointers, and the fallback steps
    // below read from this same row.
    const Row &row = kTable[static_cast<int>(id)];
    // LanguageColumn answers with 0 to 9 even for an unknown identifier, so this index stays
    // within the ten cells without a test of its own.
    const char *cell = row.cell[LanguageColumn(languageId)];
    // nullptr alone means that a text is absent. A cell that repeats the English words, such as
    // the Basque one of SplitSourceNotLonger, counts as the language's own text, so a later change
    // to the English cell doesn't reach it. In the same way the Basque cell of JoinPartWrongSize,
    // which is written in Spanish, is returned as it stands and no English text is looked for.
    if (cell == nullptr)
        cell = row.cell[kEnglish];
    // In this table the step matters for JoinNoPartsFound and FolderNotWritable, the two rows
    // without an English text. It has to come after the English step: the first column is the
    // German one in nearly all rows, so reading it earlier would show German to a language that
    // merely lacks its own text.
    if (cell == nullptr) // a text shared by every language sits in the first column
        cell = row.cell[0];
    // The conversion to std::string copies the text, so the caller owns the result. It needs a
    // real string, not nullptr, and that is why each row must have a text in the English or in the
    // first column. The static_asserts look at count and order, not at the cells, so whoever adds
    // a row has to see to it.
    return cell;
}

// Text without the fallbacks, for a caller that has to know whether the language has a text of its
// own, for instance to leave a control's present caption in place. CapLblPegar in Basque gives
// std::nullopt here, where Text gives "JOIN". An unknown identifier is looked up in the last
// column, so it can have a text as well: OpenTitle then gives "Open".
std::optional<std::string> OwnText(Msg id, std::string_view languageId) {
    // Picks the same cell that Text tries first, with the same need for a real message id. In the
    // two rows whose shared text stands in the first column, the language of that column gets the
    // text and every other one gets std::nullopt, although Text would find it for all of them.
    const char *cell = kTable[static_cast<int>(id)].cell[LanguageColumn(languageId)];
    // Tested before the string is built, since a std::string can't be made from nullptr. The
    // result std::nullopt also differs from an empty string: a cell with "" would count as a text
    // of its own and be returned as one.
    if (cell == nullptr)
        return std::nullopt;
    // Copies the cell, so the caller may change or keep the string without touching the constant
    // table.
    return std::string(cell);
}

// Replaces {c}, one character between braces, by the value listed for that character, in a single
// pass from left to right. Values go straight to the output and are not scanned again, so a file
// name that itself contains {R} comes out unchanged. A placeholder without a value stays in the
// text, a value without a placeholder is ignored, and neither is reported. The list merely views
// its strings, so they have to live until the call returns; a temporary made within the call's own
// expression does.
std::string FillText(std::string_view pattern, std::initializer_list<std::pair<char, std::string_view>> fill) {
    // The result is built in a new string because the pattern is a read-only view and may point
    // straight at a literal. It also keeps inserted values out of the text the loop is scanning.
    std::string out;
    // Room for the pattern and 64 bytes more, which saves reallocations while values are appended.
    // It is no limit: with longer values the string grows as usual. The sizes are in bytes, and an
    // accented letter takes more than one of them in UTF-8.
    out.reserve(pattern.size() + 64);
    // Goes through the pattern byte by byte. In UTF-8 the bytes of a multi-byte character are all
    // 0x80 or higher, so none of them can be taken for a brace, and a letter such as ñ is copied
    // whole in two turns of the loop.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The length test has to stand before the read of pattern[i + 2], because && stops at the
        // first false part. In a pattern of 10 bytes that ends in {X}, the brace is at 7 and 9 <
        // 10 holds. If the 10 bytes end in {X without the closing brace, it is at 8, 10 < 10
        // fails, and the brace is copied as ordinary text. A longer name such as {AB} isn't a
        // placeholder either, since the byte two places on is B.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}') {
            // Carries the outcome out of the search: the break below leaves the inner loop alone,
            // so the decision to go on with the next piece of the pattern has to be made after it.
            bool filled = false;
            // The list is searched afresh for each placeholder, so a letter that occurs twice in a
            // pattern gets its value both times. An empty list is allowed and leaves the pattern
            // as it is. The binding is a reference and the value a view, so no text is copied
            // before it is appended.
            for (const auto &[key, value] : fill) {
                // Keys are single characters and case counts: an entry for X doesn't fill {x}. The
                // match goes by the letter and not by the place in the list, which lets a
                // translation put its placeholders in another order than the English text.
                if (key == pattern[i + 1]) {
                    // Appended whole, whatever it contains. An empty value makes the placeholder
                    // vanish but leaves what stands around it, so [{X}] becomes [].
                    out += value;
                    filled = true;
                    // The first entry for a letter wins. Without the break, a second entry with
                    // the same key would be appended directly after the first.
                    break;
                }
            }
            // When no entry matched, control goes on to the plain copy at the end of the loop. The
            // opening brace is copied now and the other two bytes in the next two turns, so an
            // unlisted {Q} appears in the result as {Q}.
            if (filled) {
                // Moves to the closing brace, and the loop's own ++i then steps past it. In "in
                // {N} Parts" the opening brace is at 3, so i becomes 5 here and 6 at the next
                // turn, which is the space before "Parts".
                i += 2;
                // Skips the plain copy below. By now i stands on the closing brace, so without
                // this line a value of 12 would come out as "12}".
                continue;
            }
        }
        // Copies a single byte, so line breaks and spaces of the pattern are kept as they are,
        // including the line break with which the texts of JoinPartWrongSize end.
        out += pattern[i];
    }
    // For the pattern "File splitted in {N} Parts." and N = "12" this is "File splitted in 12
    // Parts." An empty pattern never enters the loop and gives an empty string.
    return out;
}

// Lookup and filling in one call. The fallback comes first, so the list is applied to whichever
// cell was chosen, and it has to cover the letters used in every cell of the row, not just those
// of one language. IoCannotRead in English with X = "a.0" and R = "denied" gives "Can't read the
// file [a.0]: denied".
std::string Text(Msg id, std::string_view languageId,
                 std::initializer_list<std::pair<char, std::string_view>> fill) {
    // The inner call has two arguments and so picks the overload without a list; this function
    // doesn't call itself. That call returns a temporary std::string, which FillText sees as a
    // view. The temporary lives until the whole return expression has been evaluated, and by then
    // FillText has built its own string, so the result doesn't refer to it.
    return FillText(Text(id, languageId), fill);
}

} // namespace brolo
