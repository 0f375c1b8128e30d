#include "app/StartSettings.h"

#include "app/OrderErrors.h"
#include "app/OrderModel.h"
#include "app/PathLookup.h"
#include "app/StartUp.h"
#include "foundation/ProgramState.h"
#include "platform/Dialogs.h"

#include <QFile>
#include <QHash>
#include <QStringList>

namespace {

using Section = QHash<QString, QString>;        // lower-case key -> value
using IniContent = QHash<QString, Section>;     // lower-case section -> keys

IniContent readIni(const QString& file, bool* found = nullptr)
{
    IniContent ini;
    QFile f(DiskPath(file));
    if (found)
        *found = false;
    if (!f.open(QIODevice::ReadOnly))
        return ini;
    if (found)
        *found = true;
    QString section;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray raw : lines) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromLatin1(raw);
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            section = t.mid(1, t.size() - 2).trimmed().toLower();
            ini[section];
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || section.isNull())
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        if (!ini[section].contains(key))
            ini[section].insert(key, line.mid(eq + 1));
    }
    return ini;
}

QString value(const IniContent& ini, const QString& section, const QString& key, const QString& def = {})
{
    const auto s = ini.constFind(section.toLower());
    if (s == ini.constEnd())
        return def;
    const auto k = s->constFind(key.toLower());
    return k == s->constEnd() ? def : *k;
}

int intValue(const IniContent& ini, const QString& section, const QString& key, int def)
{
    bool ok = false;
    const int v = value(ini, section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

} // namespace

QString ReadIniValue(const QString& file, const QString& section, const QString& key, const QString& def)
{
    return value(readIni(file), section, key, def);
}

void ReadStartSettings()
{
    ProgramState& p = Program();
    FrameState& frame = Frame();
    const IniContent ini = readIni(p.MainIniPath);

    p.IniVersion = value(ini, QStringLiteral("Version"), QStringLiteral("Quorix_Version"), QStringLiteral("?"));
    if (p.IniVersion == QLatin1String("?")) {
        platform::showMessage(QStringLiteral("Ich kann die Datei \"") + p.MainIniPath + QStringLiteral("\" nicht finden"));
        frame.TerminateRequested = true;
    }
    frame.CaptionBase += QStringLiteral(" [") + p.IniVersion + QStringLiteral("]");
    p.TruckMode = p.IniVersion.startsWith(QLatin1String("LFT"));
    if (p.IniVersion.startsWith(QLatin1String("WELLE")))
        p.WaveMode = true;
    frame.CustomerName = value(ini, QStringLiteral("Version"), QStringLiteral("Kunde"));

    const QString g = QStringLiteral("Grundwerte");
    frame.SettingsPassword = value(ini, g, QStringLiteral("Passwort"));
    frame.SettingsDialogPassword = value(ini, g, QStringLiteral("GrundwertePasswort"));
    frame.MasterDataPassword = value(ini, g, QStringLiteral("StammdatenPasswort"));
    frame.RemnantsPassword = value(ini, g, QStringLiteral("RestePasswort"));
    frame.MasterPassword = value(ini, g, QStringLiteral("MasterPasswort"), QStringLiteral("TRAVOLN"));
    frame.Startfenster = intValue(ini, g, QStringLiteral("Startfenster"), 2000);

    const QString o = QStringLiteral("Optimierung");
    p.FlawMode = value(ini, o, QStringLiteral("Fehlstellen"), QStringLiteral("N")) == QLatin1String("J");
    frame.UserIniUsed = value(ini, o, QStringLiteral("UserIni")) != QLatin1String("N");

    OrderModel& order = Order();
    auto read = [&](const QString& key) { return value(ini, QStringLiteral("Spalten"), key); };
    for (OrderGrid* grid : {&order.SG_Quorix, &order.SG_Zusatz}) {
        const QString orderText = read(grid->layoutName() + QStringLiteral("-Anordnung"));
        if (!orderText.isEmpty())
            grid->SetColumnOrder(orderText);
        if (!read(OrderGrid::LayoutKey(grid->layoutName(), 0)).isEmpty()) {
            grid->SetColCount(1);
            grid->LoadLayout(read);
        }
    }
}

void NewEmptyOrder()
{
    OrderModel& order = Order();
    order.Reset();
    order.SG_Quorix.SetRowCount(2);
    order.SG_Zusatz.SetRowCount(2);
}

void ReportNotAvailableOrderFiles()
{
    ReportNotAvailable(QStringLiteral("Auftrag öffnen"));
}

bool ConfirmUnsavedOrder(bool withCancel)
{
    QList<platform::Button> buttons = {platform::Button::Yes, platform::Button::No};
    const QString text = QStringLiteral("Der Auftrag wurde geändert. Aufträge können noch nicht gespeichert werden.\r\n"
                                        "Änderungen verwerfen?");
    if (!withCancel) {
        platform::showMessage(text.section(QStringLiteral("\r\n"), 0, 0));
        return true;
    }
    return platform::confirm(text, platform::Icon::Warning, buttons, platform::Button::Yes) == platform::Button::Yes;
}
