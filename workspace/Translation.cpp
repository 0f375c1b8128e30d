/*
 * Holds the chosen language and its open language file in one shared state, which LoadLanguageFile
 * fills and which CloseLanguageFile or the translation form's destructor empties. TranslateText
 * splits a text into leading blanks, key and trailing marks. It looks the key up in the language's
 * own section and rebuilds the text around the decoded translation. With automatic entry on, a
 * missing key is written back as its own translation. TranslateForm walks every descendant of a
 * form once and chooses by exact class name which captions and hints to translate.
 * TranslateAllForms applies it to the parentless top-level windows.
 */
#include "workspace/Translation.h"

#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"
#include "platform/IniFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <iconv.h>
#include <memory>

namespace {

// Every kind of line break (CR LF, LF, CR) becomes this one character in keys and values, and it
// is read back as CR LF.
const QChar Pilcrow(0x00B6); // "¶": a line break inside keys and translations

// The one translation state. language is empty for German. file is open only while a language is
// in force. autoEntry writes untranslated terms and hints back. charSet chooses the code page used
// by decodeValue.
struct LanguageState {
    QString language;                      // "" = German
    std::unique_ptr<platform::IniFile> file;
    bool autoEntry = false;
    int charSet = 0;
};

LanguageState& state()
{
    static LanguageState s;
    return s;
}

// A guarded pointer that turns null when the form is destroyed, so fo_translate then creates a
// fresh form.
QPointer<Tfo_translate>& translateForm()
{
    static QPointer<Tfo_translate> form;
    return form;
}

// The characters splitText strips from the end of a key; it keeps them as the suffix.
bool isTrailingMark(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('%') || c == QLatin1Char('-') || c == QLatin1Char('.')
        || c == QLatin1Char(':');
}

// Line breaks of a text as the language file keeps them.
QString toFileForm(QString text)
{
    // CR LF is replaced first so the pair becomes one pilcrow: "a\r\nb" gives "a¶b", not "a¶¶b".
    text.replace(QLatin1String("\r\n"), QString(Pilcrow));
    text.replace(QLatin1Char('\n'), Pilcrow);
    text.replace(QLatin1Char('\r'), Pilcrow);
    return text;
}

QString fromFileForm(QString text)
{
    // Every pilcrow comes back as CR LF, so a text that had a bare LF returns with CR LF.
    text.replace(Pilcrow, QLatin1String("\r\n"));
    return text;
}

// Texts that cannot be keys of a settings file.
bool usableAsKey(const QString& key)
{
    // In the settings-file format, a key with "=" would split at the wrong place, and a line
    // starting with "[" or ";" would read as a section or a comment.
    return !key.contains(QLatin1Char('=')) && !key.startsWith(QLatin1Char('[')) && !key.startsWith(QLatin1Char(';'));
}

// The code page of a font character set of the language file.
const char* codePageOfCharSet(int charSet)
{
    // Only the listed character sets have a code page; 0 and any other value leave the text as
    // read.
    switch (charSet) {
    case 238: return "CP1250"; // Central European
    case 204: return "CP1251"; // Cyrillic
    case 161: return "CP1253"; // Greek
    case 162: return "CP1254"; // Turkish
    case 177: return "CP1255"; // Hebrew
    case 178: return "CP1256"; // Arabic
    case 186: return "CP1257"; // Baltic
    case 163: return "CP1258"; // Vietnamese
    case 222: return "CP874";  // Thai
    case 128: return "CP932";  // Japanese
    case 134: return "CP936";  // Simplified Chinese
    case 129: return "CP949";  // Korean
    case 136: return "CP950";  // Traditional Chinese
    default: return nullptr;   // Windows-1252
    }
}

// Translations of a language with another character set: the file's bytes
// (read as 1252, which keeps every byte) decoded in that set's code page.
QString decodeValue(const QString& value, int charSet)
{
    const char* codePage = codePageOfCharSet(charSet);
    // With no code page, or an empty value, nothing is decoded; the same happens when iconv cannot
    // open the code page.
    if (!codePage || value.isEmpty())
        return value;
    // Turns the text back into the file's raw bytes so that iconv can read them in the language's
    // code page.
    QByteArray in = codepage::toAnsi(value);
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == iconv_t(-1))
        return value;
    // Allows four UTF-8 bytes per input byte plus slack, so the output buffer is sized from the
    // input alone.
    QByteArray out(in.size() * 4 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    // When iconv fails, a "?" is written and one input byte is skipped, then conversion goes on.
    // If fewer than three output bytes remain, the loop stops and keeps what has been converted.
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) {
            if (dstLeft < 3)
                break;
            *dst++ = '?'; // a byte the code page has no character for
            --dstLeft;
            ++src;
            --srcLeft;
        }
    }
    iconv_close(cd);
    // Cuts the buffer to the bytes actually written, dropping the zero padding.
    out.truncate(int(dst - out.data()));
    return QString::fromUtf8(out);
}

