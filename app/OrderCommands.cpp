#include "app/OrderCommands.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "foundation/PathLookup.h"
#include "export/Services.h"
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/Services.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"

#include "platform/Clock.h"

#include <QCalendarWidget>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QTimer>
#include <QApplication>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

QString DueDateFormat(const QDateTime& value)
{
    static const char* const days[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    const int d = value.date().dayOfWeek(); // 1 = Monday
    return QString::fromLatin1(days[qBound(1, d, 7) - 1]) + QLatin1Char(' ') +
           value.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

void TerminEingabeDateTimeRollUp(const QDateTime& value) { SetDueDate(DueDateFormat(value)); }

QDateTime DueDateValue(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"((\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2}))?)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time = m.captured(4).isEmpty() ? QTime(0, 0) : QTime(m.captured(4).toInt(), m.captured(5).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

namespace {

// The hour and the minute of a time typed as "07:30", "7.30", "0730" or
// "730" (hour and minutes) or "7" (the hour), blanks around it aside; false
// when the text has no such form (letters, signs, a third part, nothing).
bool splitTypedTime(QString typed, int& hour, int& minute)
{
    typed = typed.trimmed().replace(QLatin1Char('.'), QLatin1Char(':'));
    QString h = typed.section(QLatin1Char(':'), 0, 0);
    QString m = typed.section(QLatin1Char(':'), 1);
    if (!typed.contains(QLatin1Char(':')) && h.size() > 2) {
        m = h.right(2);
        h.chop(2);
    }
    const auto digits = [](const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    bool number = false;
    hour = h.toInt(&number); // a number too long for an int is none
    minute = m.isEmpty() ? 0 : m.toInt();
    return number && digits(h) && digits(m) && m.size() <= 2;
}

} // namespace

QTime TypedTime(const QString& typed)
{
    int hour = 0, minute = 0;
    if (!splitTypedTime(typed, hour, minute))
        return {};
    return QTime(hour, minute);
}

QString TypedTimeFault(const QString& typed)
{
    if (typed.trimmed().isEmpty() || TypedTime(typed).isValid())
        return {};
    int hour = 0, minute = 0;
    if (!splitTypedTime(typed, hour, minute))
        return QStringLiteral("\"%1\" ist keine Uhrzeit (SS:MM). Die Uhrzeit wurde nicht übernommen.").arg(typed);
    const QString notTaken = QStringLiteral("Die Uhrzeit \"%1\" wurde nicht übernommen.").arg(typed);
    if (hour > 23)
        return QStringLiteral("Eine Stunde %1 gibt es nicht: die Stunden gehen von 0 bis 23. ").arg(hour) + notTaken;
    return QStringLiteral("Eine Minute %1 gibt es nicht: die Minuten gehen von 0 bis 59. ").arg(minute) + notTaken;
}

namespace {

// Day, month and year of a date typed as "14.12.2026" or "14.12.26", a short
// day name before it or not; false when the text has no such form.
bool splitTypedDay(const QString& typed, int& day, int& month, int& year)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:(?:mo|di|mi|do|fr|sa|so)\.?\s+)?(\d{1,2})\.(\d{1,2})\.(\d{4}|\d{2})\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(typed);
    if (!m.hasMatch())
        return false;
    day = m.captured(1).toInt();
    month = m.captured(2).toInt();
    year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year += 2000;
    return true;
}

} // namespace

QDate TypedDay(const QString& typed)
{
    int day = 0, month = 0, year = 0;
    if (!splitTypedDay(typed, day, month, year))
        return {};
    return QDate(year, month, day);
}

QString TypedDayFault(const QString& typed)
{
    if (typed.trimmed().isEmpty() || TypedDay(typed).isValid())
        return {};
    int day = 0, month = 0, year = 0;
    if (!splitTypedDay(typed, day, month, year))
        return QStringLiteral("\"%1\" ist kein Datum (TT.MM.JJJJ). Das Datum wurde nicht übernommen.").arg(typed);
    return QStringLiteral("Den %1.%2.%3 gibt es nicht. Das Datum \"%4\" wurde nicht übernommen.")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year)
        .arg(typed);
}

namespace {

// The time field of the picker. What is typed after entering the field is
// the time, wherever a click put the cursor: "07:30", "7.30", "0730" or
// "730" (hour and minutes), "7" (the hour); the arrow keys still step the
// section they stand in. Enter takes the date and the time.
class DueTimeKeys : public QObject {
public:
    explicit DueTimeKeys(QTimeEdit* time) : QObject(time), time_(time)
    {
        time->installEventFilter(this);
        if (QLineEdit* edit = time->findChild<QLineEdit*>())
            edit->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            typed_.clear();
        if (event->type() != QEvent::KeyPress || watched != time_)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            take_();
            return true;
        }
        switch (key->key()) {
        case Qt::Key_Shift: // ":" is typed with a shift key
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return false;
        default:
            break;
        }
        const QString text = key->text();
        const bool timeChar = text.size() == 1 && (text.at(0).isDigit() || text == QLatin1String(":") ||
                                                   text == QLatin1String("."));
        if (key->key() == Qt::Key_Backspace && !typed_.isEmpty()) {
            typed_.chop(1);
        } else if (timeChar && typed_.size() < 5) {
            typed_ += text;
        } else {
            typed_.clear();
            return false;
        }
        if (const QTime t = TypedTime(typed_); t.isValid())
            time_->setTime(t);
        return true;
    }

    // What Enter does: take the date and the time.
    void setTake(std::function<void()> take) { take_ = std::move(take); }
    // What was typed since entering the field, when it names no time of
    // the day ("25", "7:75"): said why, else empty.
    QString fault() const { return TypedTimeFault(typed_); }

private:
    QTimeEdit* time_;
    std::function<void()> take_;
    QString typed_;
};

} // namespace

