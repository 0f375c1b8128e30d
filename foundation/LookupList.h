#pragma once
// The type-ahead list of master-data keys and the lookup query.
//
// While the user types into a grid cell or an edit control, one shared list
// can appear under it with matching keys; the user picks an entry with the
// mouse or the keyboard and its text goes into the cell or control. What is
// listed is decided by the caller's fill procedure; LookupQuery fetches the
// matching values of one field of a master table from the database.

#include <QListWidget>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <functional>

// Fills the list for a control and the text typed so far.
using LookupFillProc = std::function<void(QWidget* control, QListWidget* list, const QString& text)>;

class TMyListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TMyListBox(QWidget* parent = nullptr);
    // The entry under the mouse becomes the selected entry.
    void MouseMove(const QPoint& pos);
    // Accepts the selected entry for the remembered control.
    void MouseUp();

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// Creates the one list (hidden); later calls return it.
TMyListBox* CreateLookupList();
TMyListBox* LookupListBox();
// The control the list belongs to at the moment.
QWidget* LookupListOwner();

void ShowLookupList(QWidget* control, const LookupFillProc& fill, bool force, int width);
void HideLookupList();
bool LookupListVisible();
// Return, Escape, Up and Down while the list is visible; true (and key set
// to 0) when the key was used.
bool LookupListKeyDown(QWidget* control, int& key, Qt::KeyboardModifiers shift);
// After a key that edits text, shows the list once no other key is waiting.
void LookupListKeyUp(QWidget* control, int& key, Qt::KeyboardModifiers shift, const LookupFillProc& fill);
void LookupListExit(QWidget* control);
void AcceptLookupEntry(QWidget* control);
void PreviewLookupEntry(QWidget* control);

// Current text of a control and where the list goes (screen coordinates;
// the width already includes the 20 extra pixels). False when nothing can
// be shown under it.
bool GetLookupPlacement(QWidget* control, QString& text, QRect& place);
void PutLookupText(QWidget* control, const QString& text);

// The virtual key code of a Qt key (the codes the key rules are told in).
int LookupVirtualKey(int qtKey, Qt::KeyboardModifiers mods);
// Whether a key counts as editing the text (Alt+Down only while hidden).
bool IsLookupEditingKey(int virtualKey, Qt::KeyboardModifiers mods, bool listVisible);
// Height of a list of `entries` items: whole items plus 4, at most 240.
int LookupListHeight(int entries, int itemHeight);
// Milliseconds the list waits after a key is released, so that it shows
// only once the user pauses (0: show at once).
void SetLookupListDelay(int ms);

// The text of a lookup query with one "?" for the value (none for a mode
// other than 0 to 2). `top` chooses "SELECT TOP n" over "LIMIT n".
QString LookupQuerySql(const QString& table, const QString& quotedField, const QString& filter, int maxRows,
                       int mode, bool top);
// The value bound to the query: as typed for mode 0, "%value%" for mode 1,
// "value%" for mode 2; "%" and "_" typed by the user still act as wildcards.
QString LookupQueryValue(const QString& value, int mode);
// Fetches values of one field of a master table (match mode 0 equal,
// 1 contains, 2 starts with, else all), ordered by the field, at most
// maxRows when that is 1 or more; true when at least one row came back.
// Without a connection name the data module's connection is used.
bool LookupQuery(const QString& table, const QString& field, const QString& value, const QString& filter,
                 int maxRows, int mode, QStringList* list, const QString& connectionName = QString());
