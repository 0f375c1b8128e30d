#include "foundation/MasterTable.h"

#include "foundation/MasterTableSql.h"
#include "foundation/BookingJournal.h"
#include "foundation/DataModule.h"
#include "foundation/LibFiles.h"
#include "foundation/MasterDataText.h"
#include "foundation/MasterTableFile.h"
#include "platform/FileHandle.h"
#include "platform/WriteOpen.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "foundation/SharedDatabase.h"
#include "platform/Clock.h"
#include "platform/Digest.h"
#include "foundation/TableMerge.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <map>
#include <memory>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <QFileInfo>

TDatenBank* Artikel = nullptr;
TDatenBank* ArtikelLookup = nullptr;
TDatenBank* Kunden = nullptr;
TDatenBank* Platten = nullptr;
TDatenBank* PlattenLookup = nullptr;
TDatenBank* Stangen = nullptr;
TDatenBank* StangenLookup = nullptr;
TDatenBank* Kanten = nullptr;
TDatenBank* KantenLookup = nullptr;
TDatenBank* Service = nullptr;
TDatenBank* ServiceLookup = nullptr;
TDatenBank* Rest = nullptr;
TDatenBank* RestLookup = nullptr;

static constexpr int KeyLength = MasterKeyLength;

// --- what a text table was read from ---------------------------------------------

namespace {

// The file as the table last read or wrote it, and the table's lines then:
// what this program changed since is the difference to them.
struct FileState {
    qint64 size = -1;
    QDateTime modified;
    QByteArray hash;
    QStringList base;
    // The file on the disk as it was read or written: a table is replaced
    // only while it is still that file (see atomicfile::replaceShared).
    atomicfile::FileIdentity identity;
};

std::map<const TDatenBank*, FileState>& fileStates()
{
    static std::map<const TDatenBank*, FileState> states;
    return states;
}

// Reads a file and its stamp from the same open: a file replaced or written
// meanwhile looks changed the next time rather than not. False with the
// system's reason in German.
bool readStamped(const QString& path, FileState& state, QByteArray& bytes, QString* error, bool wasFilled = false)
{
    atomicfile::FileIdentity identity;
    if (!atomicfile::readIdentified(path, bytes, identity, error, wasFilled))
        return false;
    state.identity = identity;
    state.modified = QDateTime::fromMSecsSinceEpoch(identity.modifiedNs / 1000000);
    state.size = bytes.size();
    state.hash = identity.digest;
    if (!identity.exists) {
        // Gone between the look and the read.
        if (error)
            *error = QStringLiteral("Datei oder Verzeichnis nicht gefunden");
        return false;
    }
    return true;
}

// "<file> kann nicht gelesen werden: <reason>", naming the file once.
QString unreadable(const QString& path, const QString& reason)
{
    return filehandle::aboutFile(QStringLiteral("%1 kann nicht gelesen werden: %2"), path, reason);
}

bool sameFile(const FileState& a, const FileState& b)
{
    return a.size == b.size && a.modified == b.modified && a.hash == b.hash;
}

bool sameIdentity(const atomicfile::FileIdentity& a, const atomicfile::FileIdentity& b)
{
    return a.exists == b.exists && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs &&
           a.digest == b.digest;
}

// Whether the file looked at is the save of another program that a switch
// put back at the name (`putBack`): it stood there before the booking's
// file did, so it holds nothing of the booking.
bool savedBeforeSwitch(const atomicfile::FileIdentity& file, const atomicfile::FileIdentity& putBack)
{
    return putBack.exists && file.inode == putBack.inode && file.digest == putBack.digest;
}

void stampBytes(FileState& state, const QString& path, const QByteArray& bytes)
{
    state.size = bytes.size();
    state.hash = digest::sha256(bytes);
    state.identity = atomicfile::identityOnDisk(path);
    state.identity.digest = state.hash;
    state.modified = QDateTime::fromMSecsSinceEpoch(state.identity.modifiedNs / 1000000);
}

void tellTableNotice(const QString& text)
{
    if (MasterTableNoticeSink())
        MasterTableNoticeSink()(text);
}

// The lines of a table file's bytes, in the columns of the table held here;
// false with the reason, naming the file `path`, when the file is damaged
// (mastertable::fileLines): nothing is taken from it.
bool linesOfFile(const TMemoryDataBase& like, const QByteArray& bytes, bool remnants, const QString& path,
                 QStringList& lines, QString* error)
{
    QStringList read;
    if (!mastertable::fileLines(bytes, path, like.FieldCount(), read, error))
        return false;
    TMemoryDataBase current;
    for (int i = 0; i < like.FieldCount(); ++i)
        current.SetFieldName(i, like.FieldName(i));
    for (const QString& line : std::as_const(read))
        current.AppendLine(line);
    lines = mastertable::tableLines(current, remnants);
    return true;
}

void tellShortages(const QString& fileName, const QStringList& shortages)
{
    if (!shortages.isEmpty())
        tellTableNotice(QStringLiteral("Tabelle %1: Bestand reicht nicht mehr, auf 0 gesetzt bei %2")
                            .arg(fileName, shortages.join(QStringLiteral(", "))));
}

// Whether a file is a table at rest as it was read.
enum class FileRest {
    AtRest,  // the file read, and no program writes into it
    Writing, // another program holds it open for writing
    Fresh,   // written a moment ago, and the programs that could hold it cannot all be seen
    Cut,     // it ends inside a line, and the programs that could hold it cannot all be seen
    Changed, // written into since it was read, or gone
    Replaced, // another file stands at the name (one saved whole and renamed into place)
};

qint64 modifiedNsOf(const struct stat& st) { return qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec; }

std::shared_ptr<int> holding(int fd)
{
    return std::shared_ptr<int>(new int(fd), [](int* held) {
        ::close(*held);
        delete held;
    });
}

// Whether the file at `path`, read as `read`, is at rest: still that file
// (inode, size, time of change) and open for writing in no other program.
// Where the programs that could hold it cannot all be seen, with
// `timeCounts` a file written less than kTableRestMs ago, or one that ends
// inside a line (a table's last line ends with a line break), counts as one
// that may still be written (for a file written into in place; a file
// renamed into place was written whole before). `held` receives the open
// file when it is at rest.
FileRest restOf(const QString& path, const atomicfile::FileIdentity& read, bool timeCounts,
            std::shared_ptr<int>* held = nullptr)
{
    int fd = -1;
    const int opened = filehandle::openToRead(path, &fd);
    if (opened == ENOENT)
        return read.exists ? FileRest::Changed : FileRest::AtRest;
    if (opened != 0)
        return FileRest::Changed; // the read says why
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !read.exists) {
        ::close(fd);
        return FileRest::Changed;
    }
    if (quint64(st.st_ino) != read.inode) {
        ::close(fd);
        return FileRest::Replaced;
    }
    if (qint64(st.st_size) != read.size || modifiedNsOf(st) != read.modifiedNs) {
        ::close(fd);
        return FileRest::Changed;
    }
    FileRest rest = FileRest::AtRest;
    switch (filehandle::openForWriting(fd)) {
    case filehandle::WriteOpen::Yes:
        rest = FileRest::Writing;
        break;
    case filehandle::WriteOpen::Unseen:
        if (timeCounts) {
            struct timespec clock {};
            ::clock_gettime(CLOCK_REALTIME, &clock);
            const qint64 age = qint64(clock.tv_sec) * 1000000000LL + clock.tv_nsec - modifiedNsOf(st);
            char last = '\n';
            if (age >= 0 && age < qint64(kTableRestMs) * 1000000LL)
                rest = FileRest::Fresh;
            else if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
                rest = FileRest::Cut;
        }
        break;
    case filehandle::WriteOpen::No:
        break;
    }
    if (rest == FileRest::AtRest && held)
        *held = holding(fd);
    else
        ::close(fd);
    return rest;
}

// The file at `path` opened for reading while it is still the file read
// (inode, size, time of change); none otherwise.
std::shared_ptr<int> openSame(const QString& path, const atomicfile::FileIdentity& read)
{
    int fd = -1;
    if (!read.exists || filehandle::openToRead(path, &fd) != 0)
        return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || quint64(st.st_ino) != read.inode || qint64(st.st_size) != read.size ||
        modifiedNsOf(st) != read.modifiedNs) {
        ::close(fd);
        return {};
    }
    return holding(fd);
}

