/*
 * Holds the one set of main settings values, made on first use.
 */
#include "app/SettingsFiles.h"

MainSettingsValues& MainSettings()
{
    static MainSettingsValues values;
    return values;
}