struct Parts {
    QString prefix, key, suffix;
};

// Example: "  Menge: " gives prefix "  ", key "Menge" and suffix ": ". " - " loses its blank, dash
// and blank, leaves an empty key and returns false.
bool splitText(const QString& text, Parts& parts)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' '))
        ++start;
    parts.prefix = text.left(start);
    QString rest = text.mid(start, 999);
    qsizetype end = rest.size();
    while (end > 0 && isTrailingMark(rest.at(end - 1)))
        --end;
    parts.suffix = rest.mid(end);
    rest.truncate(end);
    if (rest.isEmpty())
        return false;
    parts.key = toFileForm(rest);
    return true;
}

const QString HintSection = QStringLiteral("Hint");

// A stored [Hint] "<form>.<control>" replaces the control's hint through put. Without one,
// automatic entry records the current hint taken from get. Controls without an object name have no
// key and are left alone.
void translateHint(QWidget* form, QObject* control, const std::function<QString()>& get,
                   const std::function<void(const QString&)>& put)
{
    LanguageState& s = state();
    if (!s.file || control->objectName().isEmpty())
        return;
    const QString key = form->objectName() + QLatin1Char('.') + control->objectName();
    const QString value = s.file->ReadString(HintSection, key, QString());
    if (!value.isEmpty()) {
        put(fromFileForm(decodeValue(value, s.charSet)));
        return;
    }
    const QString current = get();
    // An empty hint is never written, so a control without a hint leaves no entry in the file.
    if (!current.isEmpty() && s.autoEntry)
        s.file->WriteString(HintSection, key, toFileForm(current));
}

void widgetHint(QWidget* form, QWidget* w)
{
    translateHint(form, w, [w] { return w->toolTip(); }, [w](const QString& t) { w->setToolTip(t); });
}

// The exact class name, so TranslateForm's comparisons never match a subclass.
QString cls(const QObject* o) { return QString::fromLatin1(o->metaObject()->className()); }

} // namespace

// ----------------------------------------------------------------- the form

Tfo_translate::Tfo_translate(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fo_translate"));
    setWindowTitle(QStringLiteral("Sprache : "));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Bitte übersetzen Sie folgenden Ausdruck :"), this);
    Deutsch = new QLineEdit(this);
    Deutsch->setObjectName(QStringLiteral("Deutsch"));
    Deutsch->setEnabled(false);
    Fremdsprache = new QLineEdit(this);
    Fremdsprache->setObjectName(QStringLiteral("Fremdsprache"));
    layout->addWidget(Label1);
    layout->addWidget(Deutsch);
    layout->addWidget(Fremdsprache);
    auto* buttons = new QHBoxLayout;
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("BitBtn1"));
    AbortButton = new QPushButton(QStringLiteral("Abbruch"), this);
    AbortButton->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(AbortButton);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Abort goes through AbortClick so automatic entry is off before the dialog closes; OK only
    // accepts.
    connect(AbortButton, &QPushButton::clicked, this, [this] { AbortClick(); });
}

Tfo_translate::~Tfo_translate()
{
    // Destroying the form closes the language file. The language name stays set, but TranslateText
    // and TranslateForm then find no file and change nothing until LoadLanguageFile runs again.
    state().file.reset();
}

void Tfo_translate::AbortClick()
{
    state().autoEntry = false;
    reject();
}

Tfo_translate* fo_translate()
{
    // A parentless form is created on the first call, and again after the previous one was
    // destroyed.
    if (!translateForm())
        translateForm() = new Tfo_translate;
    return translateForm();
}

// ------------------------------------------------------------- the language

