#pragma once
// Qt in German: its own texts (the file, print, colour and font dialogs and
// the standard buttons, from the translations Qt ships, "qtbase_de") and the
// locale of every widget (dates, calendars, day and month names, number
// fields). The program's own number routines keep their own format.

#include <QString>

namespace platform {

// Makes German the locale of every widget and loads Qt's German translations
// into the application; call it before the first window is made. folder:
// where the translation files are (empty: Qt's own translations folder).
// False when they are not there; Qt's texts then stay English (the locale is
// German all the same) and the program runs on.
bool installQtTranslations(const QString& folder = {});
// Takes them out again and gives back the locale there was before (tests).
void removeQtTranslations();

} // namespace platform
