#pragma once
// The state of a batch run ("/BATCH=script") as the rest of the program reads
// it: the script, its log, the CSV file and the folders plans are also
// written to. The batch runner fills it.

#include <QString>

// The state of the run in progress (and of the last run).
struct BatchState {
    QString ScriptFile;        // absolute path of the script
    QString LogFile;           // batch log name; "N" or "" for none
    QString CsvFile;           // BatchCsvFile, set by "CSV_DATEI"
    QString DxfExportDir;      // "EXPORT DXF": plans also written as DXF there
    QString JpgExportDir;      // "EXPORT JPG": the same as JPEG
    QString ProgressText;      // text of the hint window near the main window
    bool Stop = false;         // set by a failing line; no further line runs
    bool Failed = false;       // the run ended with a failing line
    int LinesRun = 0;
};
BatchState& Batch();
