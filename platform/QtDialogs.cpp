#include "platform/QtDialogs.h"

#include "platform/QtBuiltDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <memory>

namespace platform {

namespace {

QMessageBox::Icon toQt(Icon i)
{
    switch (i) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole roleOf(Button b)
{
    switch (b) {
    case Button::Ok:
    case Button::Yes:
    case Button::YesToAll:
    case Button::All: return QMessageBox::AcceptRole;
    case Button::No:
    case Button::NoToAll: return QMessageBox::NoRole;
    case Button::Cancel:
    case Button::Abort:
    case Button::Close: return QMessageBox::RejectRole;
    case Button::Help: return QMessageBox::HelpRole;
    default: return QMessageBox::ActionRole;
    }
}

// Qt's file model writes sizes and dates in the system's locale; the
// dialog shows them in the program's (German), as every other window.
class ProgramLocaleFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 3)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        if (files->isDir(source))
            return QIdentityProxyModel::data(index, role);
        return QLocale().formattedDataSize(files->size(source));
    }
};

// The file dialog tells a file's type and icon by its name alone, never by
// what it holds: looking into a file opens and closes it, and the close of
// any handle of the database file the program holds open (or of the files
// SQLite keeps beside it) drops every lock the connection has on it.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::icon(Folder);
        const QMimeType mime = byName(info);
        if (!mime.isDefault()) {
            const QIcon themed = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
            if (!themed.isNull())
                return themed;
        }
        return QFileIconProvider::icon(File);
    }
    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info); // a folder, a link to nowhere: nothing is read
        const QMimeType mime = byName(info);
        if (!mime.isDefault())
            return mime.comment().isEmpty() ? mime.name() : mime.comment();
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Datei") : QStringLiteral("%1-Datei").arg(suffix.toUpper());
    }

