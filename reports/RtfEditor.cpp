// The rich-text editor frame.

#include "reports/RtfEditor.h"

#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/RichText.h"
#include "platform/ListRows.h"
#include "platform/PictureFile.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

// A rich-text editor frame built from a toolbar, a ruler with four indent markers and a QTextEdit
// subclass, with its content read and written as RTF through the rtf helpers. Toolbar handlers
// merge a character or paragraph format into the selection, or into the typing format when nothing
// is selected. TextSelectionChange copies the caret's format back into the controls while
// EditorUpdating is set, so the controls' own change handlers return instead of editing the text
// again. SyncRuler places the markers from the caret paragraph's indents, and ApplyRuler writes
// dragged markers and tab stops back, converting at 0.75 points per pixel. EditorUpdating is
// static and shared by every editor.
bool TRTFEditor::EditorUpdating = false;

namespace {

// Size of each ruler marker in pixels; the mouse handlers subtract MarkerWidth / 2 so that the
// marker's centre follows the mouse.
constexpr int MarkerWidth = 11;
constexpr int MarkerHeight = 9;
// SetTabAt adds no new stop once the caret paragraph already holds this many.
constexpr int MaxTabStops = 32;

// Written as the RTF copy of a selection and tried first when RTF is read from mime data.
const char* const RtfMime = "text/rtf";

// Sets EditorUpdating for its lifetime, also when a step fails.
struct Updating {
    Updating() { TRTFEditor::EditorUpdating = true; }
    ~Updating() { TRTFEditor::EditorUpdating = false; }
};

// 0.75 points per pixel (72 points against 96 pixels an inch): 12 points give 16 pixels, and 36
// points give 48.
int pointsToPixels(double points)
{
    return int(RoundHalfAway(points / 0.75));
}

// The inverse of pointsToPixels: 16 pixels give 12 points. SyncRuler and ApplyRuler pass every
// indent through this, so marker positions snap to whole points.
int pixelsToPoints(double pixels)
{
    return int(RoundHalfAway(pixels * 0.75));
}

// Tries bild1, bild2, ... and returns the first name the document holds no image under: with bild1
// and bild2 present it returns bild3, and with only bild2 present it returns bild1.
QString uniqueImageName(QTextDocument* doc)
{
    int n = 1;
    QString name;
    do {
        name = QString("bild%1").arg(n++);
    } while (doc->resource(QTextDocument::ImageResource, QUrl(name)).isValid());
    return name;
}

// The first of the three formats that is present wins, and its bytes are decoded by
// codepage::fromAnsi. Empty when none is present, and also when the format holds no text, so
// callers read empty as "no RTF".
QString rtfMimeText(const QMimeData* source)
{
    for (const QString& f : {QString(RtfMime), QString("application/rtf"), QString("text/richtext")})
        if (source->hasFormat(f))
            return codepage::fromAnsi(source->data(f));
    return {};
}

} // namespace

// ------------------------------------------------------------ pure rules

