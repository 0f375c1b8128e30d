/*
 * Switches Qt's widgets to a German locale and installs Qt's German translator. The installed
 * translator and the locale that was the default before are kept in function-local statics, so
 * removeQtTranslations can undo exactly what was done.
 */
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <optional>

namespace platform {

namespace {
std::unique_ptr<QTranslator>& translator()
{
    static std::unique_ptr<QTranslator> t;
    return t;
}

std::optional<QLocale>& localeBefore()
{
    static std::optional<QLocale> l;
    return l;
}
} // namespace

bool installQtTranslations(const QString& folder)
{
    // Undoing any earlier install first means a second call replaces the translator instead of
    // stacking another one, and localeBefore still ends up holding the locale from before the
    // first install.
    removeQtTranslations();
    // Widgets take the default locale when they are made.
    localeBefore() = QLocale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto t = std::make_unique<QTranslator>();
    if (!t->load(QStringLiteral("qtbase_de"), dir))
        return false;
    if (!QCoreApplication::installTranslator(t.get()))
        return false;
    // The translator must stay alive while it is installed, so the static owner keeps it.
    translator() = std::move(t);
    return true;
}

void removeQtTranslations()
{
    if (localeBefore()) {
        QLocale::setDefault(*localeBefore());
        localeBefore().reset();
    }
    if (translator()) {
        QCoreApplication::removeTranslator(translator().get());
        translator().reset();
    }
}

} // namespace platform