// Why a table file is not at rest, in German.
QString notAtRest(FileRest rest, const QString& fileName)
{
    switch (rest) {
    case FileRest::AtRest:
        return {};
    case FileRest::Writing:
        return QStringLiteral("Die Tabelle %1 wird gerade von einem anderen Programm geschrieben (es hält sie zum "
                              "Schreiben geöffnet)")
            .arg(fileName);
    case FileRest::Fresh:
        return QStringLiteral("Die Tabelle %1 wurde eben erst geschrieben und wird vielleicht noch geschrieben")
            .arg(fileName);
    case FileRest::Cut:
        return QStringLiteral("Die Tabelle %1 endet mitten in einer Zeile und wird wohl noch geschrieben").arg(fileName);
    case FileRest::Changed:
    case FileRest::Replaced:
        break;
    }
    return QStringLiteral("Die Tabelle %1 wurde nach dem Lesen von einem anderen Programm geändert").arg(fileName);
}

} // namespace

std::function<void(const QString&)>& MasterTableNoticeSink()
{
    static std::function<void(const QString&)> sink = [](const QString& text) {
        if (!Program().BatchRunning)
            platform::showNotice(text, platform::Icon::Warning);
    };
    return sink;
}

QString MasterDataFolder()
{
    const QString home = Program().HomeDirectory;
    return home.isEmpty() ? QDir::currentPath() : ToDiskPath(home);
}

// --- column names of the text tables ----------------------------------------

static QStringList numbered(const QString& stem, int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l.append(stem + QString::number(i));
    return l;
}

QStringList TDatenBank::DatColumnNames(const QString& t)
{
    if (t == QLatin1String("Artikel"))
        return {"Artikel", "Bezeichnung", "Preis", "Bestand", "Bestellnr", "Lieferant", "Gruppe",
                "Mengeneinheit", "Preis2", "Arbeitszeit", "Staffelpreise1", "Staffelpreise2"};
    if (t == QLatin1String("Platten")) {
        QStringList l{"Plattenart", "Länge", "Breite", "Stärke", "Anschnitt", "Schnittstärke", "Struktur",
                      "Länge2", "Breite2", "Länge3", "Breite3", "Preis", "Gewicht", "Bestellnr1", "Bestand",
                      "Bestand2", "Bestand3", "Gruppe", "Gr1_deaktiviert", "Gr2_deaktiviert", "Gr3_deaktiviert"};
        for (int i = 4; i <= 10; ++i)
            l << QStringLiteral("Länge%1").arg(i) << QStringLiteral("Breite%1").arg(i);
        l << numbered(QStringLiteral("Bestand"), 4, 10);
        l << "Preis2" << "Preisgruppe" << "Lieferant" << "ÜbermassL" << "ÜbermassB" << "OptStufe" << "Reserve2";
        l << numbered(QStringLiteral("Bestellnr"), 2, 10);
        l << "AnschnittLinks" << "AnschnittRechts" << "AnschnittVorne" << "AnschnittHinten" << "Preiseinheit"
          << "Preis3" << "MindestmengePreis3" << "Preis4" << "Versiegeln" << "Preis5" << "MindestmengePreis5"
          << "Preis6" << "MindestmengePreis6";
        l << numbered(QStringLiteral("Lagerort"), 1, 10);
        for (int i = 4; i <= 10; ++i)
            l << QStringLiteral("Gr%1_deaktiviert").arg(i);
        l << QString() << QString() << QString() << QString() << "Optimierungsart";
        return l;
    }
    if (t == QLatin1String("Stangen")) {
        QStringList l{"Stangen", "Länge", "Oberfläche", "Schnittstärke", "Länge2", "Länge3", "Preis", "Gewicht",
                      "Bestellnr", "Bestand", "Bestand2", "Bestand3", "Gruppe", "Gr1_deaktiviert",
                      "Gr2_deaktiviert", "Gr3_deaktiviert", "Anschnitt", "Preis2", "Volumen", "Lieferant"};
        l << numbered(QStringLiteral("Länge"), 4, 20);
        l << numbered(QStringLiteral("Bestand"), 4, 20);
        l << "Lagerort" << QString() << QString() << "OptStufe" << "UebermassL" << "Optimierungsart";
        return l;
    }
    if (t == QLatin1String("Kanten"))
        return {"Kante", "Stärke", "Preis", "Übermaß", "Arbeitszeit", "Gruppe", "Lieferant", "Bezeichnung",
                "Bestellnummer", "Preis2"};
    if (t == QLatin1String("Service"))
        return {"Suchbegriff", "Bezeichnung", "Preis", "Einheit", "Gruppe"};
    if (t == QLatin1String("Kunden"))
        return {"Kunde", "Straße", "Ort", "Vorname", "Suchwort", "Telefon", "Telefax", "EMail", "Typ",
                "Ansprechpartner", "Kalkulation", "Kundennummer"};
    if (t == QLatin1String("Rest"))
        return {"ID", "Restmaterial", "Länge", "Breite", "Bestand", "Ursprung", "Lagerort", "Gesperrt"};
    return {};
}

// --- creation, opening, closing -----------------------------------------------

TDatenBank::TDatenBank(const QString& name) : name_(name)
{
    if (Program().DatabaseMode)
        BindTable();
    else
        DefineDatColumns();
}

TDatenBank::~TDatenBank()
{
    fileStates().erase(this);
    if (DestroyedHook) {
        const std::function<void()> hook = std::move(DestroyedHook);
        DestroyedHook = nullptr;
        hook();
    }
}

void TDatenBank::DefineDatColumns()
{
    memory_ = std::make_unique<TMemoryDataBase>();
    fileName_ = name_ + QStringLiteral(".DAT");
    const QStringList names = DatColumnNames(name_);
    for (int i = 0; i < names.size(); ++i)
        memory_->SetFieldName(i, names[i]);
}

int TDatenBank::KeyColumn() const { return name_ == QLatin1String("Kunden") ? 5 : 1; }

int TDatenBank::KeyFieldIndex() const { return DatabaseMode() ? MapColumn(KeyColumn(), false) : KeyColumn(); }

int TDatenBank::groupColumn() const
{
    if (name_ == QLatin1String("Artikel")) return 7;
    if (name_ == QLatin1String("Platten")) return 18;
    if (name_ == QLatin1String("Stangen")) return 13;
    if (name_ == QLatin1String("Kanten")) return 6;
    if (name_ == QLatin1String("Service")) return 5;
    return 0;
}

QString TDatenBank::DatPath() const
{
    const QString folder = MasterDataFolder();
    const QString wanted = QDir(folder).filePath(fileName_);
    const QString found = FindFileNoCase(wanted);
    return found.isEmpty() ? wanted : found;
}

bool TDatenBank::Open()
{
    bool ok = true;
    if (table_) {
        if (!table_->Active()) {
            try {
                table_->Open();
                WriteDatabaseLog(QStringLiteral("OPEN %1 %2").arg(name_).arg(table_->RecordCount()));
            } catch (const SqlError& e) {
                platform::showMessage(QStringLiteral("Datenbank-Fehler:") + e.text);
                ok = false;
            }
        }
    } else {
        ok = LoadFromDat(fileName_);
        // A table that keeps what it held keeps its changes too.
        if (keptOnFailedRead_)
            return false;
    }
    modified_ = false;
    return ok;
}

bool TDatenBank::Close(bool tellFailure)
{
    bool ok = true;
    if (modified_) {
        if (table_) {
            TryPost();
        } else {
            const bool told = std::exchange(tellSaveFailure_, tellFailure);
            ok = SaveToDat(fileName_);
            tellSaveFailure_ = told;
        }
    }
    if (table_)
        WriteDatabaseLog(QStringLiteral("CLOSE %1 %2").arg(name_).arg(table_->RecordCount()));
    if (ok)
        modified_ = false;
    return ok;
}

bool TDatenBank::LoadFromDat(const QString& fileName)
{
    if (!memory_)
        return true;
    const QString path = fileName == fileName_ ? DatPath()
                                               : FindFileNoCase(QDir(MasterDataFolder()).filePath(fileName));
    const QString usePath = path.isEmpty() ? QDir(MasterDataFolder()).filePath(fileName) : path;
    QString error;
    bool ok = true;
    bool damaged = false;
    keptOnFailedRead_ = false;
    if (fileName != fileName_) {
        ok = mastertable::loadTable(*memory_, usePath, &error);
    } else {
        // The rows and the stamp come from the same bytes: a file another
        // program puts in place meanwhile is seen as a change later.
        FileState state;
        QByteArray bytes;
        QStringList lines;
        if (QFileInfo::exists(usePath)) {
            ok = readStamped(usePath, state, bytes, &error);
            damaged = ok && !mastertable::fileLines(bytes, usePath, memory_->FieldCount(), lines, &error);
            ok = ok && !damaged;
        }
        if (!ok && fileStates().count(this) && loadedPath_ == usePath) {
            // Read before: the table keeps what it holds, and its stamp the
            // file it was read from - the file as it is now is a change that
            // the next look at it refuses again, and nothing is written
            // over it.
            keptOnFailedRead_ = true;
        } else {
            if (!ok) {
                // Nothing was read: every later look at the file reads it
                // anew (and refuses it while it cannot be read).
                state = FileState();
                lines.clear();
            }
            memory_->ClearRows();
            for (const QString& line : std::as_const(lines))
                memory_->AppendLine(line);
            loadedPath_ = usePath;
            state.base = mastertable::tableLines(*memory_, isRemnantTable());
            fileStates()[this] = state;
        }
    }
    if (damaged)
        platform::showMessage(error + QStringLiteral(".\r\n") +
                              (keptOnFailedRead_ ? QStringLiteral("Die Tabelle %1 behält, was zuletzt aus ihr gelesen "
                                                                  "wurde,")
                                                 : QStringLiteral("Die Tabelle %1 bleibt leer"))
                                  .arg(fileName_) +
                              QStringLiteral(" und wird nicht gespeichert, solange die Datei so ist. Bitte stellen Sie "
                                             "die Datei aus einer Sicherung wieder her oder bessern Sie sie aus."));
    else if (!ok)
        platform::showMessage(filehandle::aboutFile(QStringLiteral("Fehler beim Lesen von %1:\r\n%2"), usePath, error));
    return ok;
}