namespace rtfeditor {

// Returns an empty text outside 1 to 15 columns; ToolButton26Click checks the same range before
// calling.
QString TableRtf(int columns, int rightMarker)
{
    if (columns < 1 || columns > 15)
        return {};
    // Integer division at both steps: rightMarker 700 with 4 columns gives 700 / 7 = 100, then 25,
    // so the cells end at \cellx 2500, 5000, 7500 and 10000.
    const int w = (rightMarker / 7) / columns;
    QString rtf = "{\\rtf1\\ansi\\ansicpg1252 {\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
                  "\\trowd\\trgaph100\r\n";
    for (int i = 1; i <= columns; ++i)
        rtf += "\\cellx" + QString::number(100 * w * i) + "\\pard\\intbl\r\n";
    rtf += "\\li100\r\\row\r\n\n\\pard\r\n}";
    return rtf;
}

// The text offered in the line-spacing dialog. Rules 0 to 2 have fixed texts; any other rule shows
// spacing / 20 (50 gives 2.5) as FloatToStrGeneral writes it.
QString LineSpacingPreset(int rule, int spacing)
{
    switch (rule) {
    case 0: return "1 fach";
    case 1: return "1,5 fach";
    case 2: return "2 fach";
    default: return FloatToStrGeneral(spacing / 20.0) + " fach";
    }
}

// Reads the number in front of the first blank. A zero, negative or unreadable number gives
// nullopt, and the caller then leaves the paragraph as it is.
std::optional<LineSpacingChoice> LineSpacingFromAnswer(const QString& answer)
{
    QString s = answer.trimmed();
    const double v = FetchFloat(s, QLatin1Char(' '), 0);
    if (v <= 0)
        return std::nullopt;
    // 1, 1.5 and 2 map back to rules 0, 1 and 2 with spacing 20, 30 and 40. Any other value
    // becomes rule 5 with value x 20 rounded, so 2.5 gives {5, 50}, which LineSpacingPreset shows
    // again as 2.5.
    if (v == 1)
        return LineSpacingChoice{0, 20};
    if (v == 1.5)
        return LineSpacingChoice{1, 30};
    if (v == 2)
        return LineSpacingChoice{2, 40};
    return LineSpacingChoice{5, int(RoundHalfAway(v * 20))};
}

// Sorts by text: each stop is padded on the left to 6 characters, so for non-negative values of up
// to six digits the text order is the number order. {200, 36, 1000} becomes "   200", "    36", "
// 1000" and sorts to 36, 200, 1000.
void SortTabStops(QList<int>& stops)
{
    if (stops.size() <= 1)
        return;
    QStringList texts;
    for (int s : stops)
        texts << QString("%1").arg(s, 6);
    texts.sort();
    stops.clear();
    for (const QString& t : texts)
        stops << t.trimmed().toInt();
}

// ------------------------------------------------------------ the rich edit

RichTextEdit::RichTextEdit(TRTFEditor* editor) : QTextEdit(editor), editor_(editor)
{
    // Arial at 13 pixels is both the widget font and the document's default; TRTFEditor::Reset
    // later sets the default to 12 points.
    setObjectName("Text");
    QFont f("Arial");
    f.setPixelSize(13);
    setFont(f);
    document()->setDefaultFont(f);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QTextEdit::NoWrap);
    setTabChangesFocus(false);
    setAcceptRichText(true);
    // The built-in context menu is off because mouseReleaseEvent opens the editor's own popup on a
    // right click.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

// Accepts a picture, any of the RTF formats rtfMimeText knows, or whatever QTextEdit itself takes.
bool RichTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasImage() || !rtfMimeText(source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
}

// Order matters: a picture wins over RTF offered with it, and RTF wins over the formats QTextEdit
// handles.
void RichTextEdit::insertFromMimeData(const QMimeData* source)
{
    QTextCursor c = textCursor();
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull()) {
            // The picture is stored as a document resource under a fresh name and inserted at its
            // own pixel size.
            const QString name = uniqueImageName(document());
            document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
            QTextImageFormat f;
            f.setName(name);
            f.setWidth(image.width());
            f.setHeight(image.height());
            c.insertImage(f);
            setTextCursor(c);
            return;
        }
    }
    const QString rtf = rtfMimeText(source);
    if (!rtf.isEmpty()) {
        rtf::Insert(rtf, c);
        setTextCursor(c);
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

// Keeps the formats QTextEdit offers for the selection and adds an RTF copy of it.
QMimeData* RichTextEdit::createMimeDataFromSelection() const
{
    QMimeData* data = QTextEdit::createMimeDataFromSelection();
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return data;
    // The selection is copied into a scratch document with the same default font, and rtf::Write
    // writes that copy.
    QTextDocument part;
    part.setDefaultFont(document()->defaultFont());
    QTextCursor into(&part);
    into.insertFragment(c.selection());
    // Pictures of the selection come along.
    for (QTextBlock b = part.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                // The fragment carries only the picture names, so each picture's data is copied
                // over from the editor's document.
                const QString name = it.fragment().charFormat().toImageFormat().name();
                part.addResource(QTextDocument::ImageResource, QUrl(name),
                                 document()->resource(QTextDocument::ImageResource, QUrl(name)));
            }
    data->setData(RtfMime, rtf::Write(&part).toLatin1());
    return data;
}

// The base handling runs first, so the caret or selection is updated before the menu opens at the
// mouse.
void RichTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton && editor_->PopupMenu())
        editor_->PopupMenu()->popup(event->globalPosition().toPoint());
}

void RichTextEdit::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags that start in this editor are left to QTextEdit, which moves or copies the text
    // itself. Other drags are accepted, and dropEvent then inserts the frame's DropText, not the
    // drag's mime data.
    if (event->source() == this || event->source() == viewport()) {
        QTextEdit::dragEnterEvent(event);
        return;
    }
    event->acceptProposedAction();
    setFocus();
}

void RichTextEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() == this || event->source() == viewport()) {
        QTextEdit::dragMoveEvent(event);
        return;
    }
    event->acceptProposedAction();
    // Puts the caret under the mouse, so the drop lands where the mouse is.
    editor_->TextDragOver(event->position().toPoint());
}

