#pragma once
// Qt's own texts in German: the file, print, colour and font dialogs and the
// standard buttons, from the translations Qt ships ("qtbase_de").

#include <QString>

namespace platform {

// Loads Qt's German translations into the application; call it before the
// first window is made. folder: where the translation files are (empty: Qt's
// own translations folder). False when they are not there; Qt's texts then
// stay English and the program runs on.
bool installQtTranslations(const QString& folder = {});
// Takes them out again (tests).
void removeQtTranslations();

} // namespace platform
