// SPDX-License-Identifier: MIT
#include "ui/app/mainwindow.h"

#include "core/canvas/document.h"
#include "ui/common/clicklabel.h"
#include "ui/common/cues.h"
#include "ui/common/messages.h"
#include "ui/common/form.h"
#include "ui/common/look.h"
#include "ui/common/settings.h"
#include "ui/common/shownpalette.h"
#include "ui/app/menutable.h"
#include "ui/editor/canvasview.h"
#include "ui/editor/editcommands.h"
#include "ui/editor/palette.h"
#include "ui/editor/surfacewidget.h"
#include "ui/editor/tools.h"
#include "ui/export/colorchecks.h"
#include "core/export/colorcheck.h"
#include "core/export/writers.h"
#include "core/imaging/pictureloader.h"
#include "ui/common/pictureload.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QResizeEvent>

namespace kpx {

namespace {

// The zoomed view's black frame, one pixel round the view, at the classic size.
constexpr QRect kViewFrame(113, 3, 470, 278);

} // namespace

// The client area, which tells the window when its size changes.
class ClientArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(QSize)> resized;
    // The minimum set in buildClient doubles as the preferred size, so a layout that asks gets the
    // classic size.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        if (resized) resized(e->size());
    }
};

// The order of the steps matters. buildClient creates the view, palette and tools that the
// connections name, buildMenu creates the actions that commandAction is asked for afterwards, and
// update_view comes last because showCanvas reads the ShowDowngrades entry.
MainWindow::MainWindow(Document &document, Cues &cues, QWidget *parent)
    : QMainWindow(parent), m_document(document), m_cues(cues)
{
    setObjectName(QStringLiteral("frmMain"));
    setProperty("helpContextId", 1000);
    setWindowTitle(QStringLiteral("KPX [Untitled]"));
    setFont(dialog_font(true));
    QIcon icon;
    for (int s : {16, 32, 48, 256}) icon.addPixmap(asset_pixmap(QStringLiteral("icon_%1").arg(s), QSize(s, s)));
    setWindowIcon(icon);

    buildClient();

    connect(m_view, &CanvasView::pressed, m_tools, &ToolController::press);
    connect(m_view, &CanvasView::moved, this, [this](int buttons, QPointF position, Qt::KeyboardModifiers modifiers) {
        showCoordinates(position);
        m_tools->move(buttons, position, modifiers);
    });
    connect(m_view, &CanvasView::released, m_tools, &ToolController::release);
    connect(m_tools, &ToolController::toolChanged, this, &MainWindow::showToolPictures);
    connect(m_tools, &ToolController::colorPicked, m_palette, &Palette::setColor);
    // One signal serves both: the view gets the new area, and the menu entries that need a
    // selection go on or off with it. An empty area means that nothing is selected.
    connect(m_tools, &ToolController::selectionChanged, this, [this](const QRect &area) {
        m_view->setSelection(area);
        enableSelectionCommands(!area.isEmpty());
    });
    // The window follows the document: the views its canvas, the thumbnail the picture the next
    // Undo returns to, the notice the colour check of each picture it receives, the caption its
    // title.
    connect(&m_document, &Document::changed, this, &MainWindow::showCanvas);
    connect(&m_document, &Document::historyChanged, this, &MainWindow::showUndoPicture);
    m_checks = new ColorChecks(m_document, this);
    connect(m_checks, &ColorChecks::noticeVisibilityChanged, this, &MainWindow::setNoticeVisible);
    connect(&m_document, &Document::titleChanged, this, &QWidget::setWindowTitle);

    buildMenu();
    // This has to follow buildMenu, which creates the Save action. The command has no handler, so
    // its enabled state is all that ever changes.
    connect(m_edit, &EditCommands::saveEnabledChanged, commandAction(Command::Save), &QAction::setEnabled);
    // Nothing is selected yet, so Cut, Delete and the two flips start switched off and wait for
    // the first selectionChanged with an area that is not empty.
    enableSelectionCommands(false);

    setAcceptDrops(true);
    // The window opens at its classic size; it may be enlarged and maximised, never made
    // smaller than that.
    resize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
    place_window(this, {26, 83});   // the client area's top-left corner lands near (26, 83) on the screen
    update_view();
}