void RichTextEdit::dropEvent(QDropEvent* event)
{
    if (event->source() == this || event->source() == viewport()) {
        QTextEdit::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // Inserts DropText, which must be set before the drop, at the caret placed by dragMoveEvent.
    editor_->TextDragDrop();
}

// The text layout draws no frames for table rows, so they are painted over the text here, together
// with the label's extent lines.
void RichTextEdit::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    // Table rows: a frame and a line at every inner cell boundary.
    QPainter p(viewport());
    p.setPen(QPen(Qt::gray, 1));
    // Subtracting the scroll positions makes the frames and marks scroll with the text.
    const QPoint offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        if (!bf.boolProperty(rtf::TableRowProperty))
            continue;
        // Boundaries are divided by 15 to get pixels. With a left margin of 0, boundaries {1500,
        // 3000} give xs = left + 100 and left + 200. The frame runs from left to the last
        // boundary, and a line is drawn only at the inner boundary, left + 100.
        const QList<int> cells = bf.property(rtf::CellBoundariesProperty).value<QList<int>>();
        if (cells.isEmpty())
            continue;
        const QRectF r = document()->documentLayout()->blockBoundingRect(b).translated(offset);
        const double left = r.left() + bf.leftMargin() + 3;
        QList<double> xs;
        for (int x : cells)
            xs << left + x / 15.0 - bf.leftMargin();
        p.drawRect(QRectF(left, r.top(), xs.last() - left, r.height() - 1));
        for (int i = 0; i + 1 < xs.size(); ++i)
            p.drawLine(QPointF(xs[i], r.top()), QPointF(xs[i], r.bottom() - 1));
    }
    // The extent of the label.
    p.setPen(QPen(Qt::gray, 1));
    // A negative mark is not drawn; SetExtentMarks sets both.
    if (editor_->ExtentMarkX() >= 0)
        p.drawLine(editor_->ExtentMarkX() + offset.x(), 0, editor_->ExtentMarkX() + offset.x(), viewport()->height());
    if (editor_->ExtentMarkY() >= 0)
        p.drawLine(0, editor_->ExtentMarkY() + offset.y(), viewport()->width(), editor_->ExtentMarkY() + offset.y());
}

// ------------------------------------------------------------ the ruler

RulerMarker::RulerMarker(QWidget* ruler, const QString& name, Shape shape, int top, TRTFEditor* editor)
    : QWidget(ruler), shape_(shape), editor_(editor)
{
    // Only the top is fixed here; SyncRuler and the mouse handlers set x.
    setObjectName(name);
    setGeometry(0, top, MarkerWidth, MarkerHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeHorCursor);
}

void RulerMarker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(QColor(192, 192, 192));
    const int w = MarkerWidth - 1;
    const int h = MarkerHeight - 1;
    // Down is the first-line marker, Up the left and right markers, and Box the handle under the
    // left marker that moves both left markers.
    switch (shape_) {
    case Down: p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(w, 0), QPoint(w / 2, h)})); break;
    case Up: p.drawPolygon(QPolygon({QPoint(w / 2, 0), QPoint(w, h), QPoint(0, h)})); break;
    case Box: p.drawRect(0, 0, w, h - 2); break;
    }
}

void RulerMarker::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // x is in ruler coordinates, like the markers' own positions.
    const int x = mapToParent(event->position().toPoint()).x();
    const QString name = objectName();
    // Chosen by object name: the box and the right marker have their own handlers, and the two
    // left markers share RandLinksMouseMove.
    if (name == "RandLinks0")
        editor_->RandLinks0MouseMove(x);
    else if (name == "RandRechts")
        editor_->RandRechtsMouseMove(x);
    else
        editor_->RandLinksMouseMove(this, x);
}

Ruler::Ruler(QWidget* parent, TRTFEditor* editor) : QWidget(parent), editor_(editor)
{
    setObjectName("LinealPanel");
    setFixedHeight(35);
}

void Ruler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // The white band runs from the leftmost left marker to the right marker; +5 is about the
    // centre of an 11-pixel marker.
    const int from = std::min(editor_->RandLinks1->x(), editor_->RandLinks2->x()) + 5;
    const int to = editor_->RandRechts->x() + 5;
    p.fillRect(QRect(from, 6, to - from, 20), Qt::white);
    p.setPen(Qt::black);
    int n = 0;
    // A tick every 10 pixels, long and short in turn.
    for (int x = from; x <= to; x += 10, ++n) {
        if (n % 2 == 0)
            p.drawLine(x, 12, x, 20);
        else
            p.drawLine(x, 14, x, 18);
    }
    p.setPen(QPen(Qt::black, 2));
    // Tab stops are stored in points; 36 points are drawn at x 48 as a short foot with an upright.
    for (int points : editor_->TabStops()) {
        const int x = pointsToPixels(points);
        p.drawLine(x - 4, 26, x + 3, 26);
        p.drawLine(x, 26, x, 21);
    }
}

void Ruler::mousePressEvent(QMouseEvent* event)
{
    // A click sets a tab stop at x, or moves one that lies within 6 pixels of x.
    if (event->button() == Qt::LeftButton)
        editor_->LinealPanelMouseDown(int(event->position().x()));
}

void Ruler::mouseMoveEvent(QMouseEvent* event)
{
    // While the left button is held the stop follows the mouse; dragging it below the ruler takes
    // it away (see LinealPanelMouseMove).
    if (event->buttons() & Qt::LeftButton)
        editor_->LinealPanelMouseMove(int(event->position().x()), int(event->position().y()));
}

} // namespace rtfeditor

// ------------------------------------------------------------ the frame