bool TDatenBank::SaveToDat(const QString& fileName)
{
    if (!memory_)
        return true;
    QString path;
    if (fileName == fileName_ && !loadedPath_.isEmpty() && QFileInfo::exists(loadedPath_))
        path = loadedPath_;
    else {
        path = FindFileNoCase(QDir(MasterDataFolder()).filePath(fileName));
        if (path.isEmpty())
            path = QDir(MasterDataFolder()).filePath(fileName);
    }
    QString error;
    lastSaveError_.clear();
    lastSaveReason_.clear();
    // Another program may have written the file since it was read: its
    // changes are merged in, not written over.
    if (fileName == fileName_ && fileStates().count(this)) {
        if (!SyncTableFile(*this, true, &error)) {
            lastSaveReason_ = filehandle::aboutFile(QStringLiteral("%1: %2"), path, error);
            lastSaveError_ = filehandle::aboutFile(QStringLiteral("Fehler beim Speichern von %1: %2"), path, error);
            // Given up with the rest of an operation whose wait the person
            // ended: the operation names it when it ends.
            if (TableWaitOperation::GivenUp(name_) || !tellSaveFailure_)
                return false;
            platform::showMessage(filehandle::aboutFile(QStringLiteral("Fehler beim Speichern von %1:\r\n%2"), path,
                                                        error) +
                                  QStringLiteral("\r\nDie Änderungen an der Tabelle sind nicht gespeichert; sie "
                                                 "bleiben im Programm, bis die Tabelle gespeichert werden kann."));
            return false;
        }
        return true;
    }
    if (!mastertable::saveTable(*memory_, path, isRemnantTable(), &error)) {
        lastSaveReason_ = filehandle::aboutFile(QStringLiteral("%1: %2"), path, error);
        lastSaveError_ = filehandle::aboutFile(QStringLiteral("Fehler beim Speichern von %1: %2"), path, error);
        if (!tellSaveFailure_)
            return false;
        platform::showMessage(filehandle::aboutFile(QStringLiteral("Fehler beim Speichern von %1:\r\n%2"), path, error));
        return false;
    }
    return true;
}

TDatenBank* MasterTableByName(const QString& name)
{
    const std::pair<const char*, TDatenBank**> all[] = {
        {"Artikel", &Artikel}, {"ArtikelLookup", &ArtikelLookup}, {"Kunden", &Kunden}, {"Adressen", &Kunden},
        {"Platten", &Platten}, {"PlattenLookup", &PlattenLookup}, {"Stangen", &Stangen},
        {"Laengenwerkstoff", &Stangen}, {"StangenLookup", &StangenLookup}, {"Kanten", &Kanten},
        {"KantenLookup", &KantenLookup}, {"Service", &Service}, {"ServiceLookup", &ServiceLookup},
        {"Rest", &Rest}, {"RestLookup", &RestLookup}};
    for (const auto& [n, p] : all)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return *p;
    return nullptr;
}

// --- cursor moves ----------------------------------------------------------------

void TDatenBank::BeforeMove()
{
    TryPost();
    if (BeforeMoveHook)
        BeforeMoveHook();
}

void TDatenBank::AfterMove()
{
    if (AfterMoveHook)
        AfterMoveHook();
}

bool TDatenBank::First()
{
    BeforeMove();
    bool r;
    if (table_) {
        try {
            r = table_->GotoFirst();
        } catch (const SqlError&) {
            r = false;
        }
    } else {
        r = memory_->First();
    }
    AfterMove();
    return r;
}

bool TDatenBank::Last()
{
    BeforeMove();
    bool r;
    if (table_) {
        try {
            r = table_->GotoLast();
        } catch (const SqlError&) {
            r = false;
        }
    } else {
        r = memory_->Last();
    }
    AfterMove();
    return r;
}

bool TDatenBank::Next()
{
    BeforeMove();
    bool r;
    if (table_) {
        try {
            r = table_->GotoNext();
        } catch (const SqlError&) {
            r = false;
        }
    } else {
        r = memory_->Next();
    }
    AfterMove();
    return r;
}

bool TDatenBank::Prior()
{
    BeforeMove();
    bool r;
    if (table_) {
        const int before = table_->RecNo();
        table_->Prior();
        r = table_->RecNo() != before;
    } else {
        r = memory_->Prior();
    }
    AfterMove();
    return r;
}

bool TDatenBank::Eof() const
{
    if (table_)
        return table_->Eof();
    return memory_->CurrentRow() >= memory_->RecordCount();
}

void TDatenBank::FindNearest(const QString& text)
{
    BeforeMove();
    const QString key = text.left(KeyLength);
    if (table_) {
        try {
            table_->SortedLocateFirstFields({QVariant(key)});
        } catch (const SqlError&) {
        }
    } else {
        memory_->FindNearest(KeyColumn() - 1, QVariant(HeldText(text).left(KeyLength)), true);
    }
    AfterMove();
}

QString TDatenBank::GetBookmark() const
{
    if (table_)
        return table_->Bookmark();
    return QString::number(memory_->CurrentRow());
}

void TDatenBank::SetBookmark(const QString& bookmark)
{
    if (bookmark == GetBookmark())
        return;
    BeforeMove();
    if (table_) {
        if (!table_->GotoBookmark(bookmark))
            table_->Last();
    } else {
        memory_->SetCurrentRow(ParseInt(bookmark, 0));
    }
    AfterMove();
}

// --- search by key ----------------------------------------------------------------

QString TDatenBank::HeldText(const QString& text) const
{
    if (table_ || codepage::ansiHolds(text))
        return text;
    return codepage::ansiForm(text);
}

QStringList KeyLettersNotHeld(const TDatenBank* table, const QString& key)
{
    if (!table || table->DatabaseMode())
        return {};
    return codepage::charactersWithoutForm(key.left(KeyLength));
}

QString KeyNotHeldMessage(const TDatenBank* table, const QString& key)
{
    const QString given = key.trimmed();
    const QStringList letters = KeyLettersNotHeld(table, given);
    if (letters.isEmpty())
        return {};
    const QString field = table->KeyFieldIndex() >= 1 ? table->FieldName(table->KeyFieldIndex()) : QString();
    QStringList quoted;
    for (const QString& l : letters)
        quoted << QLatin1Char('"') + l + QLatin1Char('"');
    const QString named = quoted.size() == 1
                              ? quoted.first()
                              : quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" und ")
                                    + quoted.last();
    return QStringLiteral("Den Suchbegriff \"%1\"%2 kann die Tabelle %3 nicht halten: %4 %5 die Codepage "
                          "Windows-1252 nicht, auch in keiner lateinischen Form; als \"%6\" gespeichert, stünde er "
                          "auch für jeden anderen Namen dieser Form.")
        .arg(given, field.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(field), table->TableName(), named,
             quoted.size() == 1 ? QStringLiteral("hat") : QStringLiteral("haben"),
             codepage::ansiForm(given).left(KeyLength));
}

bool LocateKey(const QString& key, TDatenBank* table)
{
    if (!table)
        return false;
    // A key a text table cannot hold names no record of it: the "?" its
    // stored form would show stands for any letter.
    if (!KeyLettersNotHeld(table, key).isEmpty())
        return false;
    // A text table holds a key in the form it stores it.
    const QString cut = table->HeldText(key).left(KeyLength);
    if (SqlTable* t = table->Table()) {
        const QString clean = CleanText(cut, 2 | 4);
        try {
            return t->LocateFirstFields({QVariant(clean)});
        } catch (const SqlError&) {
            return false;
        }
    }
    TMemoryDataBase* m = table->Memory();
    const bool remnants = table->TableName() == QLatin1String("Rest");
    return m->Locate(table->KeyColumn() - 1, QVariant(cut), !remnants, remnants);
}

