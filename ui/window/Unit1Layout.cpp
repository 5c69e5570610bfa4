#include "Unit1Layout.h"

#include "ClickableImage.h"
#include "FramePreview.h"
#include "GifDropList.h"
#include "MediaIcons.h"
#include "SplitterGrip.h"
#include "UnitConst.h"
#include "WindowTexts.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <vector>

namespace UnitConst = framesmith::UnitConst;

namespace {

// The designer's sizes, in logical pixels: Qt scales them with the desktop.
constexpr QSize clientSize(616, 496);
// Small enough for a 1280x900 screen at 200 %, with every command still in reach.
constexpr QSize windowMinimum(480, 360);
constexpr QSize titleBarAllowance(16, 40);
constexpr int gifListMinimumHeight = 60;
constexpr int commandRowHeight = 92;
constexpr int frameListMinimumWidth = 60;
constexpr int bottomBarHeight = 40;
constexpr QSize previewMinimum(200, 100);
// Shares of a larger window, in the designer's proportions: the GIF list and the browser row in height, the
// frame list and the preview in width.
constexpr int gifListGrowth = 163;
constexpr int browserGrowth = 201;
constexpr int frameListGrowth = 89;
constexpr int previewGrowth = 527;
constexpr int statusLineHeight = 14;
constexpr int progressBarHeight = 12;
constexpr int frameTotalWidth = 215;
constexpr int frameTotalMinimumWidth = 80;
constexpr int alignMargin = 3;
constexpr int designerPointSize = 8;
constexpr QSize dropDownMarkSize(19, 19);
// In the bottom bar's free stretch between the drop-down mark and the frame total.
constexpr QRect previousControlGeometry(276, 6, 25, 25);
constexpr QRect playControlGeometry(302, 6, 25, 25);
constexpr QRect nextControlGeometry(328, 6, 25, 25);
// The command row's buttons in the designer's places, which need its full width.
const std::array commandButtonPlaces{QRect(24, 21, 105, 25), QRect(137, 21, 105, 25), QRect(251, 21, 105, 25),
                                     QRect(364, 21, 105, 25), QRect(478, 21, 105, 25)};

// The designer's Tahoma where the desktop has it, elsewhere a face as narrow, at the size the desktop reads
// its text at: the user chose it, and the window's own dialogs follow it.
QFont windowFont() {
    QFont font(QStringLiteral("Tahoma"), designerPointSize);
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans Narrow"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setStyleHint(QFont::SansSerif);
    const qreal desktopSize = QApplication::font().pointSizeF();
    if (desktopSize > 0)
        font.setPointSizeF(desktopSize);
    return font;
}

// The buttons keep the designer's sizes; where the desktop's text is too large for a caption, that button's
// text alone is made as much smaller as it must, never below the designer's size.
void fitCaption(QPushButton& button) {
    constexpr int captionMargin = 8; // what the styles leave either side of a caption
    QFont font = button.font();
    while (font.pointSizeF() > designerPointSize &&
           QFontMetrics(font).horizontalAdvance(button.text()) + 2 * captionMargin > button.width())
        font.setPointSizeF(std::max<qreal>(designerPointSize, font.pointSizeF() - 0.5));
    button.setFont(font);
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

QToolButton* makeMediaControl(QWidget* parent, const char* name, QRect geometry) {
    auto* control = new QToolButton(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    control->setAutoRaise(true);
    control->setFocusPolicy(Qt::NoFocus);
    return control;
}

QLabel* makeCentredLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

Unit1Layout::Unit1Layout(QWidget& form, Unit1Controls& controls) : form_(form), controls_(controls) {
    form_.setObjectName(QStringLiteral("Form1"));
    const QFont font = windowFont();
    form_.setFont(font);
    form_.setMinimumSize(windowMinimum);
    form_.resize(clientSize);
    createControls();
    // Set on each control, not inherited: a stylesheet rule for a kind of control would give it the
    // application's font instead of the window's.
    for (QWidget* control : form_.findChildren<QWidget*>())
        control->setFont(font);
    for (QPushButton* button : form_.findChildren<QPushButton*>())
        fitCaption(*button);
    createActions();
    arrangeTabOrder();
    if (const QScreen* desktop = form_.screen()) {
        // The designer's size where it fits; on a small or highly scaled screen the window opens as large as
        // fits, its title bar included.
        form_.resize(clientSize.boundedTo(desktop->availableGeometry().size() - titleBarAllowance)
                         .expandedTo(windowMinimum));
        form_.move(desktop->availableGeometry().center() - form_.rect().center());
    }
}

void Unit1Layout::createControls() {
    createGifList();
    createFrameListAndPreview();
    // At the designer's size every part has its designer's size; a larger window is shared out among the
    // lists and the preview, the command row and the bottom bar keeping their heights.
    auto* browser = controls_.browserRow = new QHBoxLayout;
    browser->setContentsMargins(0, 0, 0, 0);
    browser->setSpacing(0);
    browser->addWidget(controls_.ListBox1, frameListGrowth);
    browser->addWidget(controls_.Panel2, previewGrowth);

    auto* window = controls_.windowRows = new QVBoxLayout(&form_);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(controls_.ListView1, gifListGrowth);
    window->addWidget(createCommandRow());
    window->addLayout(browser, browserGrowth);
    window->addWidget(createBottomBar());
    // Splitters between the GIF list and the browser, and between the frame list and the preview.
    new framesmith::ui::SplitterGrip(*window, 0, 2, *controls_.ListView1, form_);
    new framesmith::ui::SplitterGrip(*browser, 0, 1, *controls_.ListBox1, form_);
}

void Unit1Layout::createGifList() {
    GifDropList* list = controls_.ListView1 = new GifDropList(&form_);
    list->setObjectName(QStringLiteral("ListView1"));
    list->setMinimumHeight(gifListMinimumHeight);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    list->setColumnCount(3);
    list->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Path"), QString::fromLatin1(framesmith::WindowTexts::statusColumnText)});
    list->hideColumn(GifDropList::StatusColumn);
    list->horizontalHeader()->setMinimumSectionSize(0);
    list->setColumnWidth(GifDropList::CaptionColumn, 0);
    // The paths fill the view and long ones lose their middle, never their start or their name: a Path
    // column wider than the view scrolled sideways at a click, hiding the header and the start of every path.
    list->horizontalHeader()->setSectionResizeMode(GifDropList::PathColumn, QHeaderView::Stretch);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideMiddle);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(form_.fontMetrics().height() + 4);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are chosen whole: Tab goes on to the next control instead of walking a row's cells.
    list->setTabKeyNavigation(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);
    list->setShowGrid(false);
}

void Unit1Layout::createFrameListAndPreview() {
    QListWidget* frames = controls_.ListBox1 = new QListWidget(&form_);
    frames->setObjectName(QStringLiteral("ListBox1"));
    frames->setMinimumWidth(frameListMinimumWidth);
    frames->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    frames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    frames->setUniformItemSizes(true);

    FramePreview* preview = controls_.Panel2 = new FramePreview(&form_);
    preview->setObjectName(QStringLiteral("Panel2"));
    preview->setMinimumSize(previewMinimum);
    preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

QWidget* Unit1Layout::createCommandRow() {
    QFrame* row = controls_.Panel3 = new QFrame(&form_);
    row->setObjectName(QStringLiteral("Panel3"));
    row->setFixedHeight(commandRowHeight);
    // The buttons keep the designer's places; only the status lines follow the width of the window.
    controls_.Open = makeButton(row, "Open", "Open", commandButtonPlaces[0]);
    controls_.Button7 = makeButton(row, "Button7", "Select All", commandButtonPlaces[1]);
    controls_.Button4 = makeButton(row, "Button4", "Delete Selected", commandButtonPlaces[2]);
    controls_.Button5 = makeButton(row, "Button5", "Split Selected", commandButtonPlaces[3]);
    controls_.Button8 = makeButton(row, "Button8", "Cancel Split", commandButtonPlaces[4]);
    // Above the buttons, where the row has room, and only while a split runs.
    controls_.ProgressBar1 = new QProgressBar(row);
    controls_.ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    controls_.ProgressBar1->setTextVisible(false);
    controls_.ProgressBar1->hide();
    controls_.lblSplitProgressFrameTips = makeCentredLabel(row);
    controls_.lblSplitProgressGIFTips = makeCentredLabel(row);
    controls_.lblSplitProgressFrameTips->setObjectName(QStringLiteral("lblSplitProgressFrameTips"));
    controls_.lblSplitProgressGIFTips->setObjectName(QStringLiteral("lblSplitProgressGIFTips"));
    for (QLabel* line : {controls_.lblSplitProgressFrameTips, controls_.lblSplitProgressGIFTips}) {
        line->setFixedHeight(statusLineHeight);
        // They show file paths, and a name like "<b>.gif" is a name, not markup.
        line->setTextFormat(Qt::PlainText);
    }
    return row;
}

void Unit1Layout::placeCommandButtons(const Unit1Controls& controls) {
    // Narrower than the designer's row, the buttons close up and narrow alike, so that none is cut off.
    const double squeeze = std::min(1.0, double(controls.Panel3->width()) / clientSize.width());
    const std::array buttons{controls.Open, controls.Button7, controls.Button4, controls.Button5,
                             controls.Button8};
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        const QRect place = commandButtonPlaces[index];
        buttons[index]->setGeometry(int(place.x() * squeeze), place.y(), int(place.width() * squeeze),
                                    place.height());
    }
}

void Unit1Layout::placeStatusLines(const Unit1Controls& controls) {
    // Placed by hand rather than by a layout: a layout would be redone at every new text of a status line,
    // which a split sets after every frame, and measuring the word-wrapped lines was a sixth of a small
    // GIF's split.
    // Aligned to the bottom of the row with the designer's margins, the file line lowest.
    const QRect inside = controls.Panel3->contentsRect().marginsRemoved(
        QMargins(alignMargin, alignMargin, alignMargin, alignMargin));
    QRect line(inside.left(), inside.bottom() + 1 - statusLineHeight, inside.width(), statusLineHeight);
    controls.lblSplitProgressGIFTips->setGeometry(line);
    controls.ProgressBar1->setGeometry(inside.left(), inside.top(), inside.width(), progressBarHeight);
    line.translate(0, -(statusLineHeight + 2 * alignMargin));
    controls.lblSplitProgressFrameTips->setGeometry(line);
}

QWidget* Unit1Layout::createBottomBar() {
    QFrame* bar = controls_.Panel1 = new QFrame(&form_);
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setFixedHeight(bottomBarHeight);
    controls_.Button2 = makeButton(bar, "Button2", "Save Selected Frames", QRect(4, 6, 127, 25));
    controls_.Button3 = makeButton(bar, "Button3", "Save All Frames", QRect(137, 6, 96, 25));

    ClickableImage* mark = controls_.ImgList = new ClickableImage(bar);
    mark->setObjectName(QStringLiteral("ImgList"));
    mark->setGeometry(QRect(QPoint(251, 9), dropDownMarkSize));
    mark->setPixmap(QPixmap(QStringLiteral(":/icons/dropdown.png")));
    mark->setScaledContents(true);
    mark->setCursor(Qt::PointingHandCursor);
    mark->setContextMenuPolicy(Qt::CustomContextMenu);

    controls_.previousButton = makeMediaControl(bar, "previousFrameButton", previousControlGeometry);
    controls_.playButton = makeMediaControl(bar, "playButton", playControlGeometry);
    controls_.nextButton = makeMediaControl(bar, "nextFrameButton", nextControlGeometry);
    const QColor symbolColour = form_.palette().color(QPalette::ButtonText);
    controls_.previousButton->setIcon(mediaIcon(framesmith::ui::MediaSymbol::PreviousFrame, symbolColour));
    controls_.previousButton->setToolTip(QString::fromLatin1(framesmith::WindowTexts::previousFrameText));
    controls_.nextButton->setIcon(mediaIcon(framesmith::ui::MediaSymbol::NextFrame, symbolColour));
    controls_.nextButton->setToolTip(QString::fromLatin1(framesmith::WindowTexts::nextFrameText));

    QLabel* total = controls_.Label1 = makeCentredLabel(bar);
    total->setObjectName(QStringLiteral("Label1"));
    total->setMinimumWidth(frameTotalMinimumWidth);
    total->setMaximumWidth(frameTotalWidth);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(alignMargin, alignMargin, alignMargin, alignMargin);
    // The frame total gives way before it would cover the controls placed left of it.
    layout->addSpacing(nextControlGeometry.right() + 1 - alignMargin);
    layout->addStretch(1);
    // Its full width first, as long as the bar has room for it.
    layout->addWidget(total, frameTotalWidth);
    return bar;
}

void Unit1Layout::createActions() {
    namespace Texts = framesmith::WindowTexts;
    createMenu();
    controls_.keyboard.open = addCommand(form_, Texts::openCommandText, {QKeySequence::Open});
    controls_.keyboard.saveSelected =
        addCommand(form_, Texts::saveSelectedCommandText, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    controls_.keyboard.saveAll =
        addCommand(form_, Texts::saveAllCommandText, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    // Ctrl+A and Delete act on the list that has the focus: in the frame list Delete has no meaning.
    controls_.keyboard.selectAllFiles = addCommand(*controls_.ListView1, Texts::selectAllFilesCommandText,
                                                   {QKeySequence::SelectAll}, Qt::WidgetShortcut);
    controls_.keyboard.selectAllFrames = addCommand(*controls_.ListBox1, Texts::selectAllFramesCommandText,
                                                    {QKeySequence::SelectAll}, Qt::WidgetShortcut);
    controls_.keyboard.deleteRows = addCommand(*controls_.ListView1, Texts::deleteCommandText,
                                               {QKeySequence::Delete}, Qt::WidgetShortcut);
    createZoomActions();
    createWindowActions();
}

void Unit1Layout::createMenu() {
    controls_.PopupMenu1 = new QMenu(&form_);
    controls_.OnlineHelp1 = controls_.PopupMenu1->addAction(QString::fromLatin1(UnitConst::kMenuOnlineHelp));
    controls_.CheckForUpdate1 =
        controls_.PopupMenu1->addAction(QString::fromLatin1(UnitConst::kMenuCheckForUpdate));
    controls_.About1 = controls_.PopupMenu1->addAction(QString::fromLatin1(UnitConst::kMenuAbout));
    controls_.KeyboardShortcuts1 =
        controls_.PopupMenu1->addAction(QString::fromLatin1(framesmith::WindowTexts::shortcutsItem));
    controls_.PopupMenu1->addSeparator();
    controls_.SaveAsSpriteSheet1 =
        controls_.PopupMenu1->addAction(QString::fromLatin1(framesmith::WindowTexts::saveSpriteSheetItem));
    // The menu's keys work with the menu closed too.
    controls_.OnlineHelp1->setShortcut(QKeySequence(Qt::Key_F1));
    controls_.KeyboardShortcuts1->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Question), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Question)});
    for (QAction* item : {controls_.OnlineHelp1, controls_.KeyboardShortcuts1}) {
        form_.addAction(item);
        controls_.keyboard.listed << item;
    }
}