// The client area: the canvas and its views, the palette, the tools and the notice, from rows
// in creation order (which is the order of stacking and of the tab chain).
void MainWindow::buildClient()
{
    auto *client = new ClientArea(this);
    client->setObjectName(QStringLiteral("frmMainClient"));
    client->setMinimumSize(ClientWidth, ClientHeight);
    // layoutClient reads m_view and the two lists filled at the end of this method. Qt holds back
    // the resize event of a hidden widget until it is shown, and by then they are complete.
    client->resized = [this](QSize size) { layoutClient(size); };
    client->setAutoFillBackground(true);
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    client->setPalette(pal);
    setCentralWidget(client);

    // The canvas at 1:1 and the zoomed view in its frame.
    Form form(client);
    m_sample = form.place(new SurfaceWidget(QStringLiteral("picSample"), client), {Control::Made, "picSample", "", {15, 8, 80, 48}});
    // One pixel inside kViewFrame on each side: 113 + 1, 3 + 1, 470 - 2 and 278 - 2. layoutClient
    // computes the same rectangle when the window has not grown, so the two have to be changed
    // together.
    m_view = form.place(new CanvasView(client), {Control::Made, "picEdit", "", {114, 4, 468, 276}});
    form.add({
        {Control::Bar, "", "", {113, 3, 1, 278}},
        {Control::Bar, "", "", {113, 3, 470, 1}},
        {Control::Bar, "", "", {582, 3, 1, 278}},
        {Control::Bar, "", "", {113, 280, 470, 1}},
        {Control::Label, "Label1", "Brush Size:", {11, 138, 43, 12}, Face::Small, 0, Qt::AlignRight | Qt::AlignVCenter},
    });
    // Each object is handed the one before: the tools take the palette's colours, and the edit
    // commands take the tools. buildToolButtons then connects keys to m_tools, so it has to come
    // after them.
    m_palette = new Palette(m_cues, client);
    m_tools = new ToolController(m_document, m_cues, m_palette->colors(), *this, this);
    m_edit = new EditCommands(m_document, *this, *m_tools, this);
    buildToolButtons(form);
    connect(m_palette, &Palette::brushSizeChanged, m_tools, &ToolController::setBrushSize);

    buildNotice(form);

    form.add({Control::Label, "Label7", "Undo To:", {18, 248, 40, 11}, Face::Small, 0, Qt::AlignLeft | Qt::AlignVCenter});
    m_undo = form.place(new SurfaceWidget(QStringLiteral("picUndo"), client), {Control::Made, "picUndo", "", {16, 263, 80, 48}});
    m_undo->setCursor(Qt::PointingHandCursor);
    // Going through runCommand gives a click on the thumbnail the same cue and handler as the menu
    // entry.
    connect(m_undo, &SurfaceWidget::clicked, this, [this] { runCommand(Command::Undo); });

    auto *mouse = static_cast<QLabel *>(form.add({Control::Picture, "Image1", "", {113, 283, 32, 32}}));
    show_picture(mouse, asset_pixmap(QStringLiteral("mouse"), {32, 32}), PictureKind::Decoration);
    // The picture covers rows 283 to 314 and the coordinates label starts at row 312, so they
    // overlap; at the bottom of the stack the picture stays behind it.
    mouse->lower();

    m_coordinates = static_cast<QLabel *>(
        form.add({Control::Label, "lblCoordinates", "0,0", {112, 312, 33, 11}, Face::Small, 0, Qt::AlignHCenter | Qt::AlignVCenter}));

    // Never shown: the resample trigger and the switch pictures the preferences copy.
    // imgSwitch5u: the switch on (lamp lit); imgSwitch5d: the switch off.
    form.add({
        {Control::Button, "cmdDither", "D!", {}, Face::Inherit, Hidden},
        {Control::Picture, "imgSwitch5u", "", {}, Face::Inherit, Hidden},
        {Control::Picture, "imgSwitch5d", "", {}, Face::Inherit, Hidden},
    });
    // The order counts for readers of m_switches: the lit switch is at index 0, the unlit one at
    // index 1.
    for (const auto &[name, picture] : {std::pair{"imgSwitch5u", "switch_on"}, std::pair{"imgSwitch5d", "switch_off"}}) {
        auto *sw = form.get<QLabel>(name);
        show_picture(sw, asset_pixmap(QString::fromLatin1(picture), {32, 32}), PictureKind::Decoration);
        m_switches << sw;
    }

    // What follows the window's size: the view and its frame grow with it; what lies below the
    // view (the mouse, the readout, the colour swatches) keeps its distance from the bottom.
    for (QWidget *w : client->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // The classic geometry noted here is the reference for each later layout, so the loop has
        // to run after the children are placed and before any of them is moved.
        const QRect at = w->geometry();
        if (w == m_view) continue;
        // The frame bars are known by their empty object name; the name test is needed because a
        // QLabel is a QFrame too. The left limit is 112, one pixel outside the frame, so that the
        // coordinates label at x 112 passes the second test, while the undo thumbnail at x 16
        // fails it and stays put.
        if (qobject_cast<QFrame *>(w) && w->objectName().isEmpty() && at.left() >= kViewFrame.left() - 1)
            m_frameBars << std::pair{w, at};
        else if (at.top() > kViewFrame.bottom() && at.left() >= kViewFrame.left() - 1)
            m_belowView << std::pair{w, at};
    }
}