bool KeyHeldByAnotherRecord(const TDatenBank* table, const QString& key, bool currentToo)
{
    if (!table)
        return false;
    // As LocateKey reads a key, and blanks around it not counted: a key
    // typed with a blank after it is still the key the table holds.
    const QString cut = CleanText(table->HeldText(key).trimmed(), 2 | 4).left(KeyLength);
    if (cut.isEmpty() || !KeyLettersNotHeld(table, key).isEmpty())
        return false;
    if (SqlTable* t = table->Table())
        return t->HoldsKey(QVariant(cut), !currentToo);
    const TMemoryDataBase* m = table->Memory();
    const bool remnants = table->TableName() == QLatin1String("Rest");
    const std::vector<int> rows = m->FindRows(table->KeyColumn() - 1, QVariant(cut), !remnants, remnants, 2);
    for (int row : rows)
        if (currentToo || row != m->CurrentRow())
            return true;
    return false;
}

QString KeyHeldMessage(const TDatenBank* table, const QString& key)
{
    const QString field = table && table->KeyFieldIndex() >= 1 ? table->FieldName(table->KeyFieldIndex()) : QString();
    const QString given = key.trimmed();
    const QString held = table ? table->HeldText(given) : given;
    QString text = QStringLiteral("Den Suchbegriff \"%1\"%2 gibt es in %3 schon: jeder Suchbegriff darf nur einmal vorkommen.")
                       .arg(held, field.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(field),
                            table ? table->TableName() : QString());
    if (held != given)
        text += QStringLiteral(" \"%1\" würde als \"%2\" gespeichert: die Tabelle hält ihre Texte in der Codepage "
                               "Windows-1252.")
                    .arg(given, held);
    return text;
}

// --- fields -------------------------------------------------------------------------

QString TDatenBank::GetField(int column)
{
    if (table_) {
        const int pos = MapColumn(column, true);
        return pos > 0 ? GetFieldByIndex(pos) : QString();
    }
    return memory_->AsText(column - 1);
}

void TDatenBank::SetField(int column, const QString& text)
{
    if (table_) {
        const int pos = MapColumn(column, true);
        if (pos > 0)
            SetFieldByIndex(pos, text);
    } else {
        const QString held = HeldText(text);
        memory_->SetText(column - 1, column == KeyColumn() ? held.left(KeyLength) : held);
    }
    modified_ = true;
}

QString TDatenBank::GetFieldByIndex(int position) const
{
    if (table_) {
        if (position < 1 || position > table_->FieldCount())
            return QString();
        return SqlTable::ValueText(table_->Value(position - 1), table_->FieldKind(position - 1));
    }
    return memory_->AsText(position - 1);
}

void TDatenBank::SetFieldByIndex(int position, const QString& text)
{
    if (table_) {
        Edit();
        if (position >= 1 && position <= table_->FieldCount() && table_->HasPendingChange()) {
            const int p = position - 1;
            QVariant v;
            if (!text.isEmpty()) {
                switch (table_->FieldKind(p)) {
                case SqlTable::Kind::Integer: v = QVariant(qlonglong(ParseInt(text, 0))); break;
                case SqlTable::Kind::Boolean: v = QVariant(JNToBool(text, false)); break;
                case SqlTable::Kind::Float: v = QVariant(ParseFloat(text, 0)); break;
                case SqlTable::Kind::Text: v = QVariant(position == KeyFieldIndex() ? text.left(KeyLength) : text); break;
                }
            }
            table_->SetValue(p, v);
        }
    } else {
        const QString held = HeldText(text);
        memory_->SetText(position - 1, position == KeyColumn() ? held.left(KeyLength) : held);
    }
    modified_ = true;
}

int TDatenBank::FieldCount() const
{
    if (table_) {
        if (!table_->Active()) {
            try {
                table_->Open();
            } catch (const SqlError&) {
            }
        }
        return table_->FieldCount();
    }
    return memory_->FieldCount();
}

QString TDatenBank::FieldName(int position) const
{
    if (table_) {
        FieldCount();
        return table_->FieldName(position - 1);
    }
    return memory_->FieldName(position - 1);
}

int TDatenBank::FieldIndexByName(const QString& name) const
{
    const QString wanted = mdtext::upper(name);
    const int n = FieldCount();
    for (int i = 1; i <= n; ++i)
        if (mdtext::upper(FieldName(i)) == wanted)
            return i;
    platform::showMessage(QStringLiteral("Spalte \"%1\" ist nicht in der Datenbank %2 enthalten").arg(name, name_));
    return -1;
}

QString TDatenBank::GetFieldByName(const QString& name) const
{
    const int i = FieldIndexByName(name);
    return i > 0 ? GetFieldByIndex(i) : QString();
}

void TDatenBank::SetFieldByName(const QString& name, const QString& text)
{
    const int i = FieldIndexByName(name);
    if (i > 0)
        SetFieldByIndex(i, text);
}

void TDatenBank::GetFieldNames(QStringList& list) const
{
    list.clear();
    if (table_) {
        FieldCount();
        list = table_->FieldNames();
    }
}

bool TDatenBank::HasField(const QString& name) const
{
    if (!table_)
        return false;
    FieldCount();
    return table_->FieldIndex(name) >= 0;
}

// --- changing rows --------------------------------------------------------------------

void TDatenBank::Append()
{
    BeforeMove();
    if (table_) {
        try {
            table_->Append();
        } catch (const SqlError& e) {
            platform::showMessage(QStringLiteral("Datenbank-Fehler:") + e.text);
        }
    } else {
        memory_->Append();
    }
    modified_ = true;
}

void TDatenBank::Delete()
{
    BeforeMove();
    if (!DatabaseLogFile().isEmpty())
        WriteDatabaseLog(QStringLiteral("DEL %1: %2").arg(name_, GetFieldByIndex(isRemnantTable() ? 2 : 1)));
    if (table_) {
        try {
            table_->Delete();
        } catch (const SqlError& e) {
            platform::showMessage(QStringLiteral("Datenbank-Fehler:") + e.text);
        }
    } else {
        memory_->Delete();
    }
    modified_ = true;
    AfterMove();
}

void TDatenBank::Edit()
{
    if (!table_)
        return;
    if (table_->HasPendingChange())
        return;
    try {
        table_->Edit();
    } catch (const SqlError& e) {
        platform::showMessage(QStringLiteral("Datenbank-Fehler:") + e.text);
    }
}

void TDatenBank::Post()
{
    if (!table_ || !table_->HasPendingChange())
        return;
    if (isRemnantTable())
        FillRemnantFromBoard();
    table_->Post();
}

void TDatenBank::TryPost()
{
    try {
        Post();
    } catch (const SqlError& e) {
        platform::showMessage(QStringLiteral("Datenbank-Fehler:") + e.text);
        if (table_)
            table_->Cancel();
    }
}

// --- lists ------------------------------------------------------------------------------

void TDatenBank::GetKeyList(QStringList& list)
{
    list.clear();
    if (First()) {
        do
            list.append(GetField(KeyColumn()));
        while (Next());
    }
}

void TDatenBank::GetGroupList(QStringList& list, const QString& group)
{
    list.clear();
    const int gc = groupColumn();
    if (gc <= 0)
        return;
    const int kc = KeyColumn();
    if (!group.isEmpty())
        list.append(QStringLiteral(">"));
    if (!First())
        return;
    do {
        const QString g = GetField(gc);
        if (!group.isEmpty()) {
            if (g == group)
                list.append(GetField(kc));
        } else if (g.isEmpty()) {
            list.append(GetField(kc));
        } else {
            const QString entry = QStringLiteral(">") + g;
            if (!list.contains(entry))
                list.append(entry);
        }
    } while (Next());
}

// --- remnant identifiers -----------------------------------------------------------------

QString FormatRemnantId(const QString& id) { return mastertable::formatRemnantId(id); }

static int highestRemnantIdInFile()
{
    TMemoryDataBase* m = Rest->Memory();
    int highest = 0;
    for (int r = 0; r < m->RecordCount(); ++r) {
        const int id = ParseInt(mdtext::variantText(m->Cell(r, 0)), 0);
        if (id > highest)
            highest = id;
    }
    return highest;
}

QString NextFreeRemnantId()
{
    if (!Rest)
        return FormatRemnantId(QStringLiteral("1"));
    if (SqlTable* t = Rest->Table()) {
        int counter = 1;
        try {
            Rest->TryPost();
            if (!t->SortedLocateFirstFields({QVariant(1)}))
                return FormatRemnantId(QStringLiteral("1"));
            const int idField = 0;
            for (;;) {
                const int row = t->RecNo();
                t->Next();
                if (t->RecNo() == row)
                    break;
                if (t->Value(idField).toLongLong() != counter + 1)
                    break;
                ++counter;
            }
        } catch (const SqlError&) {
        }
        return FormatRemnantId(QString::number(counter + 1));
    }
    return FormatRemnantId(QString::number(highestRemnantIdInFile() + 1));
}

