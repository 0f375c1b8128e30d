#pragma once
// The program's command line: switches of the form "/NAME" or "/NAME=value",
// and paths.
//
// On Linux an absolute path also begins with "/", so a parameter is a switch
// only when "/" is followed by one of the program's switch names (compared the
// way that switch's finder compares it) and then "=" or the end of the
// parameter. Every other parameter is a path. The diagnosis switches
// "/TESTDB", "/NOTESTDB", "/DEBUG" and "/NODEBUG" count only as whole
// parameters in exactly this case, so "/srv/DEBUG/x" turns nothing on.

#include <QString>
#include <QStringList>
#include <optional>

class CommandLine {
public:
    CommandLine() = default;
    // The parameters without the program name.
    explicit CommandLine(QStringList params) : params_(std::move(params)) {}
    // From the full argument list of the process (the first entry is the program).
    static CommandLine fromArguments(const QStringList& arguments);

    const QStringList& params() const { return params_; }

    // True when the parameter is one of the program's switches.
    static bool isSwitch(const QString& param);

    // Value of the first parameter that begins with Name followed by "=",
    // compared without regard to case; Default when none does. Name includes
    // the slash ("/HOME").
    QString switchValue(const QString& name, const QString& def = {}) const;
    // As switchValue, but the prefix is compared exactly.
    QString paramValue(const QString& name, const QString& def = {}) const;
    // True when some parameter is exactly "/" followed by Name (a leading "/"
    // of Name is dropped), ignoring case.
    bool hasSwitch(const QString& name) const;
    // True when some parameter equals Text exactly (the diagnosis switches).
    bool hasExactParameter(const QString& text) const;

    // The main settings file named as the first parameter; empty when the
    // first parameter is a switch or there is none.
    QString mainSettingsParameter() const;

    // The script of a batch run: the value of "/BATCH=", found without
    // regard to case, as a crontab line may write it. Every place that asks
    // whether this run is a batch run asks here. Empty for "/BATCH=" or
    // "/BATCH" without a script (an unset variable in a crontab line);
    // nullopt without the switch.
    std::optional<QString> batchScript() const;

private:
    QStringList params_;
};

// The command line of this run (set once by the program body; tests set their own).
const CommandLine& ProgramCommandLine();
void SetProgramCommandLine(const CommandLine& commandLine);