private:
    static QMimeType byName(const QFileInfo& info)
    {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

QFileIconProvider& nameOnlyIcons()
{
    static NameOnlyIconProvider provider;
    return provider;
}

// The columns' widths added up, against the room the view gives them.
int columnsWidth(const QTreeView& view)
{
    int width = 0;
    for (int column = 0; column < view.header()->count(); ++column)
        if (!view.header()->isSectionHidden(column))
            width += view.header()->sectionSize(column);
    return width;
}

bool isMask(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

DialogAnswer chooseFileOrFolder(const DialogRequest& r)
{
    DialogAnswer a;
    a.button = Button::Cancel;
    QString folder = r.folder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::currentPath();
    // The dialog's file list starts reading the first folder it is given
    // at once: an empty one of its own, until the list tells types by name
    // only.
    QTemporaryDir empty;
    QFileDialog dlg(dialogParent(), r.caption, empty.isValid() ? empty.path() : QDir::rootPath());
    keepAboveProgramWindows(dlg);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setIconProvider(&nameOnlyIcons());
    dlg.setDirectory(folder);
    dlg.setProxyModel(new ProgramLocaleFileModel(&dlg));
    if (r.kind == DialogRequest::Kind::Folder) {
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
    } else {
        const bool save = r.kind == DialogRequest::Kind::SaveFile;
        dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(save ? QFileDialog::AnyFile
                             : (r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
        if (!r.defaultSuffix.isEmpty())
            dlg.setDefaultSuffix(r.defaultSuffix);
        const QStringList filters = fileDialogFilters(r.filter);
        if (!filters.isEmpty())
            dlg.setNameFilters(filters);
        int index = r.initialIndex;
        // A mask as the name selects the entry that lists it.
        if (isMask(r.fileName)) {
            const QStringList parts = r.filter.split(QLatin1Char('|'));
            for (int i = 0; 2 * i + 1 < parts.size(); ++i) {
                if (parts.at(2 * i + 1).split(QLatin1Char(';')).contains(r.fileName, Qt::CaseInsensitive)) {
                    index = i;
                    break;
                }
            }
        } else if (!r.fileName.isEmpty()) {
            dlg.selectFile(r.fileName);
        }
        // Entries whose mask is "-" divide the list: separators that cannot be chosen.
        QList<int> separators;
        const QStringList pairs = r.filter.split(QLatin1Char('|'));
        for (int i = 0; 2 * i + 1 < pairs.size(); ++i)
            if (pairs.at(2 * i + 1).trimmed() == QLatin1String("-"))
                separators << i;
        while (separators.contains(index))
            ++index;
        if (index >= 0 && index < filters.size())
            dlg.selectNameFilter(filters.at(index));
        if (save && !isMask(r.fileName) && !r.fileName.isEmpty()) {
            // A bare name gets the extension of the type in force, and follows
            // the type chosen: never the name of a folder beside it.
            dlg.selectFile(SaveNameWithExtension(r.fileName, r.filter, index));
            QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, &r](const QString& chosen) {
                auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                const int entry = int(dlg.nameFilters().indexOf(chosen));
                if (!edit || entry < 0 || edit->text().isEmpty())
                    return;
                // Only an extension of the list is taken off ("12.5" stays).
                const QString typed = edit->text();
                const QString suffix = QFileInfo(typed).suffix();
                const bool listed = !suffix.isEmpty() &&
                                    r.filter.contains(QStringLiteral("*.") + suffix, Qt::CaseInsensitive);
                const QString bare = listed ? typed.left(typed.size() - suffix.size() - 1) : typed;
                const QString named = SaveNameWithExtension(bare, r.filter, entry);
                if (named != bare)
                    edit->setText(named);
            });
        }
        if (auto* combo = dlg.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            auto* model = qobject_cast<QStandardItemModel*>(combo->model());
            for (int i : separators) {
                if (i >= combo->count())
                    continue;
                combo->setItemData(i, QStringLiteral("separator"), Qt::AccessibleDescriptionRole);
                if (QStandardItem* item = model ? model->item(i) : nullptr)
                    item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            }
        }
    }
    // The size, type and date columns of the detail view are as wide as
    // their headings and the texts of the folder shown (German dates and
    // types are wider than the toolkit's first widths); the user may still
    // widen or narrow them. At its first size, shown and with the first
    // folder read, the dialog shows every column whole (ShowEveryColumn).
    if (auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const auto fit = [view] {
            for (int column = 1; column < view->header()->count(); ++column)
                view->resizeColumnToContents(column);
        };
        fit();
        auto firstSize = std::make_shared<bool>(true);
        QTimer::singleShot(0, &dlg, [&dlg, view] { ShowEveryColumn(dlg, *view); });
        if (auto* files = dlg.findChild<QFileSystemModel*>())
            QObject::connect(files, &QFileSystemModel::directoryLoaded, view,
                             [&dlg, view, fit, firstSize](const QString& loaded) {
                QTimer::singleShot(0, view, [&dlg, view, fit, firstSize, loaded] {
                    fit();
                    // The first size is given once the folder shown is read
                    // (a folder above it may be read first) and the dialog
                    // is on the screen.
                    if (!*firstSize || !dlg.isVisible() ||
                        QDir(loaded).absolutePath() != dlg.directory().absolutePath())
                        return;
                    ShowEveryColumn(dlg, *view);
                    *firstSize = false;
                });
            });
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return a;
    a.button = Button::Ok;
    a.text = r.multiple ? dlg.selectedFiles().join(QLatin1Char('\n')) : dlg.selectedFiles().first();
    if (r.kind != DialogRequest::Kind::Folder)
        a.index = int(dlg.nameFilters().indexOf(dlg.selectedNameFilter()));
    return a;
}
} // namespace

void ShowEveryColumn(QWidget& dialog, QTreeView& view)
{
    if (!dialog.isVisible())
        return;
    const int missing = columnsWidth(view) - view.viewport()->width();
    if (missing <= 0)
        return;
    // Wider, as far as the screen allows, on both sides alike, and kept on
    // the screen.
    const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect frame = dialog.frameGeometry();
    const int widen = area.isValid() ? std::min(missing, std::max(0, area.width() - frame.width())) : missing;
    if (widen > 0) {
        QRect inside = dialog.geometry();
        inside.setWidth(inside.width() + widen);
        int left = frame.left() - widen / 2;
        if (area.isValid())
            left = std::max(area.left(), std::min(left, area.right() + 1 - frame.width() - widen));
        inside.moveLeft(inside.left() + left - frame.left());
        dialog.setGeometry(inside);
        if (QLayout* layout = dialog.layout())
            layout->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // What the screen cannot give is taken from the names, which keep room
    // for a dozen letters.
    const int still = columnsWidth(view) - view.viewport()->width();
    if (still > 0) {
        QHeaderView* header = view.header();
        const int least = view.fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12;
        header->resizeSection(0, std::max(least, header->sectionSize(0) - still));
    }
}

QPoint StackedMessagePlace(const QRect& openFrame, const QRect& openInside, int textBottom, const QSize& size,
                           const QRect& screen)
{
    // The frame's parts around the inside: title bar and borders.
    const int left = openInside.left() - openFrame.left();
    const int top = openInside.top() - openFrame.top();
    const int right = openFrame.right() - openInside.right();
    const int bottom = openFrame.bottom() - openInside.bottom();
    const QSize frame(size.width() + left + right, size.height() + top + bottom);
    // A gap between the open one's last line and the new one's title bar.
    constexpr int gap = 8;
    int x = openFrame.left() + kStackedMessageOffset;
    int y = std::max(openInside.top() + kStackedMessageOffset, textBottom + gap);
    if (screen.isValid()) {
        x = std::max(screen.left(), std::min(x, screen.right() + 1 - frame.width()));
        y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - frame.height()));
    }
    return {x + left, y + top};
}

QtDialogs::QtDialogs()
{
    fitDialogsToTitles();
    putDialogsInFrontOfTheirOpeners();
}

DialogAnswer QtDialogs::answer(const DialogRequest& r)
{
    DialogAnswer a;
    if (execBuiltDialog(r, a))
        return a;
    switch (r.kind) {
    case DialogRequest::Kind::OpenFile:
    case DialogRequest::Kind::SaveFile:
    case DialogRequest::Kind::Folder:
        return chooseFileOrFolder(r);
    default:
        break;
    }
    const QString caption = r.caption.isEmpty() ? QApplication::applicationName() : r.caption;
    switch (r.kind) {
    case DialogRequest::Kind::Input: {
        QInputDialog dlg(dialogParent());
        keepAboveProgramWindows(dlg);
        dlg.setWindowTitle(caption);
        dlg.setLabelText(r.text);
        dlg.setTextValue(r.initialText);
        dlg.setTextEchoMode(r.masked ? QLineEdit::Password : QLineEdit::Normal);
        dlg.setOkButtonText(buttonCaption(Button::Ok));
        dlg.setCancelButtonText(buttonCaption(Button::Cancel));
        const bool ok = dlg.exec() == QDialog::Accepted;
        a.button = ok ? Button::Ok : Button::Cancel;
        a.text = ok ? dlg.textValue() : r.initialText;
        return a;
    }
    case DialogRequest::Kind::Choice: {
        QInputDialog dlg(dialogParent());
        keepAboveProgramWindows(dlg);
        dlg.setWindowTitle(caption);
        dlg.setLabelText(r.text);
        dlg.setComboBoxItems(r.items);
        dlg.setComboBoxEditable(false);
        if (r.initialIndex >= 0 && r.initialIndex < r.items.size())
            dlg.setTextValue(r.items.at(r.initialIndex));
        dlg.setOkButtonText(buttonCaption(Button::Ok));
        dlg.setCancelButtonText(buttonCaption(Button::Cancel));
        const bool ok = dlg.exec() == QDialog::Accepted;
        a.button = ok ? Button::Ok : Button::Cancel;
        a.index = ok ? int(r.items.indexOf(dlg.textValue())) : -1;
        return a;
    }
    case DialogRequest::Kind::Message:
    case DialogRequest::Kind::TimedNotice:
    case DialogRequest::Kind::Confirm: {
        QMessageBox box(dialogParent());
        keepAboveProgramWindows(box);
        box.setWindowTitle(caption);
        box.setText(r.text);
        box.setIcon(toQt(r.icon));
        QList<Button> buttons = r.buttons.isEmpty() ? QList<Button>{Button::Ok} : r.buttons;
        QList<QPushButton*> pushed;
        for (int i = 0; i < buttons.size(); ++i) {
            const QString text = i < r.buttonCaptions.size() && !r.buttonCaptions.at(i).isEmpty()
                                     ? r.buttonCaptions.at(i)
                                     : buttonCaption(buttons.at(i));
            QPushButton* pb = box.addButton(text, roleOf(buttons.at(i)));
            // Buttons as wide as their caption plus 20 pixels.
            pb->setMinimumWidth(pb->fontMetrics().horizontalAdvance(text) + 20);
            pushed << pb;
            if (buttons.at(i) == r.defaultButton)
                box.setDefaultButton(pb);
        }
        if (r.timeoutSeconds > 0)
            QTimer::singleShot(r.timeoutSeconds * 1000, &box, [&box]() { box.done(0); });
        // A message that comes while another is still open stands below and
        // right of it, never exactly over it: the user sees there are two and
        // reads both. The place given is the place of its inside: its frame
        // is not known before it is shown, it gets one like the open one's.
        static QList<QPointer<QMessageBox>> open;
        open.removeAll(nullptr);
        if (!open.isEmpty() && open.last()->isVisible()) {
            const QMessageBox* under = open.last();
            box.adjustSize();
            int textBottom = under->geometry().top();
            if (const auto* label = under->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                textBottom = label->mapToGlobal(QPoint(0, label->height())).y();
            const QScreen* screen = under->screen() ? under->screen() : QGuiApplication::primaryScreen();
            const QRect area = screen ? screen->availableGeometry() : QRect();
            // A window manager that does not say how it frames windows may
            // still draw a title bar: room for one.
            QRect frame = under->frameGeometry();
            if (frame == under->geometry())
                frame.setTop(frame.top() - std::max(under->style()->pixelMetric(QStyle::PM_TitleBarHeight),
                                                    2 * under->fontMetrics().height()));
            box.setGeometry(QRect(StackedMessagePlace(frame, under->geometry(), textBottom, box.size(), area),
                                  box.size()));
        }
        open.append(&box);
        box.exec();
        open.removeAll(&box);
        a.button = r.kind == DialogRequest::Kind::Confirm ? Button::Cancel : Button::Ok;
        for (int i = 0; i < pushed.size(); ++i)
            if (box.clickedButton() == pushed.at(i))
                a.button = buttons.at(i);
        if (!box.clickedButton() && r.defaultButton != Button::None)
            a.button = r.defaultButton;
        return a;
    }
    default:
        break;
    }
    return a;
}

} // namespace platform