QString NewRemnantId()
{
    if (!Rest)
        return FormatRemnantId(QStringLiteral("1"));
    if (SqlTable* t = Rest->Table()) {
        // The highest ID in the database now, not in the copy read at the
        // start: another program may have added remnants since. Inside a
        // booking the table stays locked for other writers until it ends.
        qlonglong highest = 0;
        try {
            Rest->TryPost();
            highest = t->HighestKey(MasterDataWriteTransaction::AnyOpen());
            if (highest == 0 && t->LocateFirstFields({QVariant(qlonglong(0))})) {
                // A record with ID 0 takes the ID 1.
                try {
                    t->Edit();
                    t->SetValue(0, QVariant(qlonglong(1)));
                    t->Post();
                } catch (const SqlError&) {
                    t->Cancel();
                }
                highest = 1;
            }
        } catch (const SqlError&) {
        }
        return FormatRemnantId(QString::number(highest + 1));
    }
    return FormatRemnantId(QString::number(highestRemnantIdInFile() + 1));
}

bool FindOrAddRemnant(const QString& id, const QString& material, double length, double width)
{
    if (!Rest)
        return false;
    // The material as the table holds it: a text table holds "Dąb 19" as
    // "Dab 19", and the remnant stored so is the one found again.
    QString mat = Rest->HeldText(material);
    for (QChar& c : mat)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    const int idNumber = ParseInt(id, 0);
    if (idNumber != 0 && LocateKey(id, Rest))
        return true;
    if (!settings::checked(QStringLiteral("EigeneResteID"))) {
        if (Rest->First()) {
            do {
                if (mdtext::upper(Rest->GetField(2)) == mdtext::upper(mat)
                    && ParseFloat(Rest->GetField(3), 0) == length && ParseFloat(Rest->GetField(4), 0) == width)
                    return true;
            } while (Rest->Next());
        }
    }
    const QString newId = idNumber != 0 ? id : NewRemnantId();
    Rest->Append();
    Rest->SetField(5, QStringLiteral("0"));
    Rest->SetField(1, FormatRemnantId(newId));
    Rest->SetField(2, mat);
    Rest->SetField(3, FormatNumber(length, 1));
    Rest->SetField(4, FormatNumber(width, 1));
    FillRemnantFromBoard();
    return true;
}

void FillRemnantFromBoard()
{
    if (!Rest || !Platten)
        return;
    const QString material = Rest->GetField(2);
    if (!material.isEmpty() && LocateKey(material, Platten))
        Rest->SetField(10, Platten->GetField(58));
}

// --- two programs on one folder -------------------------------------------------------

namespace {

// Remnants this program added whose ID another program gave to a remnant of
// its own meanwhile take the next ID free in the file as it is now.
void renumberNewRemnants(const QStringList& base, QStringList& mine, const QStringList& theirs)
{
    const auto idOf = [](const QString& line) { return ParseInt(line.section(QLatin1Char('|'), 0, 0), 0); };
    QSet<int> known, taken;
    int highest = 0;
    for (const QString& l : base)
        known.insert(idOf(l));
    for (const QString& l : theirs) {
        taken.insert(idOf(l));
        highest = std::max(highest, idOf(l));
    }
    for (const QString& l : std::as_const(mine))
        highest = std::max(highest, idOf(l));
    for (QString& l : mine) {
        const int id = idOf(l);
        if (id == 0 || known.contains(id) || !taken.contains(id))
            continue;
        const int bar = int(l.indexOf(QLatin1Char('|')));
        l = FormatRemnantId(QString::number(++highest)) + (bar >= 0 ? l.mid(bar) : QString());
    }
}

} // namespace

bool SyncTableFile(TDatenBank& table, bool write, QString* error)
{
    TMemoryDataBase* memory = table.Memory();
    if (!memory || table.DatabaseMode())
        return true;
    const bool remnants = table.TableName() == QLatin1String("Rest");
    auto found = fileStates().find(&table);
    if (found == fileStates().end())
        return true; // never read from a file: nothing to bring together
    // Reading the file, bringing it together with this program's changes and
    // writing the result is one step: no other program writes the table in
    // between. A booking cut off before it wrote this table is finished
    // first, so its records are not lost or booked twice.
    MasterTableLocks locks;
    if (write) {
        if (!locks.Take({table.TableName()}, error))
            return false;
        if (booking::BookingTables().contains(table.TableName()) && booking::InterruptedBookingsWaiting()) {
            locks.Release();
            if (!locks.Take(booking::BookingTables(), error))
                return false;
            for (const booking::Finished& f : booking::RecoverInterruptedBookings(false)) {
                // A booking that cannot be finished holds up the tables it
                // has still to write: written now, its records would be
                // booked on top of a table they were never merged into.
                if (booking::BlocksTable(f, table.TableName())) {
                    if (error)
                        *error = f.note;
                    return false;
                }
                if (booking::RecoveryNoticeSink() && booking::FirstTelling(f.note))
                    booking::RecoveryNoticeSink()(f.note);
            }
        }
    }
    found = fileStates().find(&table);
    if (found == fileStates().end())
        return true;
    FileState& state = found->second;
    const QString path = table.DatPath();
    // A table read from its file whose file is gone: what the program holds
    // is no longer what the folder holds, and reading on would take the
    // table for empty or for as it was.
    if (!write && state.size >= 0 && !QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("Die Tabelle %1 fehlt im Datenordner %2")
                         .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
        return false;
    }
    const QString fileName = QFileInfo(path).fileName();
    // A program that takes no lock (a text editor) may save the file between
    // this read and the write: the switch sees it, and the merge is made
    // again on the file as it is then.
    for (int attempt = 1;; ++attempt) {
        QStringList mine = mastertable::tableLines(*memory, remnants);
        // The file is read once: what is merged and what is stamped are the same bytes.
        FileState now;
        QByteArray bytes;
        if (QFileInfo::exists(path)) {
            QString readError;
            if (!readStamped(path, now, bytes, &readError, state.size > 0)) {
                if (error)
                    *error = unreadable(path, readError);
                return false;
            }
        }
        const bool changed = now.size >= 0 && sameFile(now, state) == false;
        QStringList merged = mine;
        QStringList theirs = state.base;
        tablemerge::Applied applied;
        if (changed) {
            // A damaged file is refused: the table keeps what it holds, and
            // nothing is written over the file.
            if (!linesOfFile(*memory, bytes, remnants, path, theirs, error))
                return false;
            if (remnants && write)
                renumberNewRemnants(state.base, mine, theirs);
            // Each record this program changed is decided by the fields it
            // changed, stock as every other field: still as read in the file,
            // it gets this program's values; as this program has them, it is
            // there already; a field holding neither keeps the other
            // program's record, and the record is named.
            const tablemerge::Columns columns = tablemerge::columnsOf(table.TableName());
            applied = tablemerge::applyChange(tablemerge::changedRecords(state.base, mine, columns), theirs, columns,
                                              tablemerge::Deciding::EachField);
            merged = applied.lines;
        }
        if (!applied.unsure.isEmpty()) {
            // This program's version of the table, for whoever sorts it out.
            const QString beside = QFileInfo(path).dir().filePath(
                QFileInfo(path).completeBaseName() + wallclock::Now().toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss")) +
                QStringLiteral(".DAT"));
            QString besideError;
            const bool kept = mastertable::saveTable(*memory, beside, remnants, &besideError);
            QStringList keys, named;
            for (const tablemerge::Unsure& u : std::as_const(applied.unsure)) {
                keys << u.key;
                named << tablemerge::describe(table.TableName(), u, QStringLiteral("geändert"));
            }
            tellTableNotice(QStringLiteral("Die Tabelle %1 wurde zugleich von einem anderen Programm geändert. "
                                           "Bei den Datensätzen %2 bleibt dessen Fassung (%3); ")
                                .arg(fileName, keys.join(QStringLiteral(", ")), named.join(QStringLiteral("; "))) +
                            (kept ? QStringLiteral("die eigene Fassung der Tabelle steht in %1.").arg(QFileInfo(beside).fileName())
                                  : QStringLiteral("die eigene Fassung konnte nicht gespeichert werden: ") + besideError));
        }
        if (changed) {
            memory->ClearRows();
            for (const QString& line : merged)
                memory->AppendLine(line);
            memory->First();
            // The file's state is the new base: what this program changed is
            // still the difference to it.
            const QStringList base = theirs;
            state = now;
            state.base = base;
        }
        if (!write)
            return true;
        if (!changed && merged == state.base && QFileInfo::exists(path))
            return true;
        // The stamp is that of the bytes written here: a file another program
        // puts in place later is never taken for this program's own.
        const QStringList lines = mastertable::tableLines(*memory, remnants);
        const QByteArray out = mastertable::fileBytes(lines);
        const atomicfile::FileIdentity expected = now.identity;
        const atomicfile::WriteResult written = atomicfile::replaceShared(path, out, &expected);
        for (const QString& note : written.notes)
            tellTableNotice(note);
        if (written.changed && attempt < atomicfile::kReplaceAttempts)
            continue;
        if (!written) {
            if (error)
                *error = written.changed ? QStringLiteral("Die Tabelle %1 wurde beim Speichern %2-mal von einem "
                                                          "anderen Programm geändert; sie wurde nicht gespeichert")
                                               .arg(fileName)
                                               .arg(atomicfile::kReplaceAttempts)
                                         : written.reason;
            return false;
        }
        stampBytes(state, path, out);
        state.base = lines;
        return true;
    }
}