// Places are worked out from the noted classic geometry and not from the current one, so repeated
// resizing adds up no error and shrinking back restores each place exactly.
void MainWindow::layoutClient(QSize size)
{
    // A size below the classic one counts as no growth. A client 100 wider and 50 taller gives
    // (100, 50), and the view goes from 468 x 276 to 568 x 326 at the same corner.
    const QSize grown = (size - QSize(ClientWidth, ClientHeight)).expandedTo({0, 0});
    const int dx = grown.width(), dy = grown.height();
    m_view->setGeometry(QRect(kViewFrame.topLeft() + QPoint(1, 1), kViewFrame.size() - QSize(2, 2) + grown));
    for (const auto &[bar, at] : std::as_const(m_frameBars)) {
        // The left and top edges grow; the right edge moves right, the bottom edge down.
        QRect place = at;
        // A bar one pixel wide is a left or right edge, and its position tells which. With a
        // growth of (100, 50) the right edge {582, 3, 1, 278} becomes {682, 3, 1, 328}, while the
        // left edge stays at x 113 and just gets longer.
        if (at.width() == 1 && at.left() > kViewFrame.left()) place.translate(dx, 0);
        if (at.height() == 1 && at.top() > kViewFrame.top()) place.translate(0, dy);
        if (at.width() == 1) place.setHeight(at.height() + dy);
        else place.setWidth(at.width() + dx);
        bar->setGeometry(place);
    }
    // Only the height counts here: these widgets move down with the bottom edge and keep their
    // distance from the left.
    for (const auto &[w, at] : std::as_const(m_belowView)) w->setGeometry(at.translated(0, dy));
}

