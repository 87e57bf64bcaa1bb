#pragma once

// Qt's own texts (the standard buttons "Ja", "Nein", "Abbrechen", the file dialogs) in German,
// like the rest of the program. Returns false when Qt's German translations are missing.
bool installGermanTranslations();
