/*
 * Keeps the program's command line in one function-local static, which SetProgramCommandLine
 * replaces and ProgramCommandLine reads, and answers questions about it by scanning the parameter
 * list in order. A parameter is a switch only when its text after "/" matches an entry of a fixed
 * table under that entry's comparison rule. The value lookups return the first parameter that
 * begins with "name=". Setting the command line also hands the parameters to the routine library,
 * so both read the same list.
 */
#include "foundation/CommandLine.h"
#include "foundation/LibFiles.h"

namespace {

// IgnoreCase and ExactCase match a name as a prefix followed by "=" or the end of the parameter;
// WholeExact matches only when the whole rest of the parameter equals the name.
enum class Finder { IgnoreCase, ExactCase, WholeExact };

struct KnownSwitch {
    const char* name;
    Finder finder;
};

// Every switch the program reads, with the way its finder compares it.
constexpr KnownSwitch kSwitches[] = {
    {"HOME", Finder::IgnoreCase},      {"DAT", Finder::IgnoreCase},
    {"User", Finder::IgnoreCase},      {"USERINI", Finder::IgnoreCase},
    {"NOUSERINI", Finder::IgnoreCase}, {"TESTDIR", Finder::IgnoreCase},
    {"DB", Finder::IgnoreCase},        {"Stammdaten", Finder::IgnoreCase},
    {"ANZEIGE", Finder::IgnoreCase},   {"OPEN", Finder::ExactCase},
    {"ORDER", Finder::ExactCase},      {"IMPORT", Finder::ExactCase},
    {"BATCH", Finder::IgnoreCase},     {"TESTDB", Finder::WholeExact},
    {"NOTESTDB", Finder::WholeExact},  {"DEBUG", Finder::WholeExact},
    {"NODEBUG", Finder::WholeExact},
};

CommandLine& current()
{
    static CommandLine line;
    return line;
}

// The first match wins. With "/HOME=a" before "/home=b", a case-insensitive lookup of "/HOME"
// returns "a". The name carries its own "/".
QString valueOf(const QStringList& params, const QString& name, Qt::CaseSensitivity cs, const QString& def)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& p : params) {
        if (p.startsWith(prefix, cs))
            return p.mid(prefix.size());
    }
    return def;
}

} // namespace

CommandLine CommandLine::fromArguments(const QStringList& arguments)
{
    // Drops the first argument, the program itself; an empty argument list gives an empty command
    // line.
    return CommandLine(arguments.mid(1));
}

bool CommandLine::isSwitch(const QString& param)
{
    if (!param.startsWith(QLatin1Char('/')))
        return false;
    const QString rest = param.mid(1);
    for (const KnownSwitch& s : kSwitches) {
        const QString name = QString::fromLatin1(s.name);
        if (s.finder == Finder::WholeExact) {
            if (rest == name)
                return true;
            continue;
        }
        const Qt::CaseSensitivity cs = s.finder == Finder::IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // For OPEN, "/OPENX" fails because the character after the name is neither the end nor
        // "=", while "/OPEN=f" passes. "/open" fails because OPEN is compared exactly.
        if (rest.startsWith(name, cs) && (rest.size() == name.size() || rest.at(name.size()) == QLatin1Char('=')))
            return true;
    }
    return false;
}

QString CommandLine::switchValue(const QString& name, const QString& def) const
{
    return valueOf(params_, name, Qt::CaseInsensitive, def);
}

QString CommandLine::paramValue(const QString& name, const QString& def) const
{
    return valueOf(params_, name, Qt::CaseSensitive, def);
}

bool CommandLine::hasSwitch(const QString& name) const
{
    QString n = name;
    if (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    // Only whole parameters count, so "/DEBUG=1" does not satisfy hasSwitch("DEBUG").
    const QString whole = QLatin1Char('/') + n;
    for (const QString& p : params_) {
        if (p.compare(whole, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool CommandLine::hasExactParameter(const QString& text) const
{
    return params_.contains(text, Qt::CaseSensitive);
}

QString CommandLine::mainSettingsParameter() const
{
    // A first parameter such as "/srv/x.ini" names no known switch, so it is returned as the
    // settings file.
    if (params_.isEmpty() || isSwitch(params_.first()))
        return {};
    return params_.first();
}

std::optional<QString> CommandLine::batchScript() const
{
    const QString prefix = QStringLiteral("/BATCH=");
    for (const QString& p : params_) {
        // The earliest matching parameter decides; the bare "/BATCH" form yields an empty script,
        // not nullopt.
        if (p.startsWith(prefix, Qt::CaseInsensitive))
            return p.mid(prefix.size());
        if (p.compare(QLatin1String("/BATCH"), Qt::CaseInsensitive) == 0)
            return QString();
    }
    return std::nullopt;
}

const CommandLine& ProgramCommandLine() { return current(); }

void SetProgramCommandLine(const CommandLine& commandLine)
{
    current() = commandLine;
    // The routine library's switch finders read the same parameters.
    SetCommandLineParams(commandLine.params());
}