void MainWindow::buildToolButtons(Form &form)
{
    // One button per row of the tool table, with the option button it sits over, and its key.
    const std::span<const ToolSpec> tools = tool_table();
    // The index i ties the tool table, m_toolOptions and m_toolButtons together. showToolPictures
    // walks all three with one index, so each pass has to append exactly one option and one
    // button.
    for (int i = 0; i < int(tools.size()); ++i) {
        const QRect place(tools[i].button, kToolButtonSize);
        // The names are held in variables because the form rows take bare pointers from constData,
        // which are valid only while the arrays live.
        const QByteArray option = "optTool_" + QByteArray::number(i), name = "picToolSwitch_" + QByteArray::number(i);
        m_toolOptions << static_cast<QRadioButton *>(form.add({Control::Option, option.constData(), "", place.adjusted(1, 1, -1, -1)}));
        auto *button = form.place(new ClickLabel(form.parent()), {Control::Made, name.constData(), "", place});
        button->onClick = [this, i] { m_tools->selectTool(i); };
        button->setToolTip(tool_tip(tools[i]));
        m_toolButtons << button;
        auto *key = new QShortcut(QKeySequence(QString(QChar::fromLatin1(tools[i].key))), this);
        key->setObjectName(QStringLiteral("keyTool_%1").arg(i));
        connect(key, &QShortcut::activated, this, [this, i] { m_tools->selectTool(i); });
    }
    for (const ToolKey &k : tool_keys()) {
        auto *key = new QShortcut(QKeySequence(QString::fromLatin1(k.key)), this);
        key->setObjectName(QStringLiteral("key") + QString::fromLatin1(k.key));
        connect(key, &QShortcut::activated, m_tools, k.run);
    }
    // The toolChanged connection is made after buildClient has returned, so the first tool is
    // shown as pressed by hand. This needs the buttons to exist already.
    showToolPictures(0);
}

void MainWindow::showToolPictures(int selected)
{
    for (int i = 0; i < m_toolButtons.size(); ++i) {
        const QString word = QString::fromLatin1(tool_table()[i].word);
        show_picture(m_toolButtons[i], asset_pixmap(QStringLiteral("tool_%1_%2").arg(word, i == selected ? "down" : "up"), kToolButtonSize),
                     PictureKind::Decoration);
        m_toolOptions[i]->setChecked(i == selected);
    }
}

// Goes by the needsSelection flag, so a new command follows the selection through its row alone.
// The action is used without a check, so a flagged command must also have a menu entry.
void MainWindow::enableSelectionCommands(bool selected)
{
    for (const CommandRow &row : command_table())
        if (row.needsSelection) commandAction(row.command)->setEnabled(selected);
}

void MainWindow::buildNotice(Form &form)
{
    auto *panel = form.place(new ClickLabel(form.parent()), {Control::Made, "imgDitherNeeded", "", {9, 192, 94, 45}});
    panel->setCursor(Qt::PointingHandCursor);
    Form inPanel(panel);
    const std::pair<const char *, FormRow> parts[] = {
        {"Color reduction needed.", {Control::Made, "lblDitherNeeded", "", {3, 0, 91, 13}, Face::Small}},
        {"(click here)", {Control::Made, "lblClickHere", "", {45, 36, 43, 11}, Face::Small}},
        // Below the first line, left of "(click here)".
        {"", {Control::Made, "imgNoticeIcon", "", {3, 13, 32, 32}, Face::Small}},
    };
    for (const auto &[caption, row] : parts) {
        // The labels belong to the panel and outlive the local form. Each gets the same handler as
        // the panel, so a click works whichever of these widgets receives it.
        auto *part = inPanel.place(new ClickLabel(QString::fromLatin1(caption), panel), row);
        part->onClick = [this] { runCommand(Command::Resample); };
    }
    panel->onClick = [this] { runCommand(Command::Resample); };
    show_picture(inPanel.get<QLabel>("imgNoticeIcon"), asset_pixmap(QStringLiteral("notice"), {32, 32}), PictureKind::Decoration);
    // Hidden until ColorChecks asks for it through noticeVisibilityChanged, which the constructor
    // connects later.
    panel->hide();
    m_notice = panel;
}

