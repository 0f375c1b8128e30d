#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace platform {

namespace {
std::unique_ptr<QTranslator>& translator()
{
    static std::unique_ptr<QTranslator> t;
    return t;
}
} // namespace

bool installQtTranslations(const QString& folder)
{
    removeQtTranslations();
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto t = std::make_unique<QTranslator>();
    if (!t->load(QStringLiteral("qtbase_de"), dir))
        return false;
    if (!QCoreApplication::installTranslator(t.get()))
        return false;
    translator() = std::move(t);
    return true;
}

void removeQtTranslations()
{
    if (translator()) {
        QCoreApplication::removeTranslator(translator().get());
        translator().reset();
    }
}

} // namespace platform