TRTFEditor::TRTFEditor(QWidget* owner) : QWidget(owner)
{
    setObjectName("RTFEditor");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    StandardToolBar = new QToolBar(this);
    StandardToolBar->setObjectName("StandardToolBar");
    StandardToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Makes a toolbar button whose click calls the given member. For checkable buttons the check
    // state has already changed when the handler runs, so the handlers read the new state.
    auto button = [this](const QString& name, const QString& caption, const QString& hint, bool checkable,
                         void (TRTFEditor::*handler)()) {
        auto* b = new QToolButton(StandardToolBar);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        b->setCheckable(checkable);
        b->setAutoRaise(true);
        StandardToolBar->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    CutButton = button("CutButton", "Aus", "Ausschneiden", false, &TRTFEditor::CutButtonClick);
    CopyButton = button("CopyButton", "Kop", "Kopieren", false, &TRTFEditor::CopyButtonClick);
    PasteButton = button("PasteButton", "Ein", "Einfügen", false, &TRTFEditor::PasteButtonClick);
    UndoButton = button("UndoButton", "Rück", "Rückgängig", false, &TRTFEditor::UndoButtonClick);
    StandardToolBar->addSeparator();
    FontName = new QComboBox(StandardToolBar);
    FontName->setObjectName("FontName");
    FontName->setEditable(true);
    platform::FitRowsToAccents(*FontName->view());
    FontName->setFixedWidth(173);
    FontName->setMaxVisibleItems(10);
    FontName->setToolTip("Schriftart");
    StandardToolBar->addWidget(FontName);
    // textActivated fires only on a choice made by the user, not when TextSelectionChange sets the
    // text.
    connect(FontName, &QComboBox::textActivated, this, [this] { FontNameChange(); });
    FontSize = new QSpinBox(StandardToolBar);
    FontSize->setObjectName("FontSize");
    FontSize->setRange(0, 999);
    FontSize->setValue(12);
    FontSize->setToolTip("Schriftgrad");
    StandardToolBar->addWidget(FontSize);
    // valueChanged also fires on setValue from code; TextSelectionChange and Reset keep
    // FontSizeChange from acting on it.
    connect(FontSize, &QSpinBox::valueChanged, this, [this] { FontSizeChange(); });
    StandardToolBar->addSeparator();
    BoldButton = button("BoldButton", "F", "Fett", true, &TRTFEditor::BoldButtonClick);
    ItalicButton = button("ItalicButton", "K", "Kursiv", true, &TRTFEditor::ItalicButtonClick);
    UnderlineButton = button("UnderlineButton", "U", "Unterstrichen", true, &TRTFEditor::UnderlineButtonClick);
    ColorButton = button("ColorButton", "Farbe", "Farbe", false, &TRTFEditor::ColorButtonClick);
    StandardToolBar->addSeparator();
    LeftAlign = button("LeftAlign", "Li", "Linksbündig", true, &TRTFEditor::LeftAlignClick);
    CenterAlign = button("CenterAlign", "Mi", "Zentriert", true, &TRTFEditor::CenterAlignClick);
    RightAlign = button("RightAlign", "Re", "Rechtsbündig", true, &TRTFEditor::RightAlignClick);
    BulletsButton = button("BulletsButton", "•", "Aufzählungszeichen", true, &TRTFEditor::BulletsButtonClick);
    StandardToolBar->addSeparator();
    ToolButton26 = button("ToolButton26", "Tabelle", "Tabelle einfügen", false, &TRTFEditor::ToolButton26Click);
    ToolButton32 = button("ToolButton32", "Bild", "Bild einfügen", false, &TRTFEditor::ToolButton32Click);
    ToolButton1 = button("ToolButton1", "Textverarbeitung", "In MSWord bearbeiten", false, &TRTFEditor::ToolButton1Click);
    layout->addWidget(StandardToolBar);

    LinealParent = new QFrame(this);
    LinealParent->setObjectName("LinealParent");
    LinealParent->setFrameShape(QFrame::Panel);
    LinealParent->setFrameShadow(QFrame::Sunken);
    LinealParent->setFixedHeight(37);
    LinealPanel = new rtfeditor::Ruler(LinealParent, this);
    // The four markers are stacked by their tops: first-line marker above, left and right markers
    // below it, and the box lowest.
    RandLinks2 = new rtfeditor::RulerMarker(LinealPanel, "RandLinks2", rtfeditor::RulerMarker::Down, 5, this);
    RandLinks1 = new rtfeditor::RulerMarker(LinealPanel, "RandLinks1", rtfeditor::RulerMarker::Up, 18, this);
    RandLinks0 = new rtfeditor::RulerMarker(LinealPanel, "RandLinks0", rtfeditor::RulerMarker::Box, 24, this);
    RandRechts = new rtfeditor::RulerMarker(LinealPanel, "RandRechts", rtfeditor::RulerMarker::Up, 18, this);
    layout->addWidget(LinealParent);

    Text = new rtfeditor::RichTextEdit(this);
    layout->addWidget(Text, 1);
    connect(Text, &QTextEdit::cursorPositionChanged, this, [this] { TextSelectionChange(); });
    connect(Text, &QTextEdit::selectionChanged, this, [this] { TextSelectionChange(); });
    connect(Text, &QTextEdit::textChanged, this, [this] { TextChange(); });

    RTFPopupMenu = new QMenu(this);
    RTFPopupMenu->setObjectName("RTFPopupMenu");
    QAction* cut = RTFPopupMenu->addAction("Ausschneiden", this, [this] { CutButtonClick(); });
    cut->setObjectName("Ausschneiden");
    cut->setShortcut(QKeySequence("Ctrl+X"));
    QAction* copy = RTFPopupMenu->addAction("Kopieren", this, [this] { CopyButtonClick(); });
    copy->setObjectName("Kopieren");
    copy->setShortcut(QKeySequence("Ctrl+C"));
    QAction* paste = RTFPopupMenu->addAction("Einfügen", this, [this] { PasteWithPicture(); });
    paste->setObjectName("Einfuegen");
    paste->setShortcut(QKeySequence("Ctrl+V"));
    RTFPopupMenu->addSeparator();
    QAction* spacing = RTFPopupMenu->addAction("Zeilenabstand...", this, [this] { Zeilenabstand1Click(); });
    spacing->setObjectName("Zeilenabstand1");
    popup_ = RTFPopupMenu;

    // Called last because it needs the font list, the text and the ruler markers to exist.
    Reset();
}

// After loading, the ruler shows the caret paragraph's indents.
void TRTFEditor::SetRtf(const QString& rtf)
{
    rtf::Read(rtf, Text->document());
    SyncRuler();
}

QString TRTFEditor::Rtf() const
{
    return rtf::Write(Text->document());
}

// Only the viewport is repainted; the marks are drawn by RichTextEdit::paintEvent.
void TRTFEditor::SetExtentMarks(int x, int y)
{
    markX_ = x;
    markY_ = y;
    Text->viewport()->update();
}

void TRTFEditor::TextDragOver(const QPoint& position)
{
    Text->setFocus();
    Text->setTextCursor(Text->cursorForPosition(position));
}

void TRTFEditor::TextDragDrop()
{
    QTextCursor c = Text->textCursor();
    // DropText that starts as RTF is parsed; anything else is inserted as plain text.
    if (DropText.left(5) == "{\\rtf")
        rtf::Insert(DropText, c);
    else
        c.insertText(DropText);
    Text->setTextCursor(c);
}

void TRTFEditor::SetOnlyPDFFonts(bool v)
{
    onlyPdfFonts_ = v;
    FillFontList();
}

// Clears first, so it can run again when onlyPdfFonts_ changes. With PDF fonts only it offers just
// the three faces.
void TRTFEditor::FillFontList()
{
    FontName->clear();
    if (onlyPdfFonts_) {
        FontName->addItems({"Arial", "Times New Roman", "Courier New"});
        return;
    }
    QStringList families = QFontDatabase::families();
    families.sort();
    FontName->addItems(families);
}

void TRTFEditor::Reset()
{
    FillFontList();
    Text->clear();
    // If "Arial" is not in the list, findText gives -1 and nothing is selected, but the edit field
    // still shows Arial.
    FontName->setCurrentIndex(FontName->findText("Arial"));
    FontName->setEditText("Arial");
    {
        // Blocking the spin box keeps FontSizeChange from merging a size into the text while it is
        // being reset.
        const QSignalBlocker block(FontSize);
        FontSize->setValue(12);
    }
    QFont f = Text->document()->defaultFont();
    f.setPointSize(12);
    Text->document()->setDefaultFont(f);
    // Both the default font and the typing format get 12 points, so typed text matches the spin
    // box.
    QTextCharFormat size;
    size.setFontPointSize(12);
    Text->mergeCurrentCharFormat(size);
    SyncRuler();
}

// ------------------------------------------------------------ attributes

QTextCharFormat TRTFEditor::currentFormat() const
{
    return Text->currentCharFormat();
}

void TRTFEditor::applyCharFormat(const QTextCharFormat& format)
{
    // With a selection only the selected text changes.
    QTextCursor c = Text->textCursor();
    if (c.hasSelection()) {
        c.mergeCharFormat(format);
        return;
    }
    // The default attributes: the format of what is typed next; the text
    // already there keeps its own.
    Text->mergeCurrentCharFormat(format);
}

void TRTFEditor::CutButtonClick()
{
    Text->cut();
}

void TRTFEditor::CopyButtonClick()
{
    Text->copy();
}

void TRTFEditor::PasteButtonClick()
{
    PasteWithPicture();
}

void TRTFEditor::UndoButtonClick()
{
    Text->undo();
}

void TRTFEditor::PasteWithPicture()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    // Nothing happens when the clipboard is empty.
    if (!data || data->formats().isEmpty())
        return;
    if (data->hasImage()) {
        const QImage image = clipboard->image();
        if (!image.isNull())
            clipboard->setImage(image);   // the picture alone, without the formats offered with it
    }
    // paste goes through canInsertFromMimeData and insertFromMimeData, so a picture is inserted as
    // an image resource.
    Text->paste();
}

