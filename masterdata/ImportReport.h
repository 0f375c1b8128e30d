#pragma once
// What an import tells when it is done: the rows of the file it left out or
// changed and why, what it could not find (a sheet), and the numbers whose
// reading nothing in the file decided ("1.250": 1250 or 1,25) with how they
// were read. All of it comes in one notice per imported file; in a batch run
// each line goes to the batch log instead.
//
// The import command opens the report for the file it imports; a reader
// called by it adds to that report, a reader called on its own (the quick
// import, the batch command) opens its own.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

enum class NumberDoubt;

// The numbers of a file whose reading their form did not decide
// (NumberDoubt): each text with what it was read as and every place it
// stands ("\"1.000\" als 1 (Zeilen 2, 5, 9)"), by the kind of doubt, one
// line each. Every reader of numbers of other programs names them so.
class NumberDoubts {
public:
    // A text read with a doubt (nothing for NumberDoubt::None).
    void add(NumberDoubt doubt, const QString& text, const QString& readAs, const QString& where);
    bool isEmpty() const { return entries_.isEmpty(); }
    // One line per kind of doubt: the undecided texts first, then those
    // read as fractions.
    QStringList lines() const;
    // Texts a line names at most, and places per text; the rest are counted.
    static constexpr int MaxNumbers = 20;
    static constexpr int MaxPlaces = 10;

private:
    struct Entry {
        NumberDoubt doubt;
        QString text, readAs;
        QStringList places;
        int morePlaces = 0;
    };
    QList<Entry> entries_;
};

class ImportReport {
public:
    explicit ImportReport(const QString& fileName);
    // Tells what was collected, unless tell() did.
    ~ImportReport();
    ImportReport(const ImportReport&) = delete;
    ImportReport& operator=(const ImportReport&) = delete;

    // Tells what was collected, once: false when there was nothing to tell.
    // A report inside another one tells nothing itself.
    bool tell();
    // The text of the notice; empty when there is nothing to tell.
    QString text() const;

    // The open report of the import in progress; nullptr when none is open.
    static ImportReport* current();
    // The file the report names (a definition's data file, say).
    static void nameFile(const QString& fileName);
    // What the file brought into an order that held rows already ("3 Zeilen
    // wurden an den Auftrag angehängt ..."): the notice's first line after
    // the file's name. A notice that says nothing else is no warning.
    static void cameIn(const QString& line);
    // A line about the file ("Das Blatt Nr. 100 fehlt ..."), told once;
    // first: before the lines noted so far (what the import did).
    static void note(const QString& line, bool first = false);
    // A row left out or changed: where it stands ("Zeile 7", "Blatt Teile,
    // Zeile 7") and what became of it and why.
    static void row(const QString& where, const QString& what);
    // A number read with a doubt (NumberDoubt): its text, what it was read
    // as, and where it stands. Each text is named once with its places.
    static void number(NumberDoubt doubt, const QString& text, const QString& readAs, const QString& where);
    // Where the reader is in its file ("Datei-Zeile 7"), for what is told
    // without a place of its own (control characters taken out).
    static void setPlace(const QString& where);
    // A control character taken out of a text of the file (a tab became a
    // blank, anything else was dropped): told once, with the places.
    static void controlCharacter(QChar c);
    // Rows the notice lists at most; the rest are counted.
    static constexpr int MaxRows = 30;
    static constexpr int MaxPlaces = 10;

private:
    ImportReport* outer_ = nullptr;
    bool told_ = false;
    QString file_;
    QString cameIn_;
    QStringList notes_;
    QStringList rows_;
    int moreRows_ = 0;
    NumberDoubts numbers_;
    QString place_;
    QStringList controls_;           // the characters' names, in the order met
    QStringList controlPlaces_;
    int moreControlPlaces_ = 0;
};
