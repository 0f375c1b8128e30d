/*
 * Counts what reading one workbook holds, with an estimate of its memory, against the bounds, and
 * records why reading stopped. The German messages built here name the file and the bound that was
 * passed. The counting methods add first and check afterwards; a false return means stop holds a
 * reason. Progress goes through tell, which turns a refusal from the callback into
 * Stop::Cancelled.
 */
#include "platform/WorkbookReading.h"

#include <QDir>
#include <QLocale>

#include <algorithm>

namespace platform::workbook {

bool Reading::sharedString(const QString& text)
{
    ++strings;
    // The string, its data and its place in the list.
    memory += 64 + 2 * qint64(text.size());
    if (strings > bounds.sharedStrings)
        stop = Stop::Strings;
    else if (memory > bounds.memory)
        stop = Stop::Memory;
    return stop == Stop::None;
}

bool Reading::cell(qint64 ownTextSize)
{
    ++cells;
    // The cell and the slack of its growing list; its own text.
    memory += 64 + (ownTextSize > 0 ? 32 + 2 * ownTextSize : 0);
    if (cells > bounds.cells)
        stop = Stop::Cells;
    else if (memory > bounds.memory)
        stop = Stop::Memory;
    return stop == Stop::None;
}

bool Reading::textFits(qint64 size)
{
    // Only checks, without adding the size to memory; an earlier reason is kept rather than
    // replaced by Memory.
    if (memory + 2 * size > bounds.memory && stop == Stop::None)
        stop = Stop::Memory;
    return stop == Stop::None;
}

bool Reading::pending(qint64 size)
{
    // Once stopped, every later text is refused unchecked.
    if (stop != Stop::None)
        return false;
    // A text longer than bounds.text stops with Text before memory is considered.
    if (size > bounds.text)
        stop = Stop::Text;
    else
        textFits(size);
    return stop == Stop::None;
}

void Reading::note(const QString& line)
{
    // Keeps at most 10 lines; the rest are only counted.
    if (notes.size() < 10)
        notes << line;
    else
        ++moreNotes;
}

bool Reading::tell(qint64 doneInPart)
{
    // The reported amount is capped at total; with no callback, reading is never cancelled.
    if (stop == Stop::None && progress && !progress(std::min(total, doneBefore + doneInPart), total))
        stop = Stop::Cancelled;
    return stop == Stop::None;
}

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString damagedText(const QString& path)
{
    return QStringLiteral("Die Datei \"%1\" ist beschädigt oder keine Excel-Arbeitsmappe.").arg(shownPath(path));
}

namespace {

QString megabytes(qint64 bytes)
{
    const QLocale german(QLocale::German);
    // Truncates: 1,572,864 bytes show as "1 MB", and 900,000 bytes show as "878 KB".
    return bytes >= 1024 * 1024 ? german.toString(bytes / (1024 * 1024)) + QStringLiteral(" MB")
                                : german.toString(bytes / 1024) + QStringLiteral(" KB");
}

} // namespace

QString boundText(const QString& path, const Reading& reading)
{
    const QLocale german(QLocale::German);
    const QString file = shownPath(path);
    const QString tooLarge = QStringLiteral(" So große Arbeitsmappen werden nicht gelesen; bitte die benötigten Zeilen "
                                            "in eine eigene Arbeitsmappe kopieren.");
    switch (reading.stop) {
    case Reading::Stop::Strings:
        return QStringLiteral("Die Datei \"%1\" wird nicht gelesen: Sie hält mehr als %2 gemeinsame Texte.")
                   .arg(file, german.toString(reading.bounds.sharedStrings))
            + tooLarge;
    case Reading::Stop::Cells:
        return QStringLiteral("Die Datei \"%1\" wird nicht gelesen: Sie hält mehr als %2 gefüllte Zellen.")
                   .arg(file, german.toString(reading.bounds.cells))
            + tooLarge;
    case Reading::Stop::Memory:
        return QStringLiteral("Die Datei \"%1\" wird nicht gelesen: Ihre Texte und Zellen brauchen mehr als %2 "
                              "Arbeitsspeicher.")
                   .arg(file, megabytes(reading.bounds.memory))
            + tooLarge;
    case Reading::Stop::Text:
        return QStringLiteral("Die Datei \"%1\" wird nicht gelesen: Sie hält einen Text oder Leerraum von mehr als %2 "
                              "Zeichen am Stück (eine Zelle hält höchstens 32.767); sie ist beschädigt oder keine "
                              "Excel-Arbeitsmappe.")
            .arg(file, german.toString(reading.bounds.text));
    case Reading::Stop::Part:
        return QStringLiteral("Die Datei \"%1\" wird nicht gelesen: Ihr Teil \"%2\" ist entpackt größer als %3.")
                   .arg(file, reading.part, megabytes(reading.bounds.memory))
            + tooLarge;
    // This bound is half the memory bound.
    case Reading::Stop::File:
        return QStringLiteral("Die Datei \"%1\" wird nicht gelesen: Sie ist größer als %2.")
                   .arg(file, megabytes(reading.bounds.memory / 2))
            + tooLarge;
    case Reading::Stop::Depth:
        return QStringLiteral("Die Datei \"%1\" wird nicht gelesen: Sie hält Elemente, die tiefer als %2 Stufen "
                              "ineinander stehen; sie ist beschädigt oder keine Excel-Arbeitsmappe.")
            .arg(file)
            .arg(reading.bounds.depth);
    case Reading::Stop::Cancelled:
        return QStringLiteral("Das Lesen der Datei \"%1\" wurde abgebrochen.").arg(file);
    case Reading::Stop::None:
        break;
    }
    // Stop::None and any value not listed fall through to the plain message about damage.
    return damagedText(path);
}

} // namespace platform::workbook