// Returns false when picturefile::read gives a nonzero result. Otherwise the picture goes through
// the clipboard and replaces what the clipboard held.
bool TRTFEditor::InsertPicture(const QString& fileName)
{
    QImage image;
    if (picturefile::read(ToDiskPath(fileName), image) != 0)
        return false;
    QGuiApplication::clipboard()->setImage(image);
    PasteWithPicture();
    return true;
}

void TRTFEditor::FontNameChange()
{
    if (EditorUpdating)
        return;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{FontName->currentText()});
    applyCharFormat(f);
}

void TRTFEditor::FontSizeChange()
{
    if (EditorUpdating)
        return;
    const int size = FontSize->value();
    // Resolving against the default font means a size the format leaves unset compares as the
    // document's default size.
    QFont current = currentFormat().font().resolve(Text->document()->defaultFont());
    // A size of 0, which the spin box allows, or the size already in use changes nothing.
    if (size <= 0 || size == current.pointSizeF())
        return;
    QTextCharFormat f;
    f.setFontPointSize(size);
    applyCharFormat(f);
}

void TRTFEditor::BoldButtonClick()
{
    if (EditorUpdating)
        return;
    QTextCharFormat f;
    f.setFontWeight(BoldButton->isChecked() ? QFont::Bold : QFont::Normal);
    applyCharFormat(f);
}

