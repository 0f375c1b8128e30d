// Every name the program reads through the settings layer (platform/Settings.h)
// is answered by what a workshop sets: a control of the settings forms or a
// key of the main settings file. The sources are scanned for the reads
// (settings::text, checked, index, rows, value, answers), each with the name
// and the kind of its read; the program is started as a user starts it on a
// copy of the demo folder, and for every name the control of that name is set
// through its widget and read back through the read the program makes. A
// name nothing answers, or a read of the wrong kind for its control, fails
// the test naming it and where it is read.
//
// A read whose name the scan cannot take from the source (built at run time)
// is named below with the names it reads; a new one fails the test until it
// is named there.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "workspace/SettingsFiles.h"
#include "workspace/ToolDialogRunner.h"
#include "foundation/DataModule.h"
#include "foundation/Grid.h"
#include "platform/IniFile.h"
#include "platform/Settings.h"
#include "optimiser/OptimisationRun.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// ---- the scan ---------------------------------------------------------------------------

// A read found in the sources: its kind (the settings:: function), the name
// or a family of numbered names ("Genauigkeit_Prz<n>"), and where it is.
struct Read {
    QString kind;
    QString name;
    bool pattern = false;
    QString where;
};

struct Source {
    QString path; // relative to the source root
    QString text; // without comments; string literals kept
};

// The text without comments, string and character literals kept as they are.
QString withoutComments(const QString& t)
{
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size();) {
        if (t.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = t.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? t.size() : end;
        } else if (t.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = t.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? t.size() : end + 2;
            for (qsizetype k = i; k < stop; ++k)
                out += t.at(k) == QLatin1Char('\n') ? QLatin1Char('\n') : QLatin1Char(' ');
            i = stop;
        } else if (t.at(i) == QLatin1Char('"') || t.at(i) == QLatin1Char('\'')) {
            const QChar quote = t.at(i);
            qsizetype k = i + 1;
            while (k < t.size() && t.at(k) != quote)
                k += t.at(k) == QLatin1Char('\\') ? 2 : 1;
            out += t.mid(i, k + 1 - i);
            i = k + 1;
        } else {
            out += t.at(i++);
        }
    }
    return out;
}