void LoadLanguageFile()
{
    LanguageState& s = state();
    // The name is trimmed, and "Deutsch" in any case becomes empty; that normalized name is
    // written back to Program().CurrentLanguage.
    QString language = Program().CurrentLanguage.trimmed();
    if (language.compare(QLatin1String("Deutsch"), Qt::CaseInsensitive) == 0)
        language.clear();
    Program().CurrentLanguage = language;
    // The old file is closed and every field is reset first, so choosing German leaves no file
    // open and automatic entry off.
    s.file.reset();
    s.language = language;
    s.autoEntry = false;
    s.charSet = 0;
    if (language.isEmpty())
        return;
    fo_translate()->setWindowTitle(QStringLiteral("Sprache : ") + language);
    // The file is "<language>.LNG" in the home folder, or in the current folder when no home
    // folder is set.
    const QString folder = Program().HomeDirectory.isEmpty() ? QDir::currentPath() : Program().HomeDirectory;
    s.file = std::make_unique<platform::IniFile>(ToDiskPath(JoinPath(folder, language + QStringLiteral(".LNG"))));
    // Automatic entry follows the Auto_Eintrag box as it reads at load time; later changes count
    // only after the next load or SetAutoEntry.
    s.autoEntry = settings::checked(QStringLiteral("Auto_Eintrag"));
    // The character set comes from section CharSet, key CharSet, and is 0 when absent.
    s.charSet = s.file->ReadInteger(QStringLiteral("CharSet"), QStringLiteral("CharSet"), 0);
}

void CloseLanguageFile()
{
    LanguageState& s = state();
    s.file.reset();
    s.language.clear();
    s.autoEntry = false;
    s.charSet = 0;
}

QString CurrentLanguageName() { return state().language; }
// True only while a file is open, even when the flag is set.
bool AutoEntryActive() { return state().autoEntry && state().file; }
void SetAutoEntry(bool on) { state().autoEntry = on; }
int LanguageCharSet() { return state().charSet; }

QString TranslationKey(const QString& text)
{
    Parts parts;
    return splitText(text, parts) ? parts.key : QString();
}

QString TranslateText(const QString& text)
{
    LanguageState& s = state();
    if (s.language.isEmpty() || !s.file || text.isEmpty())
        return text;
    Parts parts;
    // A text of only blanks and marks, or a key that cannot live in the file, is returned
    // unchanged.
    if (!splitText(text, parts) || !usableAsKey(parts.key))
        return text;
    // Keys are looked up in the section named after the language; an empty translation counts as
    // missing.
    const QString value = s.file->ReadString(s.language, parts.key, QString());
    if (value.isEmpty()) {
        // Untranslated: the text stays as it is, whole. The automatic entry
        // makes the term its own translation, for the translator to find.
        if (s.autoEntry) {
            // The form's two fields show the term, and the key is written as its own value. A
            // later lookup then finds it and rebuilds the text as it was.
            Tfo_translate* form = fo_translate();
            form->Deutsch->setText(parts.key);
            form->Fremdsprache->setText(parts.key);
            s.file->WriteString(s.language, parts.key, parts.key);
        }
        return text;
    }
    // Example: "  Menge: " with the entry Menge=Quantity gives "  Quantity: ".
    return parts.prefix + fromFileForm(decodeValue(value, s.charSet)) + parts.suffix;
}

void TranslateStrings(QStringList& list)
{
    for (QString& item : list)
        item = TranslateText(item);
}

QString TranslateMessageText(const QString& msg, const QString& arg)
{
    // Without a language the message is used as it is. Only the first "#" is replaced: "Datei #
    // fehlt" with "a.txt" gives "Datei a.txt fehlt".
    QString text = state().language.isEmpty() ? msg : TranslateText(msg);
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        text.replace(hash, 1, arg);
    return text;
}

void ShowTranslatedMessage(const QString& msg, const QString& arg)
{
    platform::showMessage(TranslateMessageText(msg, arg));
}

void ShowCannotOpenFile(const QString& fileName, const QString& reason)
{
    const QString text = QStringLiteral("Datei # kann nicht geöffnet werden");
    if (reason.isEmpty()) {
        ShowTranslatedMessage(text, fileName);
        return;
    }
    // With a reason, the "#" becomes "%1" and ": %2" is appended. filehandle::aboutFile gets this
    // pattern together with the file name and the reason.
    platform::showMessage(
        filehandle::aboutFile(TranslateMessageText(text, QStringLiteral("%1")) + QStringLiteral(": %2"), fileName, reason));
}

void ApplyLanguageFont(QObject* control)
{
    // Acts only with a configured character set, and only on widgets whose font was set explicitly
    // (WA_SetFont); fonts inherited from a parent are not touched here.
    if (state().charSet <= 0 || !control || !control->isWidgetType())
        return;
    auto* w = static_cast<QWidget*>(control);
    if (!w->testAttribute(Qt::WA_SetFont))
        return;
    QFont f = w->font();
    if (f.family().compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0) {
        f.setFamily(QStringLiteral("Arial"));
        w->setFont(f);
    }
}