void TRTFEditor::ItalicButtonClick()
{
    if (EditorUpdating)
        return;
    QTextCharFormat f;
    f.setFontItalic(ItalicButton->isChecked());
    applyCharFormat(f);
}

void TRTFEditor::UnderlineButtonClick()
{
    if (EditorUpdating)
        return;
    QTextCharFormat f;
    f.setFontUnderline(UnderlineButton->isChecked());
    applyCharFormat(f);
}

void TRTFEditor::ColorButtonClick()
{
    if (EditorUpdating)
        return;
    const QTextCharFormat current = currentFormat();
    // Starts from black when the text has no colour of its own.
    const QColor start = current.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : current.foreground().color();
    std::optional<QColor> chosen;
    // A ColourChooser set from outside takes precedence. In unattended mode without one, no dialog
    // opens and nothing changes.
    if (ColourChooser) {
        chosen = ColourChooser(start);
    } else if (!Unattended()) {
        QColorDialog dialog(start, this);
        dialog.setObjectName("FontColorDialog");
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.selectedColor();
    }
    if (!chosen || !chosen->isValid())
        return;
    QTextCharFormat f;
    f.setForeground(*chosen);
    applyCharFormat(f);
}

void TRTFEditor::LeftAlignClick()
{
    // setAlignment applies to every paragraph the selection touches.
    if (!EditorUpdating)
        Text->setAlignment(Qt::AlignLeft);
}

void TRTFEditor::CenterAlignClick()
{
    if (!EditorUpdating)
        Text->setAlignment(Qt::AlignHCenter);
}

void TRTFEditor::RightAlignClick()
{
    if (!EditorUpdating)
        Text->setAlignment(Qt::AlignRight);
}

void TRTFEditor::BulletsButtonClick()
{
    if (EditorUpdating)
        return;
    QTextCursor c = Text->textCursor();
    // Checked: if the caret paragraph is in no list yet, a disc-bullet list is made for the
    // selection.
    if (BulletsButton->isChecked()) {
        if (!c.currentList())
            c.createList(QTextListFormat::ListDisc);
        return;
    }
    // Unchecked: every paragraph from the selection's first to its last leaves its list and loses
    // its indent. The loop stops at the last one, or at the end of the document.
    const QTextBlock first = Text->document()->findBlock(c.selectionStart());
    const QTextBlock last = Text->document()->findBlock(c.selectionEnd());
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (QTextList* list = b.textList()) {
            list->remove(b);
            QTextCursor bc(b);
            QTextBlockFormat bf = bc.blockFormat();
            bf.setIndent(0);
            bc.setBlockFormat(bf);
        }
        if (b == last)
            break;
    }
}

void TRTFEditor::TextSelectionChange()
{
    if (EditorUpdating)
        return;
    {
        // Held until the controls are set, so the change signals the setters raise reach handlers
        // that return at once.
        Updating updating;
        const QTextCharFormat cf = currentFormat();
        const QFont f = cf.font().resolve(Text->document()->defaultFont());
        BoldButton->setChecked(f.bold());
        ItalicButton->setChecked(f.italic());
        UnderlineButton->setChecked(f.underline());
        BulletsButton->setChecked(Text->textCursor().currentList() != nullptr);
        // Rounded to whole points; an unknown size (0 or less) shows as 10.
        int size = int(std::lround(f.pointSizeF()));
        if (size <= 0)
            size = 10;
        FontSize->setValue(size);
        // The first of the font families, else the font's family, is shown even when it is not in
        // the list (index -1).
        QString face = f.families().value(0);
        if (face.isEmpty())
            face = f.family();
        FontName->setCurrentIndex(FontName->findText(face));
        FontName->setEditText(face);
        const Qt::Alignment a = Text->alignment() & Qt::AlignHorizontal_Mask;
        LeftAlign->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight)));
        CenterAlign->setChecked((a & Qt::AlignHCenter) != 0);
        RightAlign->setChecked((a & Qt::AlignRight) != 0);
    }
    // Outside the Updating scope, because SyncRuler returns while EditorUpdating is set.
    SyncRuler();
}

void TRTFEditor::TextChange()
{
    // Acts only while the focus widget is the frame itself; it then gives the typing format the
    // spin box's size.
    if (QApplication::focusWidget() != this)
        return;
    if (FontSize->value() > 0) {
        QTextCharFormat f;
        f.setFontPointSize(FontSize->value());
        Text->mergeCurrentCharFormat(f);
    }
}

