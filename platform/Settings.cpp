/*
 * Answers reads of settings by control name. Each read goes through value(): it asks this thread's
 * snapshot while a ReadOnThisThreadFrom is alive on the thread, and otherwise asks the
 * process-wide provider held by current(). text, checked, index and rows turn the stored QVariant
 * into what the caller wants, and fall back to the default when nothing answers. TakeSnapshot
 * copies every listed value into a new MemoryProvider. set always writes to the global provider,
 * never to a thread's snapshot.
 */
#include "platform/Settings.h"

#include <QHash>

namespace settings {

struct MemoryProvider::Impl {
    QHash<QString, QVariant> values; // key: lower-case control name
};

MemoryProvider::MemoryProvider() : d(std::make_shared<Impl>()) {}

std::optional<QVariant> MemoryProvider::get(const QString& control) const
{
    // set stores keys lower-cased, so "Name" and "NAME" find the same entry.
    auto it = d->values.constFind(control.toLower());
    if (it == d->values.constEnd())
        return std::nullopt;
    return it.value();
}

bool MemoryProvider::set(const QString& control, const QVariant& value)
{
    d->values.insert(control.toLower(), value);
    return true;
}

bool MemoryProvider::listValues(QHash<QString, QVariant>& values) const
{
    // Adds to what the caller passed, overwriting keys it already holds.
    for (auto it = d->values.constBegin(); it != d->values.constEnd(); ++it)
        values.insert(it.key(), it.value());
    return true;
}

void MemoryProvider::clear() { d->values.clear(); }

namespace {
// This thread's override for value(). It is not owned, and null means the global provider answers.
thread_local const Provider* threadProvider = nullptr;

std::unique_ptr<Provider>& current()
{
    static std::unique_ptr<Provider> p = std::make_unique<MemoryProvider>();
    return p;
}
} // namespace

Provider& provider() { return *current(); }

std::unique_ptr<Provider> setProvider(std::unique_ptr<Provider> p)
{
    auto old = std::move(current());
    // A null argument installs a fresh empty store, so provider() never dereferences null. The
    // caller owns the old provider that is returned.
    current() = p ? std::move(p) : std::make_unique<MemoryProvider>();
    return old;
}

std::shared_ptr<const Provider> TakeSnapshot()
{
    QHash<QString, QVariant> values;
    // Reads from the same source value() would use here, so a snapshot taken inside a
    // ReadOnThisThreadFrom copies that snapshot.
    if (!(threadProvider ? threadProvider->listValues(values) : provider().listValues(values)))
        return nullptr;
    auto snapshot = std::make_shared<MemoryProvider>();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        snapshot->set(it.key(), it.value());
    return snapshot;
}

// Keeping the previous pointer lets scopes nest, provided they end in reverse order.
ReadOnThisThreadFrom::ReadOnThisThreadFrom(const Provider* snapshot) : previous_(threadProvider)
{
    threadProvider = snapshot;
}

ReadOnThisThreadFrom::~ReadOnThisThreadFrom() { threadProvider = previous_; }

std::optional<QVariant> value(const QString& control)
{
    if (threadProvider)
        return threadProvider->get(control);
    return provider().get(control);
}

namespace {
bool isChoice(const QVariant& v) { return v.metaType() == QMetaType::fromType<Choice>(); }

// A grid's rows from the settings file's keys "Name 1", "Name 2", ...: each
// row's cells of columns 1, 2, ... each followed by "|".
std::optional<Rows> rowsFromKeys(const QString& control)
{
    std::optional<Rows> rows;
    // Stops at the first missing number, so rows after a gap are lost. With no "Name 1" key the
    // result stays nullopt.
    for (int r = 1;; ++r) {
        const std::optional<QVariant> v = value(control + QLatin1Char(' ') + QString::number(r));
        if (!v)
            break;
        QStringList cells = v->toString().split(QLatin1Char('|'));
        // Drops the empty piece after a trailing "|": "a|b|" gives a,b, then the prepend gives
        // "",a,b. An empty value stays one empty cell, giving "","".
        if (cells.size() > 1 && cells.last().isEmpty())
            cells.removeLast();
        cells.prepend(QString());
        if (!rows)
            rows.emplace();
        rows->append(cells);
    }
    return rows;
}
} // namespace

QVariant choiceValue(int index, const QString& text) { return QVariant::fromValue(Choice{index, text}); }

QVariant rowsValue(const Rows& rows)
{
    QVariantList list;
    for (const QStringList& r : rows)
        list.append(r);
    return list;
}

QString text(const QString& control, const QString& def)
{
    auto v = value(control);
    if (!v)
        return def;
    if (isChoice(*v))
        return v->value<Choice>().text;
    return v->toString();
}

bool checked(const QString& control, bool def)
{
    auto v = value(control);
    if (!v)
        return def;
    if (isChoice(*v))
        return def; // a combo box is no yes/no
    if (v->typeId() == QMetaType::QString) {
        const QString s = v->toString().trimmed();
        // Only "1", "true" or "J" count as checked, case aside. Any other string, "yes" too, gives
        // false.
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               s.compare(QLatin1String("J"), Qt::CaseInsensitive) == 0;
    }
    return v->toBool();
}

int index(const QString& control, int def)
{
    auto v = value(control);
    if (!v)
        return def;
    if (isChoice(*v))
        return v->value<Choice>().index;
    bool ok = false;
    // " 3 " gives 3. An unconvertible value returns def.
    const int i = v->typeId() == QMetaType::QString ? v->toString().trimmed().toInt(&ok) : v->toInt(&ok);
    return ok ? i : def;
}

Rows rows(const QString& control)
{
    Rows out;
    if (auto v = value(control)) {
        // A value that is not a list falls through to the numbered keys.
        if (v->typeId() == QMetaType::QVariantList || v->typeId() == QMetaType::QStringList) {
            for (const QVariant& r : v->toList())
                out.append(r.toStringList());
            return out;
        }
    }
    if (std::optional<Rows> fromKeys = rowsFromKeys(control))
        return *fromKeys;
    return out;
}

bool answers(const QString& control)
{
    return value(control).has_value() || value(control + QStringLiteral(" 1")).has_value();
}

void set(const QString& control, const QVariant& value) { provider().set(control, value); }

} // namespace settings
