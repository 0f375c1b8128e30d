#include "app/Application.h"

#include "platform/Dialogs.h"
#include "platform/QtDialogs.h"

#include <QApplication>
#include <QMainWindow>
#include <QLabel>
#include <cstdio>

bool DisplayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return !platform.startsWith("offscreen") && !platform.startsWith("minimal");
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

int QuorixMain(int argc, char** argv)
{
    if (!DisplayAvailable() && qgetenv("QT_QPA_PLATFORM").isEmpty()) {
        std::fprintf(stderr, "RV QUORIX: Für die Bedienoberfläche wird eine Anzeige benötigt.\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RV QUORIX"));
    platform::setDialogs(std::make_unique<platform::QtDialogs>());
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("RV QUORIX"));
    w.setCentralWidget(new QLabel(QStringLiteral("RV QUORIX")));
    w.show();
    return app.exec();
}