// --- a booking's writes -------------------------------------------------------------------

MasterTableSnapshot TakeTableSnapshot(TDatenBank& table)
{
    MasterTableSnapshot s;
    s.table = &table;
    s.modified = table.Modified();
    if (TMemoryDataBase* m = table.Memory())
        s.lines = mastertable::tableLines(*m, table.TableName() == QLatin1String("Rest"));
    auto found = fileStates().find(&table);
    if (found != fileStates().end()) {
        s.known = true;
        s.size = found->second.size;
        s.stamp = found->second.modified;
        s.hash = found->second.hash;
        s.base = found->second.base;
        s.identity = found->second.identity;
    }
    return s;
}

void RestoreTableSnapshot(const MasterTableSnapshot& s)
{
    TDatenBank& table = *s.table;
    if (TMemoryDataBase* m = table.Memory()) {
        m->ClearRows();
        for (const QString& line : s.lines)
            m->AppendLine(line);
        m->First();
    }
    if (s.known) {
        FileState& state = fileStates()[&table];
        state.size = s.size;
        state.modified = s.stamp;
        state.hash = s.hash;
        state.base = s.base;
        state.identity = s.identity;
    }
    table.SetModified(s.modified);
}

QString TableNotAtRest(TDatenBank& table)
{
    if (table.DatabaseMode() || !table.Memory())
        return {};
    const auto found = fileStates().find(&table);
    if (found == fileStates().end())
        return {};
    const QString path = table.DatPath();
    const FileRest rest = restOf(path, found->second.identity, true);
    // A file saved whole and renamed into place over the one read: the file
    // read was not written into while it was read (the read makes sure of
    // that), and the save that replaced it is met at the table's switch,
    // which takes it only at rest (MasterTableWrite::RecheckFile).
    if (rest == FileRest::Replaced)
        return {};
    return notAtRest(rest, QFileInfo(path).fileName());
}

QString TableBeingWritten(TDatenBank& table)
{
    if (table.DatabaseMode() || !table.Memory())
        return {};
    const QString path = table.DatPath();
    const FileRest rest = restOf(path, atomicfile::identityOnDisk(path), true);
    if (rest == FileRest::Writing || rest == FileRest::Fresh || rest == FileRest::Cut)
        return notAtRest(rest, QFileInfo(path).fileName());
    return {};
}

MasterTableWrite::MasterTableWrite() = default;
MasterTableWrite::~MasterTableWrite() = default;
MasterTableWrite::MasterTableWrite(MasterTableWrite&&) noexcept = default;
MasterTableWrite& MasterTableWrite::operator=(MasterTableWrite&&) noexcept = default;

bool MasterTableWrite::Prepare(TDatenBank& table, booking::TableChange& change, QString* error)
{
    table_ = &table;
    path_ = table.DatPath();
    const bool remnants = table.TableName() == QLatin1String("Rest");
    FileState& state = fileStates()[&table];
    before_ = state.base;
    lines_ = mastertable::tableLines(*table.Memory(), remnants);
    fileLines_ = lines_;
    bytes_ = mastertable::fileBytes(lines_);
    const tablemerge::Change c = tablemerge::changedRecords(before_, lines_, tablemerge::columnsOf(table.TableName()));
    change.table = table.TableName();
    change.beforeHash = state.hash;
    beforeHash_ = state.hash;
    merged_ = false;
    shown_ = false;
    putBack_ = atomicfile::FileIdentity();
    left_ = atomicfile::FileIdentity();
    change.afterHash = digest::sha256(bytes_);
    change.before = c.before;
    change.after = c.after;
    change.switching = false; // said by the booking's record before the switch begins
    change.unsettled.clear();
    expected_ = state.identity;
    unsure_.clear();
    savedElsewhere_ = false;
    // The file read (at rest then, see TableNotAtRest) is held open from
    // here on: a program that writes into it later - also after it left
    // the name at the switch - is seen (BaseWrittenInto). A file saved
    // again since is looked at by RecheckFile, and held once it is at rest.
    base_ = openSame(path_, state.identity);
    baseIdentity_ = state.identity;
    set_ = std::make_unique<atomicfile::FileSet>();
    const atomicfile::WriteResult added = set_->add(path_, bytes_, &expected_);
    if (!added && error)
        *error = added.message;
    return added.ok;
}

bool MasterTableWrite::BaseWrittenInto() const
{
    struct stat st {};
    if (!base_ || ::fstat(*base_, &st) != 0)
        return false;
    return qint64(st.st_size) != baseIdentity_.size || modifiedNsOf(st) != baseIdentity_.modifiedNs;
}

booking::TableChange MasterTableWrite::AsMade() const
{
    booking::TableChange made;
    if (!table_)
        return made;
    made.table = table_->TableName();
    const tablemerge::Change c = tablemerge::changedRecords(before_, lines_, tablemerge::columnsOf(made.table));
    made.before = c.before;
    made.after = c.after;
    made.beforeHash = beforeHash_;
    made.afterHash = digest::sha256(bytes_);
    made.switching = false;
    return made;
}