// The end of the bracket that opens at `open` (string literals skipped), or -1.
qsizetype closing(const QString& t, qsizetype open, QChar in, QChar out)
{
    int depth = 0;
    for (qsizetype i = open; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('"')) {
            for (++i; i < t.size() && t.at(i) != QLatin1Char('"'); ++i)
                if (t.at(i) == QLatin1Char('\\'))
                    ++i;
        } else if (c == in) {
            ++depth;
        } else if (c == out && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// The arguments of the call whose "(" stands at `open`.
QStringList arguments(const QString& t, qsizetype open)
{
    const qsizetype end = closing(t, open, u'(', u')');
    QStringList args;
    if (end < 0)
        return args;
    QString current;
    int depth = 0;
    for (qsizetype i = open + 1; i < end; ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('"')) {
            qsizetype k = i + 1;
            while (k < end && t.at(k) != QLatin1Char('"'))
                k += t.at(k) == QLatin1Char('\\') ? 2 : 1;
            current += t.mid(i, k + 1 - i);
            i = k;
            continue;
        }
        if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        if (c == u')' || c == u']' || c == u'}')
            --depth;
        if (c == u',' && depth == 0) {
            args << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    args << current.trimmed();
    return args;
}

// The expression without the wrappers that make a text of a literal or a name.
QString unwrap(QString e)
{
    static const QRegularExpression wrapper(
        QStringLiteral(R"re(^(?:QStringLiteral|QLatin1String|QString::fromUtf8|QString::fromLatin1|QString)\s*\()re"));
    for (QString before; before != e;) {
        before = e;
        e = e.trimmed();
        const QRegularExpressionMatch m = wrapper.match(e);
        if (m.hasMatch() && closing(e, m.capturedEnd() - 1, u'(', u')') == e.size() - 1)
            e = e.mid(m.capturedEnd(), e.size() - 1 - m.capturedEnd());
        else if (e.startsWith(QLatin1Char('(')) && closing(e, 0, u'(', u')') == e.size() - 1)
            e = e.mid(1, e.size() - 2);
    }
    return e;
}

const QRegularExpression& literal()
{
    static const QRegularExpression re(QStringLiteral(R"re(^"((?:[^"\\]|\\.)*)"$)re"));
    return re;
}

// The names an expression gives when it is a literal, or a choice of
// literals ("a ? X : Y").
std::optional<QStringList> literalNames(const QString& expression)
{
    const QString e = unwrap(expression);
    if (const QRegularExpressionMatch m = literal().match(e); m.hasMatch())
        return QStringList{m.captured(1)};
    const qsizetype question = e.indexOf(QLatin1Char('?'));
    if (question < 0)
        return std::nullopt;
    const QString rest = e.mid(question + 1);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QRegularExpressionMatch a = literal().match(unwrap(rest.left(colon)));
    const QRegularExpressionMatch b = literal().match(unwrap(rest.mid(colon + 1)));
    if (!a.hasMatch() || !b.hasMatch())
        return std::nullopt;
    return QStringList{a.captured(1), b.captured(1)};
}

// A family of numbered names: "X" + QString::number(...) or "X%1".arg(...).
std::optional<QString> namePattern(const QString& expression)
{
    const QString e = unwrap(expression);
    static const QRegularExpression number(QStringLiteral(R"re(^(.*?)\s*\+\s*QString::number\s*\(.*\)$)re"));
    if (const QRegularExpressionMatch m = number.match(e); m.hasMatch())
        if (const QRegularExpressionMatch l = literal().match(unwrap(m.captured(1))); l.hasMatch())
            return l.captured(1) + QStringLiteral("<n>");
    static const QRegularExpression arg(QStringLiteral(R"re(^(.*)\.arg\s*\(.*\)$)re"));
    if (const QRegularExpressionMatch m = arg.match(e); m.hasMatch())
        if (const QRegularExpressionMatch l = literal().match(unwrap(m.captured(1)));
            l.hasMatch() && l.captured(1).contains(QLatin1String("%1")))
            return QString(l.captured(1)).replace(QLatin1String("%1"), QLatin1String("<n>"));
    return std::nullopt;
}

// A function or lambda: its name, parameters and body.
struct Body {
    QString name;
    QStringList parameters;
    qsizetype begin = 0, end = 0;
    bool lambda = false;
};

QList<Body> bodies(const QString& t)
{
    static const QRegularExpression header(QStringLiteral(
        R"re((?:\b(\w+)\s*=\s*\[[^\]]*\]|\b(\w+))\s*\(((?:[^();]|\([^();]*\))*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>,\s\*&]+?)?\s*\{)re"));
    static const QRegularExpression parameterName(QStringLiteral(R"re((\w+)\s*(?:\[\s*\d*\s*\])?\s*$)re"));
    static const QSet<QString> statements{"if", "for", "while", "switch", "catch", "return", "sizeof"};
    QList<Body> out;
    for (auto it = header.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        Body b;
        b.lambda = !m.captured(1).isEmpty();
        b.name = b.lambda ? m.captured(1) : m.captured(2);
        if (statements.contains(b.name))
            continue;
        for (const QString& p : m.captured(3).split(QLatin1Char(','))) {
            QString declared = p.section(QLatin1Char('='), 0, 0).trimmed();
            if (declared.isEmpty())
                continue;
            const QRegularExpressionMatch n = parameterName.match(declared);
            b.parameters << (n.hasMatch() ? n.captured(1) : QString());
        }
        b.begin = m.capturedEnd() - 1;
        b.end = closing(t, b.begin, u'{', u'}');
        if (b.end > 0)
            out << b;
    }
    return out;
}

// The innermost body around a position.
const Body* around(const QList<Body>& all, qsizetype at)
{
    const Body* best = nullptr;
    for (const Body& b : all)
        if (b.begin < at && at < b.end && (!best || b.end - b.begin < best->end - best->begin))
            best = &b;
    return best;
}

int lineOf(const QString& t, qsizetype at) { return int(t.left(at).count(QLatin1Char('\n'))) + 1; }

bool mentions(const QString& expression, const QString& name)
{
    return !name.isEmpty() && QRegularExpression(QStringLiteral("\\b%1\\b").arg(name)).match(expression).hasMatch();
}

// A name built from a parameter: the literal parts before and after it
// ("Optimierung/" + name), as "Optimierung/%1"; none for another shape.
std::optional<QString> parameterTemplate(const QString& expression, const QString& parameter)
{
    QString e = unwrap(expression);
    e.replace(QRegularExpression(
                  QStringLiteral(R"re((?:QStringLiteral|QLatin1String|QString::fromUtf8|QString::fromLatin1)\s*\(\s*%1\s*\))re")
                      .arg(parameter)),
              parameter);
    QString out;
    for (const QString& piece : e.split(QLatin1Char('+'))) {
        const QString p = unwrap(piece);
        if (p == parameter)
            out += QStringLiteral("%1");
        else if (const QRegularExpressionMatch m = literal().match(p); m.hasMatch())
            out += m.captured(1);
        else
            return std::nullopt;
    }
    return out.count(QLatin1String("%1")) == 1 ? std::optional<QString>(out) : std::nullopt;
}

// The literals a variable takes in the body: assignments of a literal,
// a braced list of literals it is made from, or the list a range-for takes
// it from.
QStringList variableNames(const QString& t, const Body* body, const QString& variable, int depth = 0)
{
    if (!body || depth > 2)
        return {};
    const QString scope = t.mid(body->begin, body->end - body->begin);
    QStringList names;
    auto literalsOfList = [&](const QString& list) {
        QStringList found;
        QString rest = list;
        static const QRegularExpression lit(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
        for (auto it = lit.globalMatch(list); it.hasNext();)
            found << it.next().captured(1);
        rest.remove(lit);
        rest.remove(QRegularExpression(QStringLiteral(R"re(QStringLiteral|QLatin1String|QString::fromUtf8|QString::fromLatin1|[\s(),{}])re")));
        return rest.isEmpty() ? found : QStringList();
    };
    const QRegularExpression assigned(QStringLiteral(R"re(\b%1\s*=\s*((?:QStringLiteral|QLatin1String)?\s*\(?\s*"(?:[^"\\]|\\.)*"\s*\)?)\s*;)re").arg(variable));
    for (auto it = assigned.globalMatch(scope); it.hasNext();)
        if (const std::optional<QStringList> n = literalNames(it.next().captured(1)))
            names << *n;
    const QRegularExpression made(QStringLiteral(R"re(\b%1\s*(?:\[\s*\d*\s*\])?\s*(?:=\s*)?\{)re").arg(variable));
    for (auto it = made.globalMatch(scope); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype open = m.capturedEnd() - 1;
        const qsizetype close = closing(scope, open, u'{', u'}');
        if (close > 0)
            names << literalsOfList(scope.mid(open, close - open + 1));
    }
    const QRegularExpression ranged(QStringLiteral(R"re(for\s*\([^;:()]*\b%1\s*:\s*)re").arg(variable));
    for (auto it = ranged.globalMatch(scope); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype from = m.capturedEnd();
        if (scope.at(from) == QLatin1Char('{')) {
            const qsizetype close = closing(scope, from, u'{', u'}');
            if (close > 0)
                names << literalsOfList(scope.mid(from, close - from + 1));
        } else {
            static const QRegularExpression word(QStringLiteral(R"re(^(\w+)\s*\))re"));
            if (const QRegularExpressionMatch w = word.match(scope.mid(from)); w.hasMatch())
                names << variableNames(t, body, w.captured(1), depth + 1);
        }
    }
    names.removeDuplicates();
    return names;
}

struct Unresolved {
    QString where; // file:line
    QString file, expression;
};

struct ScanResult {
    QList<Read> reads;
    QList<Unresolved> unresolved;
};

ScanResult scanSources()
{
    ScanResult result;
    const QString root = testsupport::demoPath(QStringLiteral(".."));
    QList<Source> sources;
    for (const char* layer : {"platform", "foundation", "workspace", "masterdata", "optimiser", "export", "reports", "app"}) {
        QDirIterator files(root + QLatin1Char('/') + QLatin1String(layer), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                sources << Source{QDir(root).relativeFilePath(path), withoutComments(QString::fromUtf8(f.readAll()))};
        }
    }

    // A wrapper: a function or lambda that reads a name made from one of its
    // parameters; its calls are reads too.
    struct Wrapper {
        QString name, kind, nameTemplate, file;
        int parameter = 0;
        bool lambda = false;
        qsizetype scopeBegin = 0, scopeEnd = 0; // a lambda's calls stand in its enclosing body
    };
    QList<Wrapper> wrappers;
    std::set<std::string> known;

    // Resolves one read of `kind` whose name is `expression` at `at` in a
    // source; a read through a parameter makes its function a wrapper.
    auto resolve = [&](const Source& s, const QList<Body>& all, qsizetype at, const QString& kind,
                       const QString& expression, const QString& nameTemplate) {
        const QString where = s.path + QLatin1Char(':') + QString::number(lineOf(s.text, at));
        auto add = [&](const QString& name, bool pattern) {
            result.reads << Read{kind, QString(nameTemplate).replace(QLatin1String("%1"), name), pattern, where};
        };
        if (const std::optional<QStringList> names = literalNames(expression)) {
            for (const QString& n : *names)
                add(n, false);
            return;
        }
        if (const std::optional<QString> pattern = namePattern(expression)) {
            add(*pattern, true);
            return;
        }
        // A control reading its own name back (a form taking over the
        // values already in force) reads what it holds itself.
        if (expression.contains(QLatin1String("objectName()")))
            return;
        const Body* body = around(all, at);
        if (body) {
            for (int p = 0; p < body->parameters.size(); ++p) {
                if (!mentions(expression, body->parameters.at(p)))
                    continue;
                if (const std::optional<QString> inner = parameterTemplate(expression, body->parameters.at(p))) {
                    Wrapper w{body->name, kind, QString(nameTemplate).replace(QLatin1String("%1"), *inner), s.path, p,
                              body->lambda};
                    if (const Body* outer = body->lambda ? around(all, body->begin) : nullptr) {
                        w.scopeBegin = outer->begin;
                        w.scopeEnd = outer->end;
                    }
                    const std::string id = (w.file + w.name + w.kind + w.nameTemplate).toStdString();
                    if (known.insert(id).second)
                        wrappers << w;
                    return;
                }
            }
            static const QRegularExpression variable(QStringLiteral(R"re(^(\w+)\s*(?:\[.*\]|\.at\s*\(.*\))?$)re"));
            if (const QRegularExpressionMatch v = variable.match(unwrap(expression)); v.hasMatch()) {
                const QStringList names = variableNames(s.text, body, v.captured(1));
                if (!names.isEmpty()) {
                    for (const QString& n : names)
                        add(n, false);
                    return;
                }
            }
        }
        result.unresolved << Unresolved{where, s.path, expression.simplified()};
    };

    static const QRegularExpression call(QStringLiteral(R"re(\bsettings::(text|checked|index|rows|value|answers)\s*\()re"));
    QHash<QString, QList<Body>> bodiesOf;
    for (const Source& s : sources) {
        const QList<Body>& all = bodiesOf[s.path] = bodies(s.text);
        for (auto it = call.globalMatch(s.text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QStringList args = arguments(s.text, m.capturedEnd() - 1);
            if (!args.isEmpty())
                resolve(s, all, m.capturedStart(), m.captured(1), args.first(), QStringLiteral("%1"));
        }
    }
    // The calls of the wrappers, wrappers of wrappers included.
    for (int w = 0; w < wrappers.size(); ++w) {
        const Wrapper wrapper = wrappers.at(w);
        const QRegularExpression use(QStringLiteral(R"re((?<![\w:.>])%1\s*\()re").arg(wrapper.name));
        for (const Source& s : sources) {
            if (wrapper.lambda && s.path != wrapper.file)
                continue;
            const QList<Body>& all = bodiesOf[s.path];
            for (auto it = use.globalMatch(s.text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                if (wrapper.lambda && (m.capturedStart() < wrapper.scopeBegin || m.capturedStart() > wrapper.scopeEnd))
                    continue;
                // The definition and the declarations are no calls.
                const QString before = s.text.mid(std::max<qsizetype>(0, m.capturedStart() - 40),
                                                  std::min<qsizetype>(40, m.capturedStart()));
                static const QRegularExpression declared(QStringLiteral(R"re((?:\bQString|\bbool|\bint|\bdouble|\bauto|[&*])\s*$)re"));
                if (declared.match(before).hasMatch())
                    continue;
                const QStringList args = arguments(s.text, m.capturedEnd() - 1);
                // A declaration or the definition names the parameter's type.
                static const QRegularExpression parameterDeclared(
                    QStringLiteral(R"re(^(?:const\s+)?[\w:<>]+\s*[&*]?\s+\w+(?:\s*=.*)?$)re"));
                if (wrapper.parameter < args.size() && parameterDeclared.match(args.at(wrapper.parameter)).hasMatch())
                    continue;
                if (wrapper.parameter < args.size())
                    resolve(s, all, m.capturedStart(), wrapper.kind, args.at(wrapper.parameter), wrapper.nameTemplate);
            }
        }
    }
    return result;
}

// Reads the scan cannot name from the source, with the names they read
// ("file|expression" -> kind and names). A read that reads no name of a
// control or of the settings files (a publisher looking whether a value is
// there) lists none.
const std::map<QString, std::pair<QString, QStringList>>& namedByHand()
{
    static const std::map<QString, std::pair<QString, QStringList>> reads{
        {"optimiser/OptimisationRun.cpp|key", {"value", {}}}, // PublishOptimiserSettings: is the key set already?
        {"export/MasterDataExport.cpp|QStringLiteral(\"Dateiformat_\") + suffix",
         {"index", {"Dateiformat_Platten", "Dateiformat_Stangen", "Dateiformat_Kanten"}}},
        {"export/MasterDataExport.cpp|QStringLiteral(\"Gruppe_\") + suffix",
         {"text", {"Gruppe_Platten", "Gruppe_Stangen", "Gruppe_Kanten"}}},
        {"reports/QuantityListDocument.cpp|QString::fromLatin1(h.box)",
         {"checked", {"CBMengenliste5", "CBMengenliste6", "CBMengenliste7", "CBMengenliste8"}}},
        {"export/MasterDataExport.cpp|QStringLiteral(\"Listbox2_\") + suffix",
         {"rows", {"Listbox2_Platten", "Listbox2_Stangen", "Listbox2_Kanten"}}},
    };
    return reads;
}

// ---- the program ------------------------------------------------------------------------

class EverySettingTest : public StartedProgramTest {};

QList<QObject*> settingsForms()
{
    const SettingsFormsRegistry& r = SettingsForms();
    QList<QObject*> forms;
    for (QWidget* w : {r.FO_Grundwerte, r.OptForm, r.FO_Drucken, r.Formularauswahl})
        if (w)
            forms << w;
    return forms;
}

// The controls of the forms whose name is the name (without regard to case)
// or matches the pattern.
QList<QObject*> controlsNamed(const Read& read)
{
    QList<QObject*> found;
    const QRegularExpression pattern(QLatin1Char('^') +
                                         QRegularExpression::escape(read.name)
                                             .replace(QRegularExpression::escape(QStringLiteral("<n>")), QStringLiteral(R"re(\d+)re")) +
                                         QLatin1Char('$'),
                                     QRegularExpression::CaseInsensitiveOption);
    for (QObject* form : settingsForms())
        for (QObject* o : form->findChildren<QObject*>()) {
            const QString n = o->objectName();
            if (n.isEmpty() || n.startsWith(QLatin1String("qt_")))
                continue;
            const bool named = read.pattern ? pattern.match(n).hasMatch()
                                            : n.compare(read.name, Qt::CaseInsensitive) == 0;
            const bool control = qobject_cast<QLineEdit*>(o) || qobject_cast<QComboBox*>(o)
                || qobject_cast<QAbstractButton*>(o) || qobject_cast<QButtonGroup*>(o) || qobject_cast<QSpinBox*>(o)
                || qobject_cast<QSlider*>(o) || qobject_cast<QListWidget*>(o) || qobject_cast<TMyGrid*>(o);
            if (named && control && !qobject_cast<QLineEdit*>(o->parent()))
                found << o;
        }
    // The first form that has the name answers it (the settings dialog first).
    if (!read.pattern && found.size() > 1)
        found = {found.first()};
    return found;
}

// Sets the control through its widget to a value other than the one it holds
// and reads the name back through the read of the kind; "" when the read
// gives what the control now shows, else what went wrong.
QString setAndReadBack(QObject* o, const QString& kind)
{
    const QString name = o->objectName();
    const QString probe = QStringLiteral("Probe %1").arg(name);
    auto mismatch = [&](const QString& got, const QString& shown) {
        return got == shown ? QString() : QStringLiteral("gives \"%1\" while the control shows \"%2\"").arg(got, shown);
    };
    if (kind == QLatin1String("value"))
        return settings::value(name) ? QString() : QStringLiteral("gives no value");
    if (kind == QLatin1String("answers"))
        return settings::answers(name) ? QString() : QStringLiteral("is not answered");
    if (auto* e = qobject_cast<QLineEdit*>(o)) {
        if (kind != QLatin1String("text"))
            return QStringLiteral("is an edit, read as ") + kind;
        e->setText(probe);
        return mismatch(settings::text(name), e->text());
    }
    if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        if (kind != QLatin1String("checked"))
            return QStringLiteral("is a check box or radio button, read as ") + kind;
        for (int round = 0; round < 2; ++round) {
            b->setChecked(!b->isChecked());
            if (settings::checked(name, !b->isChecked()) != b->isChecked())
                return QStringLiteral("does not follow the box");
        }
        return {};
    }
    if (auto* c = qobject_cast<QComboBox*>(o)) {
        if (kind == QLatin1String("index")) {
            if (c->count() == 0)
                return QStringLiteral("is a combo box without items, read by its index");
            c->setCurrentIndex((c->currentIndex() + 1) % c->count());
            return mismatch(QString::number(settings::index(name, -2)), QString::number(c->currentIndex()));
        }
        if (kind != QLatin1String("text"))
            return QStringLiteral("is a combo box, read as ") + kind;
        if (c->isEditable())
            c->setEditText(probe);
        else if (c->count() > 0)
            c->setCurrentIndex((c->currentIndex() + 1) % c->count());
        return mismatch(settings::text(name), c->currentText());
    }
    if (auto* g = qobject_cast<QButtonGroup*>(o)) {
        if (kind != QLatin1String("index"))
            return QStringLiteral("is a radio group, read as ") + kind;
        const QList<QAbstractButton*> buttons = g->buttons();
        const int next = (int(buttons.indexOf(g->checkedButton())) + 1) % int(buttons.size());
        buttons.at(next)->setChecked(true);
        return mismatch(QString::number(settings::index(name, -2)), QString::number(next));
    }
    if (auto* s = qobject_cast<QSpinBox*>(o)) {
        s->setValue(s->value() == s->maximum() ? s->minimum() : s->value() + 1);
        if (kind == QLatin1String("text"))
            return mismatch(settings::text(name), QString::number(s->value()));
        if (kind == QLatin1String("index"))
            return mismatch(QString::number(settings::index(name, -2)), QString::number(s->value()));
        return QStringLiteral("is a spin edit, read as ") + kind;
    }
    if (auto* s = qobject_cast<QSlider*>(o)) {
        if (kind != QLatin1String("index"))
            return QStringLiteral("is a track bar, read as ") + kind;
        s->setValue(s->value() == s->maximum() ? s->minimum() : s->value() + 1);
        return mismatch(QString::number(settings::index(name, -2)), QString::number(s->value()));
    }
    if (auto* l = qobject_cast<QListWidget*>(o)) {
        if (kind != QLatin1String("text"))
            return QStringLiteral("is a list, read as ") + kind;
        if (l->property("checkList").toBool()) {
            if (l->count() == 0)
                return QStringLiteral("is a check list without items");
            QListWidgetItem* first = l->item(0);
            first->setCheckState(first->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            QString letters;
            for (int i = 0; i < l->count(); ++i)
                letters += l->item(i)->checkState() == Qt::Checked ? QLatin1Char('J') : QLatin1Char('N');
            return mismatch(settings::text(name), letters);
        }
        l->addItem(probe);
        QString items;
        for (int i = 0; i < l->count(); ++i)
            items += l->item(i)->text() + QLatin1Char('|');
        return mismatch(settings::text(name), items);
    }
    if (auto* grid = qobject_cast<TMyGrid*>(o)) {
        if (kind != QLatin1String("rows"))
            return QStringLiteral("is a grid, read as ") + kind;
        GridModel* m = grid->Model();
        if (m->Rows() == 0)
            m->SetRows(1);
        m->SetCellText(1, m->DataRowAt(1), probe);
        return mismatch(settings::rows(name).value(0).value(1), probe);
    }
    return QStringLiteral("is no control the settings layer knows");
}

} // namespace

TEST_F(EverySettingTest, EveryNameReadThroughTheSettingsLayerIsAnsweredByItsControlOrTheSettingsFile)
{
    const ScanResult scan = scanSources();
    ASSERT_GT(scan.reads.size(), 200) << "the scan found too few reads";

    // Reads the scan could not name are named by hand; a new one fails here.
    QList<Read> reads = scan.reads;
    std::set<QString> listed;
    for (const Unresolved& u : scan.unresolved) {
        const QString key = u.file + QLatin1Char('|') + u.expression;
        const auto named = namedByHand().find(key);
        if (named == namedByHand().end()) {
            ADD_FAILURE() << u.where.toStdString() << ": the name read by " << u.expression.toStdString()
                          << " is built at run time: read it by a literal name, or name it in namedByHand()";
            continue;
        }
        listed.insert(key);
        for (const QString& n : named->second.second)
            reads << Read{named->second.first, n, false, u.where};
    }
    for (const auto& [key, named] : namedByHand())
        EXPECT_TRUE(listed.contains(key)) << key.toStdString() << " is named by hand but read nowhere any more";

    // The keys of [Optimierung] reach the run as "Optimierung/<key>": each
    // read one is written into the main settings file.
    std::map<QString, QString> fileValues;
    {
        platform::IniFile ini(home.file("QUORIX.INI"));
        int n = 0;
        for (const Read& r : reads) {
            if (!r.name.startsWith(QLatin1String("Optimierung/")))
                continue;
            const QString key = r.name.mid(12);
            const QStringList keys{QString(key).replace(QLatin1String("<n>"), QLatin1String("3"))};
            for (const QString& k : keys) {
                const QString value = QString::number(700 + ++n);
                ini.WriteString(QStringLiteral("Optimierung"), k, value);
                fileValues[QStringLiteral("Optimierung/") + k] = value;
            }
        }
    }
    start();
    // What the run does with the main settings file's [Optimierung] first.
    PublishOptimiserSettings();

    std::set<std::string> checked;
    for (const Read& r : reads) {
        const std::string id = (r.kind + QLatin1Char(' ') + r.name).toStdString();
        if (!checked.insert(id).second)
            continue;
        if (r.name.startsWith(QLatin1String("Optimierung/"))) {
            const QString name = QString(r.name).replace(QLatin1String("<n>"), QLatin1String("3"));
            EXPECT_EQ(r.kind, QStringLiteral("text")) << r.where.toStdString() << ": " << r.name.toStdString();
            EXPECT_EQ(settings::text(name), fileValues[name])
                << r.where.toStdString() << ": [Optimierung] " << name.mid(12).toStdString()
                << " of the main settings file does not reach the read";
            continue;
        }
        const QList<QObject*> controls = controlsNamed(r);
        if (controls.isEmpty()) {
            ADD_FAILURE() << r.where.toStdString() << ": " << r.kind.toStdString() << " \"" << r.name.toStdString()
                          << "\": no control of the settings forms and no settings file answers it";
            continue;
        }
        for (QObject* control : controls) {
            const QString problem = setAndReadBack(control, r.kind);
            EXPECT_TRUE(problem.isEmpty()) << r.where.toStdString() << ": settings::" << r.kind.toStdString() << "(\""
                                           << control->objectName().toStdString() << "\") "
                                           << problem.toStdString();
        }
    }
}