QAction* Unit1Layout::addCommand(QWidget& owner, const char* name, const QList<QKeySequence>& keys,
                                 Qt::ShortcutContext context) {
    auto* action = new QAction(QString::fromLatin1(name), &owner);
    action->setShortcuts(keys);
    action->setShortcutContext(context);
    owner.addAction(action);
    controls_.keyboard.listed << action;
    return action;
}

void Unit1Layout::createZoomActions() {
    namespace Texts = framesmith::WindowTexts;
    // The image viewers' keys, wherever the focus is: the preview itself takes no focus.
    KeyboardCommands& keyboard = controls_.keyboard;
    keyboard.zoomIn = addCommand(form_, Texts::zoomInCommandText,
                                 {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    keyboard.zoomOut = addCommand(form_, Texts::zoomOutCommandText, {QKeySequence::ZoomOut});
    keyboard.fit = addCommand(form_, Texts::fitCommandText, {QKeySequence(Qt::CTRL | Qt::Key_0)});
    keyboard.actualSize =
        addCommand(form_, Texts::actualSizeCommandText, {QKeySequence(Qt::CTRL | Qt::Key_1)});
}

void Unit1Layout::createWindowActions() {
    namespace Texts = framesmith::WindowTexts;
    KeyboardCommands& keyboard = controls_.keyboard;
    keyboard.fullScreen = addCommand(form_, Texts::fullScreenCommandText, {QKeySequence(Qt::Key_F11)});
    keyboard.escape = addCommand(form_, Texts::escapeCommandText, {QKeySequence(Qt::Key_Escape)});
    keyboard.closeWindow = addCommand(form_, Texts::closeCommandText, {QKeySequence(Qt::CTRL | Qt::Key_W)});
    keyboard.quit = addCommand(form_, Texts::quitCommandText, {QKeySequence(Qt::CTRL | Qt::Key_Q)});
}

void Unit1Layout::arrangeTabOrder() {
    // The designer's order: the bottom bar, the frame list, the GIF list, then the command row.
    const std::vector<QWidget*> order{controls_.Button2,   controls_.Button3, controls_.ListBox1,
                                      controls_.ListView1, controls_.Button4, controls_.Button5,
                                      controls_.Button7,   controls_.Button8, controls_.Open};
    for (std::size_t index = 1; index < order.size(); ++index)
        QWidget::setTabOrder(order[index - 1], order[index]);
}