QWidget* ShowDueDatePicker(QWidget* anchor)
{
    auto* popup = new QFrame(anchor, Qt::Popup);
    popup->setObjectName(QStringLiteral("TerminEingabeDateTime"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("TerminKalender"));
    calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(true);
    auto* row = new QHBoxLayout;
    auto* time = new QTimeEdit(popup);
    time->setObjectName(QStringLiteral("TerminUhrzeit"));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* take = new QPushButton(QStringLiteral("Übernehmen"), popup);
    take->setObjectName(QStringLiteral("TerminUebernehmen"));
    take->setDefault(true);
    row->addWidget(new QLabel(QStringLiteral("Uhrzeit"), popup));
    row->addWidget(time);
    row->addStretch(1);
    row->addWidget(take);
    layout->addWidget(calendar);
    layout->addLayout(row);

    QDateTime shown = DueDateValue(DueDateText());
    if (!shown.isValid())
        shown = QDateTime(wallclock::Now().date(), QTime(8, 0));
    calendar->setSelectedDate(shown.date());
    time->setTime(shown.time());

    const QPointer<QFrame> guard(popup);
    auto* keys = new DueTimeKeys(time);
    const QPointer<QWidget> at(anchor);
    auto rollUp = [guard, calendar, time, keys, at] {
        if (!guard)
            return;
        // An hour or minute the day does not have is named, and the due
        // date stays as it is. The message would close the picker (as any
        // window does that comes over it): it goes first, and comes again
        // on the day chosen once the message is read, to mend the time.
        if (const QString fault = keys->fault(); !fault.isEmpty()) {
            const QDate day = calendar->selectedDate();
            guard->close();
            QObject* context = at ? static_cast<QObject*>(at.data()) : qApp;
            QTimer::singleShot(0, context, [fault, day, at] {
                platform::showNotice(fault, platform::Icon::Warning, QStringLiteral("Uhrzeit"));
                QWidget* again = ShowDueDatePicker(at);
                if (auto* days = again->findChild<QCalendarWidget*>())
                    days->setSelectedDate(day);
                if (auto* hours = again->findChild<QTimeEdit*>()) {
                    hours->setFocus();
                    hours->selectAll();
                }
            });
            return;
        }
        TerminEingabeDateTimeRollUp(QDateTime(calendar->selectedDate(), time->time()));
        Order().MarkOrderModified(false);
        guard->close();
    };
    QObject::connect(take, &QPushButton::clicked, popup, rollUp);
    keys->setTake(rollUp);
    QObject::connect(calendar, &QCalendarWidget::activated, popup, rollUp);

    popup->adjustSize();
    if (anchor)
        popup->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    popup->show();
    return popup;
}

namespace {

QString baseName(const QString& fileName)
{
    QString s = fileName;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    s = s.mid(s.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? s.left(dot) : s;
}

// A quantity that is no number stays as it is: the run names it.
QString multiplied(const QString& quantity, double multiplier)
{
    const double v = ParseFloat(quantity, std::nan(""));
    if (quantity.trimmed().isEmpty() || !std::isfinite(v))
        return quantity;
    return FloatToStrGeneral(v * multiplier);
}

} // namespace

namespace {
QString openDialogFolder()
{
    const QString data = settings::text(QStringLiteral("Datenpfad"));
    if (data.compare(QLatin1String("$IMPORT"), Qt::CaseInsensitive) == 0)
        return settings::text(QStringLiteral("Importpfad"));
    return OrderDirectory();
}

} // namespace

void OpenOrderCommand()
{
    const QString folder = openDialogFolder();
    if (Program().TestMode)
        platform::showMessage(QStringLiteral("DIR=") + folder);
    const std::optional<QString> file = ChooseOrderFile(false, folder, QStringLiteral("*.WOP"), OrderOpenFilter());
    if (!file || file->isEmpty())
        return;
    if (OrderFileRead(*file))
        WriteLastFileName(*file);
}

bool Speichern1Click() { return OrderFileWrite(false, false, false); }

bool SaveOrderAs() { return OrderFileWrite(false, false, true); }

bool InsertOrderFileRows(const QString& chosenFile, double multiplier, bool replaceRows)
{
    OrderModel& order = Order();
    QString fileName = chosenFile;
    // An assembly asks its parameters first; the dialog may choose another file.
    bool assembly = false;
    while (QFileInfo(fileName).suffix().compare(QLatin1String("WOG"), Qt::CaseInsensitive) == 0) {
        const int answer = ShowAssemblyInsertDialog(fileName);
        if (answer == 4)
            continue;
        if (answer != 1)
            return false;
        assembly = true;
        break;
    }
    QFile file;
    const QString path = OrderFileDiskPath(fileName);
    if (const int error = filehandle::openToRead(file, path); error != 0) {
        // Why is said: a link another user planted at the name, the
        // program's own database, a file that is not there.
        platform::showMessage(fileName + QStringLiteral(" kann nicht geöffnet werden!\r\n") +
                              filehandle::openReason(error, path));
        return false;
    }
    const QStringList lines = codepage::splitLines(codepage::fromAnsi(file.readAll()));
    file.close();
    const QChar a5(0x00A5);
    // A line that ends a section: "|" or the byte A5, blanks after it left
    // out (a text line that is such a mark is written with a blank before
    // it, so that one stays text).
    const auto isMark = [](const QString& line, QChar mark) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        return end == 1 && line.at(0) == mark;
    };
    const auto isSeparator = [&](const QString& line) { return isMark(line, QLatin1Char('|')) || isMark(line, a5); };
    // The first line is the customer line, also when it is "|" (a customer
    // without a name, with an address line) in a file whose sections
    // follow; only a file without them (no other separator before the
    // extra items) starts with its "|" line. Customer and subject are not
    // used. Then on to the "|" line.
    qsizetype i = 0;
    if (!lines.isEmpty()) {
        bool sectionsFollow = false;
        for (qsizetype j = 1; j < lines.size() && !lines.at(j).startsWith(QLatin1Char('"')) && !sectionsFollow; ++j)
            sectionsFollow = isSeparator(lines.at(j));
        if (!isSeparator(lines.first()) || sectionsFollow)
            i = 1;
    }
    while (i < lines.size() && !isSeparator(lines.at(i)))
        ++i;
    while (i < lines.size() && !isMark(lines.at(i), QLatin1Char('|')))
        ++i;
    if (i == lines.size()) {
        // Without it no line of the file can be told to be a part.
        platform::showMessage(QStringLiteral("Die Datei ") + fileName +
                              QStringLiteral(" enthält keine Zeile \"|\", nach der die Teile stehen. "
                                             "Es wurde nichts eingefügt."));
        return false;
    }
    ++i;
    // "Daten in neuem Auftrag speichern": the order's rows give way when the
    // first row of the file comes in, not before.
    bool cleared = !replaceRows;
    const auto clearOnce = [&order, &cleared] {
        if (cleared)
            return;
        cleared = true;
        for (OrderGrid* g : {&order.SG_Quorix, &order.SG_Zusatz}) {
            g->ClearData();
            g->SetRowCount(2);
            g->SetCurrent(1, 1);
        }
    };
    // What an assembly file could not give as written is named when the file is in.
    std::optional<AssemblyInsertion> named;
    if (assembly)
        named.emplace(fileName);
    int partLines = 0, inserted = 0;
    // Part rows.
    OrderGrid& q = order.SG_Quorix;
    const bool withName = !settings::checked(QStringLiteral("AuftragEinfuegenOhneDateiiname"));
    const QString prefix = baseName(fileName) + QLatin1Char(' ');
    int j = 0;
    for (; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1Char('"'))) {
            ++i;
            break;
        }
        QStringList fields = line.split(QLatin1Char('|'));
        if (line.endsWith(QLatin1Char('|')))
            fields.removeLast();
        for (QString& f : fields)
            f = f.trimmed();
        // A line that holds no cell (an empty line, a "|" again) is no part
        // row: it is left out, never inserted as an empty row.
        if (std::all_of(fields.cbegin(), fields.cend(), [](const QString& f) { return f.isEmpty(); }))
            continue;
        ++partLines;
        if (named && !named->evaluate(fields, int(i) + 1))
            continue;
        clearOnce();
        if (j == 0)
            j = qBound(1, q.CurrentRow(), q.RowCount());
        q.InsertDataRows(j, 1);
        const int n = int(fields.size());
        for (int f = 0; f < n && f + 1 < q.ColCount(); ++f)
            q.SetCell(f + 1, j, fields.at(f).trimmed());
        q.SetCell(ColMenge, j, multiplied(q.Cell(ColMenge, j), multiplier));
        if (withName)
            q.SetCell(ColKennung, j, prefix + q.Cell(ColKennung, j));
        if (named)
            named->inserted(j);
        ++inserted;
        ++j;
        q.SetCurrent(q.CurrentCol(), j);
    }
    // Extra items.
    OrderGrid& z = order.SG_Zusatz;
    int k = 0;
    for (; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1Char('"')))
            break;
        const QStringList fields = line.split(QLatin1Char('|'));
        const int n = int(fields.size()) - (line.endsWith(QLatin1Char('|')) ? 1 : 0);
        // As with the part rows: a line without a cell inserts no item.
        if (std::all_of(fields.cbegin(), fields.cbegin() + n, [](const QString& f) { return f.trimmed().isEmpty(); }))
            continue;
        clearOnce();
        if (k == 0)
            k = qBound(1, z.CurrentRow(), z.RowCount());
        z.InsertDataRows(k, 1);
        for (int f = 0; f < n && f + 1 < z.ColCount(); ++f) {
            QString cell = fields.at(f).trimmed();
            if (cell.isEmpty())
                continue;
            if (f + 1 == 4 && cell.startsWith(QLatin1Char('+'))) {
                cell.remove(0, 1);
                z.SetCellColour(4, k, HandPriceColour());
            }
            z.SetCell(f + 1, k, cell);
        }
        z.SetCell(2, k, multiplied(z.Cell(2, k), multiplier));
        ++inserted;
        ++k;
        z.SetCurrent(z.CurrentCol(), k);
    }
    if (inserted == 0) {
        // An assembly's rows left out are each named ("... wird nicht eingefügt").
        if (!named || partLines == 0)
            platform::showMessage(QStringLiteral("Die Datei ") + fileName +
                                  QStringLiteral(" enthält keine Teile. Es wurde nichts eingefügt."));
        return false;
    }
    order.MarkOrderModified(true);
    return true;
}

void InsertOrderFile()
{
    const std::optional<QString> file =
        ChooseOrderFile(false, OrderDirectory(), QStringLiteral("*.WOP"), OrderOpenFilter());
    if (!file || file->isEmpty())
        return;
    TImportData data;
    data.FileName = *file;
    data.FilterIndex = -1;
    data.Quantity = int(RoundHalfAway(1));
    data.Append = true;
    int result = 0;
    do {
        double multiplier = 1;
        bool replaceRows = false;
        result = ShowImportDialog(data);
        if (result == 1 || result == 6) {
            multiplier = data.Quantity;
            // "Daten in neuem Auftrag speichern": the rows go once the file's are read.
            replaceRows = !data.Append;
        }
        if (!InsertOrderFileRows(*file, multiplier, replaceRows))
            return;
    } while (result == 6);
}
