#pragma once

class QCoreApplication;

namespace ui {

// Qt's own texts (the file dialogs' "Ver en:" and "Nombre de fichero:", the
// standard buttons' "Cancelar") in Spanish like the rest of the application,
// from the system's Qt translations. False when they are not installed: the
// dialogs then stay in English.
bool installQtTranslations(QCoreApplication &app);
// Takes them out again (tests that check Qt's English texts).
void removeQtTranslations();

} // namespace ui