// ------------------------------------------------------------ commands

void TRTFEditor::ToolButton26Click()
{
    const std::optional<QString> answer = platform::inputText("Tabelle einfügen", "Anzahl der Spalten", "4");
    if (!answer)
        return;
    // ParseInt gives 0 for an unreadable answer, which the range check rejects.
    const int columns = ParseInt(*answer, 0);
    if (columns < 1 || columns > 15)
        return;
    // Places the right marker for the caret paragraph first, because its x sets the table's width.
    SyncRuler();
    QTextCursor c = Text->textCursor();
    rtf::Insert(rtfeditor::TableRtf(columns, RandRechts->x()), c);
    Text->setTextCursor(c);
}

void TRTFEditor::ToolButton32Click()
{
    // The filter is given as description|patterns pairs.
    const auto choice = platform::chooseOpenFile(
        "Bild einfügen", "Bilder|*.bmp;*.png;*.jpg;*.jpeg;*.gif|Alle Dateien|*.*", {}, {});
    if (!choice)
        return;
    if (!InsertPicture(choice->path))
        platform::showNotice(QString("Das Bild %1 kann nicht gelesen werden.").arg(choice->path),
                             platform::Icon::Error);
}

void TRTFEditor::ToolButton1Click()
{
    // The process id in the file name keeps two running programs from sharing the file.
    const QString path = QDir(TempFolder()).filePath(
        QString("RTFEditor%1.rtf").arg(QCoreApplication::applicationPid()));
    const atomicfile::WriteResult written = atomicfile::writeText(path, rtf::Write(Text->document()));
    if (!written) {
        platform::showNotice(written.message, platform::Icon::Error);
        return;
    }
    // The word processor edits the file; we wait for the program that opens it.
    Text->setEnabled(false);
    OpenInWordPad(path, true);
    Text->setEnabled(true);
    QString back;
    // The content is replaced only if the file could be read back. The file is removed in either
    // case.
    if (codepage::readAnsiFile(path, &back))
        rtf::Read(back, Text->document());
    QFile::remove(path);
}

void TRTFEditor::Zeilenabstand1Click()
{
    if (EditorUpdating)
        return;
    QTextBlockFormat bf = Text->textCursor().blockFormat();
    // The paragraph's current rule and spacing become the preset answer.
    const rtf::LineSpacing current = rtf::ParagraphLineSpacing(bf);
    LogDebug2(current.Rule, current.Spacing);
    const std::optional<QString> answer = platform::inputText(
        "Zeilenabstand", "Zeilenabstand:", rtfeditor::LineSpacingPreset(current.Rule, current.Spacing));
    if (!answer)
        return;
    const auto choice = rtfeditor::LineSpacingFromAnswer(*answer);
    if (!choice)
        return;
    QTextBlockFormat spacing;
    rtf::SetParagraphLineSpacing(spacing, {choice->Rule, choice->Spacing});
    // Only the line spacing is merged; the paragraphs' other properties stay as they are.
    Text->textCursor().mergeBlockFormat(spacing);
}

// ------------------------------------------------------------ the ruler

int TRTFEditor::RulerWidth() const
{
    return LinealPanel->width();
}

void TRTFEditor::placeRuler()
{
    // Level with the left edge of the text's client area, as wide as the text.
    const int left = Text->viewport()->mapTo(this, QPoint(0, 0)).x() - LinealParent->mapTo(this, QPoint(0, 0)).x();
    LinealPanel->setGeometry(std::max(0, left), 1, Text->width(), 35);
}

void TRTFEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRuler();
    SyncRuler();
}

void TRTFEditor::SyncRuler()
{
    if (EditorUpdating)
        return;
    // Markers are placed from the caret's paragraph. With leftMargin 24 and textIndent -8,
    // firstIndent is 12 points and leftIndent 6, so RandLinks2 goes to 16 pixels and RandLinks1 to
    // 24.
    const QTextBlockFormat bf = Text->textCursor().blockFormat();
    const int firstIndent = pixelsToPoints(bf.leftMargin() + bf.textIndent());
    const int leftIndent = pixelsToPoints(-bf.textIndent());
    const int rightIndent = pixelsToPoints(bf.rightMargin());
    RandLinks2->move(pointsToPixels(firstIndent), RandLinks2->y());
    RandLinks1->move(pointsToPixels(firstIndent + leftIndent), RandLinks1->y());
    // The box always sits under the left marker.
    RandLinks0->move(RandLinks1->x(), RandLinks0->y());
    // A negative right indent widens the ruler past the text so that the right marker can still be
    // reached. With no indent the marker sits 10 pixels from the ruler's right end.
    if (rightIndent < 0)
        LinealPanel->resize(Text->width() + 10 - int(rightIndent / 0.75), LinealPanel->height());
    RandRechts->move(RulerWidth() - 10 - int(rightIndent / 0.75), RandRechts->y());
    LinealPanel->update();
}