MasterTableWrite::Recheck MasterTableWrite::RecheckFile(booking::TableChange& change, QString* error)
{
    savedElsewhere_ = false;
    const QString fileName = QFileInfo(path_).fileName();
    const auto refuse = [&](const QString& reason) {
        if (error)
            *error = reason;
        return Recheck::Refused;
    };
    // The file as the booking read it gets the booking as it was made.
    const auto asBooked = [&] {
        if (fileLines_ != lines_) {
            fileLines_ = lines_;
            bytes_ = mastertable::fileBytes(lines_);
            change.afterHash = digest::sha256(bytes_);
            set_.reset();
        }
    };
    QByteArray bytes;
    FileState now;
    // The file another program saved, once it is at rest (held open here
    // from then on, should it become the booking's base).
    std::shared_ptr<int> held;
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo::exists(path_)) {
        QString readError;
        if (!readStamped(path_, now, bytes, &readError, !before_.isEmpty()))
            return refuse(unreadable(path_, readError));
        // Still the file this booking left at the name: nothing to look at.
        if (left_.exists && sameIdentity(now.identity, left_))
            return Recheck::Held;
        if (sameIdentity(now.identity, expected_))
            break;
        // Another program saved the file: what it saved is looked at once
        // it is at rest, never while it is still being written.
        const FileRest rest = restOf(path_, now.identity, now.identity.inode == expected_.inode, &held);
        if (rest == FileRest::AtRest)
            break;
        if (waited.elapsed() >= kTableRestWaitMs) {
            savedElsewhere_ = true;
            return refuse(notAtRest(rest, fileName) + QStringLiteral("; die Buchung wurde nicht geschrieben"));
        }
        if (rest != FileRest::Changed && rest != FileRest::Replaced)
            QThread::msleep(10); // saved again since: read again at once
    }
    if (QFileInfo::exists(path_)) {
        // As the booking read it - and, once the booking's file stood at
        // the name, only where it is the very file put back there (a save
        // made later that holds these bytes is judged below).
        if (now.hash == beforeHash_ && (!shown_ || savedBeforeSwitch(now.identity, putBack_) ||
                                        (baseIdentity_.exists && now.identity.inode == baseIdentity_.inode))) {
            asBooked();
            // The same bytes saved again (at rest): that file is the base.
            if (held) {
                base_ = held;
                baseIdentity_ = now.identity;
            }
            // The switch compares the file with this look.
            if (!set_ || !sameIdentity(now.identity, expected_)) {
                expected_ = now.identity;
                auto set = std::make_unique<atomicfile::FileSet>();
                if (const atomicfile::WriteResult added = set->add(path_, bytes_, &expected_); !added)
                    return refuse(added.message);
                set_ = std::move(set);
            }
            return Recheck::Unchanged;
        }
    } else if (beforeHash_.isEmpty()) {
        asBooked();
        if (!set_ || expected_.exists) {
            expected_ = atomicfile::FileIdentity();
            auto set = std::make_unique<atomicfile::FileSet>();
            if (const atomicfile::WriteResult added = set->add(path_, bytes_, &expected_); !added)
                return refuse(added.message);
            set_ = std::move(set);
        }
        return Recheck::Unchanged;
    } else {
        return refuse(QStringLiteral("Die Tabelle %1 fehlt im Datenordner %2")
                          .arg(fileName, QDir::toNativeSeparators(QFileInfo(path_).absolutePath())));
    }
    const bool remnants = table_->TableName() == QLatin1String("Rest");
    const tablemerge::Columns columns = tablemerge::columnsOf(table_->TableName());
    QStringList theirs;
    if (QString damage; !linesOfFile(*table_->Memory(), bytes, remnants, path_, theirs, &damage))
        return refuse(damage);
    const bool savedBefore = savedBeforeSwitch(now.identity, putBack_);
    // The booking's change as it was made, for the one decision of how a
    // table holds a booking (booking::DecideTable).
    const auto asMade = [&](bool switching) {
        booking::TableChange made;
        made.table = table_->TableName();
        const tablemerge::Change c = tablemerge::changedRecords(before_, lines_, columns);
        made.before = c.before;
        made.after = c.after;
        made.switching = switching;
        return made;
    };
    if (shown_ && !savedBefore) {
        // Saved after this booking's file stood at the name: the other
        // program may have read the booked table. The save is judged as a
        // whole by the booking's records in it (booking::DecideTable):
        // records enough holding the booked stock, the booking is in it
        // whole and the rest of that program's save stays as saved;
        // records enough holding the stock read, it was read without the
        // booking, which goes in as into a save made before; nothing to
        // tell by, the save stays as it is and the booking is held for the
        // user - it is never taken back while its stock may stand there.
        const booking::TableFate fate = booking::DecideTable(asMade(true), theirs);
        if (fate.fate == booking::Fate::CannotKnow) {
            // Nothing in the save tells whether it holds the booking: it
            // stays as saved, and the booking is held for the user.
            unsure_ = fate.unsure;
            if (error)
                *error = QStringLiteral("Die Tabelle %1 wurde während der Buchung von einem anderen Programm "
                                        "gespeichert; ob die Buchung in dieser Fassung steht, ist nicht zu "
                                        "erkennen: %2")
                             .arg(fileName, fate.unsure.join(QStringLiteral("; ")));
            return Recheck::Unsure;
        }
        if (fate.fate == booking::Fate::Happened) {
            // The other program's save holds the whole booking: it stays as
            // it is, and the table shows it.
            FileState& state = fileStates()[table_];
            state = now;
            state.base = theirs;
            TMemoryDataBase* memory = table_->Memory();
            memory->ClearRows();
            for (const QString& line : theirs)
                memory->AppendLine(line);
            memory->First();
            table_->SetModified(false);
            set_.reset();
            fileLines_ = theirs;
            left_ = now.identity;
            return Recheck::Held;
        }
        // Read without the booking: it goes in as into a save made before.
    }
    // Changed since the booking read it, by a program that takes no lock,
    // before the booking's file stood at the name: that program read the
    // table as the booking did, and the booking's records go into the file
    // as it is now, stock as differences. A record the other changed
    // differently, or a new record under a key the booking gave too, refuses
    // the booking: what it books must be booked whole.
    const booking::TableFate fate = booking::DecideTable(asMade(false), theirs);
    if (!fate.unsure.isEmpty())
        return refuse(QStringLiteral("Die Tabelle %1 wurde während der Buchung von einem anderen Programm geändert, "
                                     "auch bei Datensätzen, die die Buchung ändert: %2")
                          .arg(fileName, fate.unsure.join(QStringLiteral("; "))));
    const QByteArray out = mastertable::fileBytes(fate.lines);
    auto set = std::make_unique<atomicfile::FileSet>();
    if (const atomicfile::WriteResult added = set->add(path_, out, &now.identity); !added)
        return refuse(added.message);
    expected_ = now.identity;
    tellShortages(fileName, fate.shortages);
    set_ = std::move(set);
    // The other program's save, at rest, is the booking's base from now on.
    if (held) {
        base_ = held;
        baseIdentity_ = now.identity;
    }
    before_ = theirs;
    beforeHash_ = digest::sha256(bytes);
    lines_ = fate.lines;
    fileLines_ = lines_;
    bytes_ = out;
    merged_ = true;
    const tablemerge::Change c = tablemerge::changedRecords(before_, lines_, columns);
    change.beforeHash = beforeHash_;
    change.afterHash = digest::sha256(bytes_);
    change.before = c.before;
    change.after = c.after;
    return Recheck::Merged;
}

QString MasterTableWrite::SetId() const { return set_ ? set_->id() : QString(); }

MasterTableWrite::Committed MasterTableWrite::Commit(QString* error)
{
    if (!set_) {
        if (error)
            *error = QStringLiteral("Fehler beim Speichern von %1").arg(QDir::toNativeSeparators(path_));
        return Committed::Failed;
    }
    const atomicfile::WriteResult done = set_->commit();
    savedElsewhere_ = done.changed || !set_->keptBeside().isEmpty();
    shown_ = shown_ || done.shown;
    putBack_ = done.putBack;
    for (const QString& note : set_->notes())
        tellTableNotice(note);
    // Another program saved at every swap and one of its saves is kept beside
    // the table: what the two files hold is told now, whatever the booking
    // ends with, and the file is looked at again as after any save of another
    // program.
    const bool keptOne = !done && !done.changed && !set_->keptBeside().isEmpty();
    if (keptOne)
        tellTableNotice(QStringLiteral("%1: %2").arg(QFileInfo(path_).fileName(), done.reason));
    takeOutOfKept(set_->keptBeside());
    if (!done) {
        if (error)
            *error = done.message;
        set_.reset(); // spent: the next look makes the file anew
        return done.changed || keptOne ? Committed::Changed : Committed::Failed;
    }
    FileState& state = fileStates()[table_];
    stampBytes(state, path_, bytes_);
    state.base = fileLines_;
    left_ = state.identity;
    if (merged_) {
        // The table shows what was written: the booking and the other's change.
        TMemoryDataBase* memory = table_->Memory();
        memory->ClearRows();
        for (const QString& line : std::as_const(fileLines_))
            memory->AppendLine(line);
        memory->First();
    }
    table_->SetModified(false);
    return Committed::Done;
}

void MasterTableWrite::takeOutOfKept(const QStringList& kept)
{
    if (kept.isEmpty() || !table_)
        return;
    const bool remnants = table_->TableName() == QLatin1String("Rest");
    const tablemerge::Change c =
        tablemerge::changedRecords(before_, lines_, tablemerge::columnsOf(table_->TableName()));
    const TDatenBank& table = *table_;
    const auto linesOf = [&](const QByteArray& bytes, const QString& path, QStringList& lines, QString* error) {
        return linesOfFile(*table.Memory(), bytes, remnants, path, lines, error);
    };
    for (const QString& notice : TakeBookingOutOfKept(table.TableName(), c.before, c.after, kept, linesOf))
        tellTableNotice(notice);
    // The version kept and the one at the name are saves over two different
    // files: which records differ, and in which of them each was changed,
    // with the booking out of both, so that the user can bring together
    // what belongs together.
    booking::TableChange made;
    made.table = table.TableName();
    made.before = c.before;
    made.after = c.after;
    QByteArray bytes;
    atomicfile::FileIdentity identity;
    QStringList lines;
    // A damaged file at the name is named by whoever reads it next; nothing
    // is compared with it.
    if (!atomicfile::readIdentified(path_, bytes, identity) || !linesOf(bytes, path_, lines, nullptr))
        return;
    // A save the switch put back stood there before the booking's file did.
    const QStringList atName =
        savedBeforeSwitch(identity, putBack_) ? lines : booking::TakeOutOfSave(made, lines).lines;
    const QString name = QFileInfo(path_).fileName();
    // The table as this program read it before the booking (its state is
    // taken on only once the booking's file is in place): where both saves
    // come from.
    const QStringList read = fileStates()[table_].base;
    for (const QString& path : kept) {
        QByteArray keptBytes;
        if (!atomicfile::readIdentified(path, keptBytes, identity))
            continue;
        const QString keptName = QFileInfo(path).fileName();
        QStringList keptLines;
        if (!linesOf(keptBytes, path, keptLines, nullptr))
            continue; // named above
        const QStringList differ =
            tablemerge::differences(table.TableName(), read, atName, name, keptLines, keptName);
        if (!differ.isEmpty())
            tellTableNotice(QStringLiteral("%1 und %2 unterscheiden sich, ohne die Buchung, bei diesen Datensätzen: "
                                           "%3.")
                                .arg(name, keptName, differ.join(QStringLiteral("; "))));
    }
}