void TranslateForm(QWidget* form)
{
    if (!form || state().language.isEmpty() || !state().file)
        return;
    // The translatedForm property marks a form as done, so a second call cannot translate already
    // translated captions again.
    if (form->property("translatedForm").toBool())
        return;
    form->setProperty("translatedForm", true);
    ApplyLanguageFont(form);
    // findChildren searches recursively, so every QObject below the form is visited, not only its
    // direct children.
    const QList<QObject*> children = form->findChildren<QObject*>();
    for (QObject* o : children) {
        ApplyLanguageFont(o);
        const QString c = cls(o);
        if (c == QLatin1String("QLineEdit")) {
            widgetHint(form, static_cast<QWidget*>(o));
        } else if (c == QLatin1String("QLabel")) {
            auto* l = static_cast<QLabel*>(o);
            if (!l->text().isEmpty())
                l->setText(TranslateText(l->text()));
        } else if (c == QLatin1String("QCheckBox")) {
            auto* b = static_cast<QCheckBox*>(o);
            b->setText(TranslateText(b->text()));
        } else if (c == QLatin1String("QGroupBox")) {
            auto* g = static_cast<QGroupBox*>(o);
            g->setTitle(TranslateText(g->title()));
        } else if (c == QLatin1String("QToolButton")) {
            auto* b = static_cast<QToolButton*>(o);
            if (b->defaultAction())
                continue; // the action is translated
            b->setText(TranslateText(b->text()));
            widgetHint(form, b);
        } else if (c == QLatin1String("QAction")) {
            auto* a = static_cast<QAction*>(o);
            if (a->isSeparator() || a->text().isEmpty())
                continue;
            // QAction's default tool tip is its text without "&". Such a default tip is not
            // recorded as a hint; only a tip set separately is.
            const bool ownTip = a->toolTip() != QString(a->text()).remove(QLatin1Char('&'));
            a->setText(TranslateText(a->text()));
            translateHint(form, a, [a, ownTip] { return ownTip ? a->toolTip() : QString(); },
                          [a](const QString& t) { a->setToolTip(t); });
        } else if (c == QLatin1String("QPushButton")) {
            if (!o->property("bitBtn").toBool())
                continue;
            auto* b = static_cast<QPushButton*>(o);
            b->setText(TranslateText(b->text()));
            widgetHint(form, b);
        } else if (c == QLatin1String("QButtonGroup")) {
            auto* g = static_cast<QButtonGroup*>(o);
            if (g->objectName().isEmpty())
                continue;
            for (QAbstractButton* b : g->buttons())
                b->setText(TranslateText(b->text()));
            // The hint belongs to the widget that holds the first button. A group without buttons
            // gets no hint.
            QWidget* box = g->buttons().isEmpty() ? nullptr : g->buttons().first()->parentWidget();
            if (box)
                translateHint(form, g, [box] { return box->toolTip(); }, [box](const QString& t) { box->setToolTip(t); });
        } else if (c == QLatin1String("QTabWidget")) {
            auto* t = static_cast<QTabWidget*>(o);
            for (int i = 0; i < t->count(); ++i) {
                const QString caption = TranslateText(t->tabText(i));
                t->setTabText(i, caption);
                if (caption == QLatin1String("~"))
                    t->setTabVisible(i, false);
            }
        } else if (c == QLatin1String("QStatusBar")) {
            auto* bar = static_cast<QStatusBar*>(o);
            if (!bar->currentMessage().isEmpty())
                bar->showMessage(TranslateText(bar->currentMessage()));
        }
        // Checked for every object, whatever its class, so any control can carry a file filter to
        // translate.
        const QVariant filter = o->property("fileFilter");
        if (filter.isValid())
            o->setProperty("fileFilter", TranslateText(filter.toString()));
    }
}

void TranslateAllForms()
{
    // For German nothing happens. fo_translate() runs first, so the parentless translation form
    // exists and is among the top-level widgets translated below.
    if (state().language.isEmpty())
        return;
    fo_translate();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Windows with a parent widget are skipped, as are those of class TInfo or QTipLabel and
        // any menu.
        if (w->parentWidget())
            continue;
        const QString c = cls(w);
        if (c == QLatin1String("TInfo") || c == QLatin1String("QTipLabel") || w->inherits("QMenu"))
            continue;
        TranslateForm(w);
    }
}
