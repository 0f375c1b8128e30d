/*
 * Reads the start values of the main settings file into the program and frame state: the version
 * and customer, the passwords, the start window, two optimisation flags and the saved column
 * layouts of the two order grids. A missing version, whether the file or only the key is missing,
 * reads as "?", shows a message and asks the frame to end, but the reading still goes on. Every
 * key has a default, so absent keys leave usable values.
 */
#include "app/StartSettings.h"

#include "app/OrderErrors.h"
#include "app/OrderModel.h"
#include "app/PathLookup.h"
#include "app/StartUp.h"
#include "foundation/ProgramState.h"
#include "platform/Dialogs.h"

#include "platform/IniFile.h"

#include <QStringList>

namespace {
int intValue(const platform::IniFile& ini, const QString& section, const QString& key, int def)
{
    return ini.ReadInteger(section, key, def);
}
} // namespace

void ReadStartSettings()
{
    ProgramState& p = Program();
    FrameState& frame = Frame();
    const platform::IniFile ini(DiskPath(p.MainIniPath));

    p.IniVersion = ini.ReadString(QStringLiteral("Version"), QStringLiteral("Quorix_Version"), QStringLiteral("?"));
    if (p.IniVersion == QLatin1String("?")) {
        platform::showMessage(QStringLiteral("Ich kann die Datei \"") + p.MainIniPath + QStringLiteral("\" nicht finden"));
        frame.TerminateRequested = true;
    }
    // The caption gets the version even when it is "?", giving " [?]".
    frame.CaptionBase += QStringLiteral(" [") + p.IniVersion + QStringLiteral("]");
    // WaveMode is only ever set here, never cleared, so an earlier true value stays.
    p.TruckMode = p.IniVersion.startsWith(QLatin1String("LFT"));
    if (p.IniVersion.startsWith(QLatin1String("WELLE")))
        p.WaveMode = true;
    frame.CustomerName = ini.ReadString(QStringLiteral("Version"), QStringLiteral("Kunde"), QString());

    const QString g = QStringLiteral("Grundwerte");
    frame.SettingsPassword = ini.ReadString(g, QStringLiteral("Passwort"), QString());
    frame.SettingsDialogPassword = ini.ReadString(g, QStringLiteral("GrundwertePasswort"), QString());
    frame.MasterDataPassword = ini.ReadString(g, QStringLiteral("StammdatenPasswort"), QString());
    frame.RemnantsPassword = ini.ReadString(g, QStringLiteral("RestePasswort"), QString());
    frame.MasterPassword = ini.ReadString(g, QStringLiteral("MasterPasswort"), QStringLiteral("TRAVOLN"));
    frame.Startfenster = intValue(ini, g, QStringLiteral("Startfenster"), 2000);

    const QString o = QStringLiteral("Optimierung");
    // Fehlstellen counts only when it is exactly "J". UserIni counts as used unless it is exactly
    // "N", so a missing key turns it on.
    p.FlawMode = ini.ReadString(o, QStringLiteral("Fehlstellen"), QStringLiteral("N")) == QLatin1String("J");
    frame.UserIniUsed = ini.ReadString(o, QStringLiteral("UserIni"), QString()) != QLatin1String("N");

    OrderModel& order = Order();
    auto read = [&](const QString& key) { return ini.ReadString(QStringLiteral("Spalten"), key, QString()); };
    // A grid is rebuilt only when the layout key of its first column has a value. It is cut to one
    // column, reordered when an order is stored, and then its layout is read through the same
    // [Spalten] reader.
    for (OrderGrid* grid : {&order.SG_Quorix, &order.SG_Zusatz}) {
        if (read(OrderGrid::LayoutKey(grid->layoutName(), 0)).isEmpty())
            continue; // no layout: the designed columns stay
        grid->SetColCount(1);
        const QString orderText = read(grid->layoutName() + QStringLiteral("-Anordnung"));
        if (!orderText.isEmpty())
            grid->SetColumnOrder(orderText);
        grid->LoadLayout(read);
    }
}