QStringList TakeBookingOutOfKept(const QString& tableName, const QStringList& read, const QStringList& booked,
                                 const QStringList& kept, const TableLinesOf& linesOf)
{
    QStringList notices;
    booking::TableChange change;
    change.table = tableName;
    change.before = read;
    change.after = booked;
    for (const QString& path : kept) {
        const QString name = QFileInfo(path).fileName();
        QByteArray bytes;
        atomicfile::FileIdentity identity;
        if (!atomicfile::readIdentified(path, bytes, identity)) {
            notices << QStringLiteral("%1 kann nicht gelesen werden; ob sie einen Teil der Buchung enthält, ist "
                                      "nicht bekannt. Bitte prüfen Sie die Datei, bevor Sie sie verwenden.")
                           .arg(name);
            continue;
        }
        QStringList lines;
        if (QString damage; !linesOf(bytes, path, lines, &damage)) {
            notices << damage + QStringLiteral(". Ob sie einen Teil der Buchung enthält, ist nicht bekannt. Bitte "
                                               "prüfen Sie die Datei, bevor Sie sie verwenden.");
            continue;
        }
        // Judged as a whole, as every save another program made while the
        // booking's file may have stood at the name (booking::TakeOutOfSave).
        const booking::TableFate taken = booking::TakeOutOfSave(change, lines);
        QStringList unsure = taken.unsure;
        if (!taken.brought.isEmpty()) {
            const atomicfile::WriteResult written =
                atomicfile::rewriteKept(path, mastertable::fileBytes(taken.lines), identity);
            if (written)
                notices << QStringLiteral("%1 enthielt den Bestand dieser Buchung (das andere Programm hatte die "
                                          "gebuchte Tabelle gelesen); dort ist die Buchung wieder herausgenommen, "
                                          "die Änderungen des anderen Programms bleiben.")
                               .arg(name);
            else
                unsure << QStringLiteral("%1 enthält den Bestand dieser Buchung und kann nicht geändert werden: %2")
                              .arg(name, written.message);
        }
        if (!unsure.isEmpty())
            notices << QStringLiteral("In %1 ist bei diesen Datensätzen nicht zu erkennen, ob die Buchung darin "
                                      "steht; bitte prüfen Sie sie, bevor Sie die Datei verwenden: %2")
                           .arg(name, unsure.join(QStringLiteral("; ")));
    }
    return notices;
}

bool MasterTableWrite::UndoWouldBeSure()
{
    unsure_.clear();
    if (!table_ || !shown_)
        return true;
    QByteArray bytes;
    FileState now;
    if (beforeHash_.isEmpty() && !QFileInfo::exists(path_))
        return true;
    if (!readStamped(path_, now, bytes, nullptr, true))
        return true; // Undo says why it cannot read it
    if (savedBeforeSwitch(now.identity, putBack_) || (left_.exists && sameIdentity(now.identity, left_)) ||
        (baseIdentity_.exists && now.identity.inode == baseIdentity_.inode))
        return true;
    booking::TableChange made = AsMade();
    QStringList current;
    if (!linesOfFile(*table_->Memory(), bytes, table_->TableName() == QLatin1String("Rest"), path_, current, nullptr))
        return true; // Undo names the damage
    const booking::TableFate taken = booking::TakeOutOfSave(made, current);
    if (taken.fate != booking::Fate::CannotKnow)
        return true;
    unsure_ = taken.unsure;
    return false;
}

bool MasterTableWrite::Undo(QString* error)
{
    constexpr int kUndoAttempts = 4 * atomicfile::kReplaceAttempts;
    unsure_.clear();
    // A booking's file that never stood at the name is in no file.
    if (!table_ || !shown_)
        return true;
    const bool remnants = table_->TableName() == QLatin1String("Rest");
    const tablemerge::Columns columns = tablemerge::columnsOf(table_->TableName());
    const QString fileName = QFileInfo(path_).fileName();
    // A save of another program that this booking's file stood before
    // holds nothing of it, nor does the file the booking read; the
    // booking's own file gives the file it read. One made after is judged
    // as a whole by the booking's records in it (booking::TakeOutOfSave):
    // read from the booked table, the booking comes out as differences and
    // that program's changes stay; read without it, nothing is to be taken
    // out; what cannot be told of is left as it is and named.
    const booking::TableChange made = AsMade();
    // What another program wrote into the file the booking read after it
    // left the name (it had that file open for writing before the switch):
    // that save takes the place of the booking's own file, or, where
    // another save stands at the name by then, it is kept beside the table.
    QByteArray written;
    if (BaseWrittenInto()) {
        QElapsedTimer waited;
        waited.start();
        while (filehandle::openForWriting(*base_) == filehandle::WriteOpen::Yes && waited.elapsed() < kTableRestWaitMs)
            QThread::msleep(10);
        if (const int read = filehandle::readAll(*base_, written); read != 0) {
            if (error)
                *error = unreadable(path_, atomicfile::germanReason(QString::fromLocal8Bit(std::strerror(read))));
            return false;
        }
    }
    for (int attempt = 1;; ++attempt) {
        if (beforeHash_.isEmpty() && !QFileInfo::exists(path_) && written.isEmpty())
            return true; // made by the booking and gone again
        QByteArray bytes;
        FileState now;
        QString readError;
        if (!readStamped(path_, now, bytes, &readError, true)) {
            if (error)
                *error = unreadable(path_, readError);
            return false;
        }
        const bool own = left_.exists && sameIdentity(now.identity, left_);
        if (!written.isEmpty() && !own) {
            // Another save stands at the name: the one written into the
            // file the booking read is kept beside the table, and named.
            const QString beside = QFileInfo(path_).dir().filePath(
                QFileInfo(path_).completeBaseName() +
                wallclock::Now().toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".DAT"));
            const atomicfile::WriteResult kept = atomicfile::writeNew(beside, written);
            tellTableNotice(kept ? QStringLiteral("%1 wurde während der Buchung von einem anderen Programm "
                                                  "geschrieben, nachdem die Buchung die Tabelle ersetzt hatte; "
                                                  "diese Fassung steht in %2. Bitte prüfen Sie sie, bevor Sie "
                                                  "sie verwenden.")
                                       .arg(fileName, QFileInfo(beside).fileName())
                                 : QStringLiteral("%1 wurde während der Buchung von einem anderen Programm "
                                                  "geschrieben, nachdem die Buchung die Tabelle ersetzt hatte; "
                                                  "diese Fassung kann nicht gesichert werden: %2")
                                       .arg(fileName, kept.message));
            written.clear();
        }
        if (!now.identity.exists)
            return true;
        if (savedBeforeSwitch(now.identity, putBack_) ||
            (baseIdentity_.exists && now.identity.inode == baseIdentity_.inode))
            return true; // saved before this booking's file stood at the name, or the file it read
        QByteArray out;
        QStringList taken;
        // The bytes that will stand at the name are checked before they go
        // there: the file found, or the save written into the file read.
        QStringList current;
        if (!linesOfFile(*table_->Memory(), own && !written.isEmpty() ? written : bytes, remnants, path_, current,
                         error))
            return false;
        if (own && !written.isEmpty()) {
            out = written;
            taken = current;
        } else if (own) {
            // The booking's own file: the booking comes out whole.
            booking::TableChange back;
            back.table = made.table;
            back.before = made.after;
            back.after = made.before;
            back.switching = false;
            const booking::TableFate fate = booking::DecideTable(back, current);
            taken = fate.lines;
            out = mastertable::fileBytes(taken);
        } else {
            const booking::TableFate fate = booking::TakeOutOfSave(made, current);
            unsure_ = fate.unsure;
            if (fate.brought.isEmpty() || fate.fate == booking::Fate::CannotKnow)
                return true;
            taken = fate.lines;
            out = mastertable::fileBytes(taken);
        }
        const atomicfile::WriteResult done = atomicfile::replaceShared(path_, out, &now.identity);
        for (const QString& note : done.notes)
            tellTableNotice(note);
        // A program that keeps saving the booking's table is waited out a
        // little longer here than a switch waits: the booking is taken back
        // whole, not left for a later run to finish.
        if (done.changed && attempt < kUndoAttempts) {
            QThread::msleep(10 * std::min(attempt, 5));
            continue;
        }
        if (!done) {
            if (error)
                *error = done.message;
            return false;
        }
        FileState& state = fileStates()[table_];
        stampBytes(state, path_, out);
        state.base = taken;
        return true;
    }
}