// The inverse of SyncRuler: RandLinks2 at 16 and RandLinks1 at 24 give 12 and 6 points, so
// leftMargin becomes 24 pixels and textIndent -8.
void TRTFEditor::ApplyRuler()
{
    {
        Updating updating;
        const int firstIndent = pixelsToPoints(RandLinks2->x());
        const int leftIndent = pixelsToPoints(RandLinks1->x()) - firstIndent;
        const int rightIndent = pixelsToPoints(RulerWidth() - 10 - RandRechts->x());
        QTextCursor c = Text->textCursor();
        // Tab stops are read before the format is written and are written back with it, so moving
        // an indent keeps them.
        const QList<int> tabs = TabStops();
        QTextBlockFormat bf = c.blockFormat();
        bf.setLeftMargin((firstIndent + leftIndent) / 0.75);
        bf.setTextIndent(-leftIndent / 0.75);
        bf.setRightMargin(rightIndent / 0.75);
        QList<double> absolute;
        for (int t : tabs)
            absolute << t / 0.75;
        rtf::SetAbsoluteTabs(bf, absolute);
        c.setBlockFormat(bf);
    }
    LinealPanel->update();
}

void TRTFEditor::RandLinksMouseMove(QWidget* marker, int x)
{
    // The marker's centre follows the mouse and never goes left of 0; the box then follows
    // RandLinks1.
    marker->move(std::max(0, x - MarkerWidth / 2), marker->y());
    RandLinks0->move(RandLinks1->x(), RandLinks0->y());
    ApplyRuler();
}

void TRTFEditor::RandLinks0MouseMove(int x)
{
    // The box moves RandLinks1 to itself and shifts RandLinks2 by the same amount, so the
    // first-line offset is kept. Both are then kept at least 30 pixels left of the right marker.
    const int before = RandLinks1->x();
    RandLinks0->move(std::max(0, x - MarkerWidth / 2), RandLinks0->y());
    RandLinks1->move(RandLinks0->x(), RandLinks1->y());
    RandLinks2->move(RandLinks2->x() + RandLinks1->x() - before, RandLinks2->y());
    for (QWidget* m : {RandLinks1, RandLinks2})
        if (m->x() > RandRechts->x() - 30)
            m->move(RandRechts->x() - 30, m->y());
    ApplyRuler();
}

void TRTFEditor::RandRechtsMouseMove(int x)
{
    // At most 10 pixels from the ruler's end and at least 30 pixels right of both left markers;
    // the left-marker limits come last, so they win when the limits conflict.
    int left = x - MarkerWidth / 2;
    left = std::min(left, RulerWidth() - 10);
    left = std::max(left, RandLinks1->x() + 30);
    left = std::max(left, RandLinks2->x() + 30);
    RandRechts->move(left, RandRechts->y());
    ApplyRuler();
}

QList<int> TRTFEditor::TabStops() const
{
    QList<int> out;
    // From the caret paragraph's absolute tabs, pixels turned into points.
    for (double px : rtf::AbsoluteTabs(Text->textCursor().blockFormat()))
        out << pixelsToPoints(px);
    return out;
}

void TRTFEditor::SetTabStops(const QList<int>& points)
{
    // Writes to the caret's paragraph, or to all paragraphs the selection touches.
    QTextCursor c = Text->textCursor();
    QTextBlockFormat bf = c.blockFormat();
    QList<double> px;
    for (int p : points)
        px << p / 0.75;
    rtf::SetAbsoluteTabs(bf, px);
    c.setBlockFormat(bf);
    LinealPanel->update();
}

namespace {

// The last of the stops (points) that lies within 6 pixels of x; -1 when none.
int lastStopNear(const QList<int>& stops, int x)
{
    int index = -1;
    for (int i = 0; i < stops.size(); ++i)
        if (std::abs(stops[i] / 0.75 - x) <= 6)
            index = i;
    return index;
}

} // namespace

void TRTFEditor::SetTabAt(int x)
{
    QList<int> tabs = TabStops();
    // A stop within 6 pixels of x moves to x. Otherwise a new one is added, up to 32. With stops
    // {36} (48 pixels), x = 100 adds 75 points, which gives {36, 75}.
    int index = lastStopNear(tabs, x);
    if (index < 0) {
        if (tabs.size() >= MaxTabStops)
            return;   // the paragraph holds no more
        tabs << 0;
        index = int(tabs.size()) - 1;
    }
    tabs[index] = pixelsToPoints(x);
    rtfeditor::SortTabStops(tabs);
    SetTabStops(tabs);
}

void TRTFEditor::RemoveTabAt(int x)
{
    QList<int> tabs = TabStops();
    const int index = lastStopNear(tabs, x);
    if (index < 0)
        return;
    // The stop is set to 0 points, not taken out of the list, so the list keeps its size.
    tabs[index] = 0;
    SetTabStops(tabs);
}

void TRTFEditor::LinealPanelMouseDown(int x)
{
    SetTabAt(x);
}

void TRTFEditor::LinealPanelMouseMove(int x, int y)
{
    // y at or below the ruler's height means the mouse was dragged under the ruler.
    if (y >= LinealPanel->height())
        RemoveTabAt(x);
    else
        SetTabAt(x);
}
