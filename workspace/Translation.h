#pragma once
// Translation of the user interface. The program is written in German and the
// German text is its own key: with another language chosen (the combo
// Sprachen of the settings dialog), texts are looked up at run time in the
// language file "<Language>.LNG" of the home folder and replaced by their
// translations. German ("Deutsch", or no language) translates nothing.
//
// The language file has the settings-file format (Windows-1252):
//   [<Language>]  <German text>=<translation>; a line break is "¶" in both
//   [Hint]        <form name>.<control name>=<hint of that control>
//   [CharSet]     CharSet=<character set of the fonts>, 0 = unchanged; a set
//                 of another code page (238 Central European, 204 Cyrillic,
//                 161 Greek, ...) has its translations in that code page
//                 (keys and hints stay German, in 1252)
// Keys are the German texts without leading blanks and without trailing
// blanks, "%", "-", "." and ":", so "  Menge: " and "Menge" share one entry and
// the translation keeps the blanks and marks of the text it replaces.
//
// With "Unbekannte Begriffe abfragen" (Auto_Eintrag) ticked, the first run
// afterwards writes every term it meets into the file as its own
// translation, so a translator finds every term the program used.

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QLabel;
class QPushButton;
class QWidget;
class QObject;

// The translation form: it shows the term being entered. Its Abort button
// switches the automatic entry off for the rest of the run.
class Tfo_translate : public QDialog {
    Q_OBJECT
public:
    explicit Tfo_translate(QWidget* parent = nullptr);
    ~Tfo_translate() override;
    QLabel* Label1 = nullptr;
    QLineEdit* Deutsch = nullptr;
    QLineEdit* Fremdsprache = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* AbortButton = nullptr;
    void AbortClick();
};
// The translation form (created on first use, lives until the end).
Tfo_translate* fo_translate();

// Opens the language file of Program().CurrentLanguage ("Deutsch" counts as
// no language); the automatic entry follows the check box Auto_Eintrag.
void LoadLanguageFile();
// Back to German: the file is closed (the end of the program, and tests).
void CloseLanguageFile();
// The language in force ("" for German).
QString CurrentLanguageName();
bool AutoEntryActive();
void SetAutoEntry(bool on);
// The character set of the language file's [CharSet] (0 = unchanged).
int LanguageCharSet();

QString TranslateText(const QString& text);
void TranslateStrings(QStringList& list);
// The message translated (with a language set), then its first "#" replaced by Arg.
QString TranslateMessageText(const QString& msg, const QString& arg = {});
// TranslateMessageText of Msg and Arg as a plain notice.
void ShowTranslatedMessage(const QString& msg, const QString& arg = {});
// "Datei # kann nicht geöffnet werden" with the file name, and the reason
// where one is known (a reason that names the file says it alone).
void ShowCannotOpenFile(const QString& fileName, const QString& reason = {});

// The language font of a widget: with a character set configured, a font
// "MS Sans Serif" becomes "Arial".
void ApplyLanguageFont(QObject* control);

// Translates the captions, items, filters and hints of one form. The class of
// each control decides what is translated (the exact class, never a subclass):
//   QLineEdit                 hint
//   QLabel, QCheckBox         caption
//   QGroupBox                 caption
//   QToolButton               caption, hint (a button showing an action: the action)
//   QAction                   caption (menu items and tool-bar actions), hint
//   QPushButton with the property "bitBtn" set: caption, hint (plain buttons stay)
//   QButtonGroup (a radio group with a name): every item, and the hint of
//                             the group box that holds it
//   QTabWidget pages          tab caption; a caption translated to "~" hides the tab
//   QStatusBar                its message
//   property "fileFilter" (the filter of a file dialog the form opens): the whole filter
// The hint of a named control comes from [Hint] "<form>.<control>"; without
// one, the automatic entry writes the control's current hint there.
// A form is translated once; later calls leave it alone.
void TranslateForm(QWidget* form);
// Every top-level form of the application (not the information window).
void TranslateAllForms();

// The reduced key of a text ("" when nothing is left of it).
QString TranslationKey(const QString& text);