// Makes one pass over kMenu, then appends the export formats and the display palettes from their
// own tables. A submenu must stand in kMenu before the entries that name it as parent, since the
// lookup knows just the menus made so far.
void MainWindow::buildMenu()
{
    QHash<QString, QMenu *> menus;
    for (const MenuEntry &e : kMenu) {
        const QString name = QString::fromLatin1(e.name);
        // No parent is fine for a submenu, which then goes on the menu bar. A plain entry or
        // separator uses the pointer unchecked and so must name a menu that exists.
        QMenu *parent = e.parent ? menus.value(QString::fromLatin1(e.parent)) : nullptr;
        if (e.submenu) {
            QMenu *menu = parent ? parent->addMenu(QString::fromLatin1(e.caption))
                                 : menuBar()->addMenu(QString::fromLatin1(e.caption));
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            menus.insert(name, menu);
            m_actions.insert(name, menu->menuAction());
            continue;
        }
        QAction *a = QString::fromLatin1(e.caption) == QLatin1String("-") ? parent->addSeparator()
                                                                          : parent->addAction(QString::fromLatin1(e.caption));
        a->setObjectName(name);
        if (e.shortcut && e.altShortcut)
            a->setShortcuts({QKeySequence(QString::fromLatin1(e.shortcut)), QKeySequence(QString::fromLatin1(e.altShortcut))});
        else if (e.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
        a->setVisible(e.visible);
        a->setEnabled(e.enabled);
        m_actions.insert(name, a);
        if (e.command == Command::None) continue;
        // Several entries share OpenRecent, so they go into a list whose order matches the recent
        // files. Other commands have one slot each, and a second entry for the same command would
        // take the slot from the first.
        if (e.command == Command::OpenRecent) m_recentEntries << a;
        else m_commandActions[size_t(e.command)] = a;
        const CommandArg arg{.index = e.index};
        a->setCheckable(e.checkable);
        // A checkable entry listens to toggled, which setChecked also emits when the state
        // changes; that is how restoring the grid setting reaches the view. The triggered signal
        // is not emitted by setChecked.
        if (e.checkable)
            connect(a, &QAction::toggled, this, [this, c = e.command, arg] { runCommand(c, arg); });
        else
            connect(a, &QAction::triggered, this, [this, c = e.command, arg] { runCommand(c, arg); });
    }
    QMenu *exportMenu = menus.value(QStringLiteral("mnuExport"));
    for (const ExportFormatInfo &info : export_formats()) {
        QAction *a = exportMenu->addAction(QString::fromLatin1(info.menuCaption));
        a->setObjectName(QString::fromLatin1(info.menuName));
        m_actions.insert(a->objectName(), a);
        // One row serves all formats: the format travels as the index, and the handler turns it
        // back into an ExportFormat.
        connect(a, &QAction::triggered, this, [this, f = info.format] { runCommand(Command::Export, {.index = int(f)}); });
    }
    QMenu *paletteMenu = menus.value(QStringLiteral("mnuDisplayPalette"));
    auto *palettes = new QActionGroup(paletteMenu);
    for (const DisplayPalette &p : kDisplayPalettes) {
        QAction *a = paletteMenu->addAction(QString::fromLatin1(p.caption));
        a->setObjectName(QStringLiteral("mnuDisplayPalette_%1").arg(int(p.id)));
        a->setCheckable(true);
        a->setChecked(p.id == shown_palette());
        palettes->addAction(a);
        m_actions.insert(a->objectName(), a);
        // This uses triggered although the entry is checkable: the setChecked in the follower
        // below then updates the mark without running the command again.
        connect(a, &QAction::triggered, this, [this, id = p.id] { runCommand(Command::DisplayPalette, {.index = int(id)}); });
    }
    // The switches show the palette however it was chosen (the menu, the settings file).
    ShownPalette::follow(this, [this] {
        if (QAction *a = m_actions.value(QStringLiteral("mnuDisplayPalette_%1").arg(int(shown_palette())))) a->setChecked(true);
    });
}

void MainWindow::runCommand(Command command, const CommandArg &arg)
{
    if (command == Command::None) return;
    const CommandRow &row = command_row(command);
    if (row.cue) m_cues.play(*row.cue);
    // Nothing runs for a row without a handler, such as Save, or for an application row before the
    // application has joined. The context refers to this window and to the caller's argument, so a
    // handler must not keep it after returning.
    if (row.run && (m_application || !row.needsApplication)) row.run({*this, m_application, arg});
}

void MainWindow::showRecentFiles(const QStringList &files)
{
    // The entries made by buildMenu are reused, so their number is the limit: files beyond it are
    // not listed, and entries beyond the files are hidden.
    for (int i = 0; i < m_recentEntries.size(); ++i) {
        QAction *entry = m_recentEntries[i];
        entry->setVisible(i < files.size());
        // Qt reads a single & as the mark of the access key, so those in the path are doubled on a
        // copy: R&D.png in first place is shown from the text "&1 R&&D.png".
        if (i < files.size())
            entry->setText(QStringLiteral("&%1 ").arg(i + 1) + QString(files[i]).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    m_actions.value(QStringLiteral("sepRecent"))->setVisible(!files.isEmpty());
}

void MainWindow::update_view()
{
    showCanvas();
    showUndoPicture();
}

void MainWindow::showCanvas()
{
    // The view gets its own copy, so drawing on the document's canvas does not alter the picture
    // it holds; a change arrives with the next call of this method.
    m_view->setPicture(m_document.canvas().copy());
    // The marks are worked out again for each canvas shown, and an empty list takes them away when
    // the entry is off. Switching the entry runs update_view, which comes back here.
    m_view->setMarkedCells(commandAction(Command::ShowDowngrades)->isChecked() ? downgraded_cells(m_document.canvas())
                                                                                  : QList<QPoint>());
    m_sample->setPicture(m_document.canvas().copy());
}

void MainWindow::showUndoPicture()
{
    m_undo->setPicture(m_document.undoPicture());
}

void MainWindow::setNoticeVisible(bool visible)
{
    m_notice->setVisible(visible);
}

bool MainWindow::noticeVisible() const
{
    // isHidden looks at the notice's own state and gives the right answer before the window is
    // shown, when isVisible would still be false.
    return !m_notice->isHidden();
}

std::optional<QImage> MainWindow::runTextDialog(QPoint origin)
{
    // Without a dialog handler the result is the empty optional, so a window on its own can call
    // this too.
    if (!textDialog) return std::nullopt;
    return textDialog(origin, m_palette->colors());
}

QSize MainWindow::keptClientSize() const
{
    // normalGeometry is the place the window returns to when it is no longer maximised, so a
    // maximised window still saves its ordinary size. Before the window is shown, the client's
    // current size is used instead.
    const QRect normal = normalGeometry();
    if (!isVisible() || normal.isEmpty()) return centralWidget()->size();
    return (normal.size() - QSize(0, menuBar()->height())).expandedTo({ClientWidth, ClientHeight});
}

void MainWindow::restoreClientSize(QSize size)
{
    const QSize client = size.expandedTo({ClientWidth, ClientHeight});
    resize(client + QSize(0, menuBar()->sizeHint().height()));
    // The settings restore width and height one after the other, and each setter reads the other
    // value back through keptClientSize. Before the window is shown that is the central widget's
    // size, so without this line the second setter would undo the first.
    centralWidget()->resize(client);   // laid out now, before the window is shown
}

// Each pair is a getter and a setter. The number setters return false for a value they do not
// accept and then change nothing. The functions hold this window's pointer, so the binding must
// not use them after the window is gone.
void MainWindow::bindSettings(SettingsBinding &binding)
{
    binding.windowWidth = {[this] { return keptClientSize().width(); }, [this](int v) {
                               if (v <= 0) return false;
                               restoreClientSize({v, keptClientSize().height()});
                               return true;
                           }};
    binding.windowHeight = {[this] { return keptClientSize().height(); }, [this](int v) {
                                if (v <= 0) return false;
                                restoreClientSize({keptClientSize().width(), v});
                                return true;
                            }};
    binding.windowMaximized = {[this] { return isMaximized() ? 1 : 0; }, [this](int v) {
                                   if (v != 0 && v != 1) return false;
                                   // Just the maximised flag is set or cleared; the other window
                                   // states keep their value.
                                   setWindowState(v ? windowState() | Qt::WindowMaximized : windowState() & ~Qt::WindowMaximized);
                                   return true;
                               }};
    binding.zoom = {[this] {
                        const double kept = m_view->keptZoom();
                        // A kept zoom that is not above zero is written as the word fit; others
                        // keep four significant digits, so 1.23456 is saved as 1.235.
                        return kept > 0 ? QString::number(kept, 'g', 4) : QStringLiteral("fit");
                    },
                    [this](const QString &v) {
                        bool ok = false;
                        const double kept = v.trimmed().toDouble(&ok);
                        // The word fit does not parse as a number, so ok is false and 0.0 is
                        // passed, which the getter writes as fit again. Zero, negative numbers and
                        // values above MaxZoom end the same way.
                        m_view->restoreZoom(ok && kept > 0 && kept <= CanvasView::MaxZoom ? kept : 0.0);
                    }};
    binding.grid = {[this] { return commandAction(Command::Grid)->isChecked() ? 1 : 0; }, [this](int v) {
                        if (v != 0 && v != 1) return false;
                        commandAction(Command::Grid)->setChecked(v == 1);
                        return true;
                    }};
}

bool MainWindow::mayDropChanges()
{
    if (!m_document.isModified()) return true;
    switch (ask_unsaved_changes(this, m_document.fileTitle())) {
    case UnsavedChoice::SaveAs:
        // The picture may go only if the save returns true. With no saveAs handler set, or a save
        // that returns false, the caller has to leave the picture alone.
        return saveAs && saveAs();
    case UnsavedChoice::Discard:
        return true;
    case UnsavedChoice::Cancel:
        break;
    }
    return false;
}

void MainWindow::showCoordinates(QPointF position)
{
    const QPoint cell = m_view->cellAt(position);
    const QString text = number_text(cell.x()) + QLatin1Char(',') + number_text(cell.y());
    // The pointer moves far more often than the cell under it changes, so the label is touched
    // just when the text differs.
    if (text != m_lastCoordinates) {
        m_coordinates->setText(text);
        m_lastCoordinates = text;
    }
}

namespace {

// The first local file of a drop, if any.
QString dropped_file(const QMimeData *mime)
{
    // Web addresses are skipped. A picture dragged out of a browser may carry just such an
    // address, gives an empty string here and goes on to the picture data.
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

// Picture data of a drop (a picture dragged out of a browser), decoded by the picture reader.
QImage dropped_picture(QWidget *parent, const QMimeData *mime)
{
    return load_mime_picture(parent, mime, false).value();
}

// Judges by what the drop offers, without decoding it, since this runs while the drag is still
// under way. dropEvent may yet find that the data gives no picture.
bool has_picture(const QMimeData *mime)
{
    if (!dropped_file(mime).isEmpty() || mime->hasImage()) return true;
    for (const QString &format : mime->formats())
        if (format.startsWith(QLatin1String("image/"))) return true;
    return false;
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends no drop event for a drag that was not accepted on entry, so has_picture has to let
    // through what dropEvent can handle.
    if (has_picture(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    // A local file goes before picture data when a drop carries both. Opening it replaces the
    // picture and so asks about unsaved changes first; picture data is pasted without that
    // question.
    if (const QString file = dropped_file(mime); !file.isEmpty()) {
        event->acceptProposedAction();
        runCommand(Command::OpenDropped, {.path = file});
        return;
    }
    const QImage picture = dropped_picture(this, mime);
    if (picture.isNull()) return;
    event->acceptProposedAction();
    runCommand(Command::PasteDropped, {.picture = picture});
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    // Closing the window by any means ends the program through its one way out.
    e->ignore();
    // The event is already ignored at this point, so returning keeps the window open.
    if (!mayDropChanges()) return;
    // With a quitProgram handler the event stays ignored and the handler does the ending. A window
    // on its own has none, so the event is accepted and the window just closes.
    if (quitProgram) quitProgram();
    else e->accept();
}

} // namespace kpx
