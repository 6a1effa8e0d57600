/*
 * Builds the main window's fixed-size layout of labels, query row, format radio buttons, tabbed
 * result grid and folder row, and wires their signals to the form's handlers and to the download,
 * preview and row-menu commands. The constructor builds the controls first, then the Esc
 * shortcuts, the desktop notifier and the batch notice, and calls FormCreate last. Activation, or
 * the first show when no activation follows, runs FormActivate, which fills the download folder
 * and reapplies the grid colours. closeEvent lets FormClose veto the close; otherwise it stops the
 * preview, ends the search wait loop and hides the wait window.
 */
#include "ui/forms/mainUnit.h"

#include "rules/site/siteAddresses.h"
#include "rules/tracks/resultList.h"
#include "rules/versionInfo.h"
#include "ui/commands/downloadBatchNotice.h"
#include "ui/commands/downloadCommands.h"
#include "ui/commands/previewCommands.h"
#include "ui/commands/rowMenu.h"
#include "ui/desktop/desktopNotifier.h"
#include "ui/forms/appearance.h"
#include "ui/forms/settingsUnit.h"
#include "ui/forms/waitUnit.h"
#include "ui/forms/windowPlacement.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/resultGrid.h"
#include "update/webUpdate.h"

#include <QCloseEvent>

#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

// Set by the first main form constructed and reset to null by that same form's destructor; any
// later instance leaves it untouched.
T_mainForm *_mainForm = nullptr;

namespace {

// A label that runs a handler when clicked.
class ClickableLabel final : public QLabel
{
public:
    // The pointing-hand cursor marks the label as a link; NoFocus keeps it out of keyboard focus,
    // so only the mouse triggers it.
    ClickableLabel(const QString &text, QWidget *parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLabel::mouseReleaseEvent(event);
        // The handler runs only when the release happens inside the label, so pressing and then
        // dragging off the label cancels the click, as with a push button.
        if (rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// The font is taken by value and the altered copy returned, so the caller's base font stays
// unchanged; italic is off unless asked for.
QFont styled(QFont font, bool bold, bool underline, bool italic = false)
{
    font.setBold(bold);
    font.setUnderline(underline);
    font.setItalic(italic);
    return font;
}

// Both WindowText and ButtonText are set so that one call colours plain labels and buttons, such
// as the radio buttons, alike.
void colourText(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    widget->setPalette(p);
}

} // namespace

// The hint list leaves out the maximise button; with the fixed size set below, the window can't be
// resized.
T_mainForm::T_mainForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    // Registers the compiled resources, which the ":/icons/..." paths used in buildSearchRow need
    // before they can load.
    Q_INIT_RESOURCE(belvox);
    if (!_mainForm)
        _mainForm = this;
    setWindowTitle(VersionInfo::ProductName());
    // Every control is placed at absolute pixel positions inside 749 by 575, so the window keeps
    // exactly that size.
    setFixedSize(749, 575);
    setFont(Appearance::tahoma(11));
    Appearance::fillBackground(this, Appearance::WindowColour);

    // Must precede the batch notice below, which takes *AdvStringGrid, created only by buildGrid.
    buildLayout();
    m_cancelSearchKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelSearchKey->setEnabled(false); // only while a search runs
    connect(m_cancelSearchKey, &QShortcut::activated, this, [this] { CancelSearch(); });
    // A search stops the preview before it takes Esc, so one key never means both.
    m_stopPreviewKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_stopPreviewKey->setEnabled(false);
    connect(m_stopPreviewKey, &QShortcut::activated, this, [this] { previews().stop(); });
    // The preview's Esc shortcut is live exactly while a preview is active, following each
    // activeChanged signal.
    connect(&previews(), &PreviewCommands::activeChanged, m_stopPreviewKey, &QShortcut::setEnabled);
    buildRingtoneShortcut();
    m_notifier = std::make_unique<DesktopNotifier>();
    m_batchNotice = std::make_unique<DownloadBatchNotice>(*this, *AdvStringGrid, *m_notifier);
    connect(&downloads(), &DownloadCommands::downloadEnded, m_batchNotice.get(),
            [this](bool cancelled) {
                // Downloads stopped by a close are no news.
                if (!downloads().refusingNewDownloads())
                    m_batchNotice->downloadEnded(cancelled);
            });
    // Runs last, once WebUpdate1 and every control exist, because it configures WebUpdate1 and
    // starts its update check.
    FormCreate();
}

T_mainForm::~T_mainForm()
{
    if (_mainForm == this)
        _mainForm = nullptr;
}

// Every control is a child of MainPanel, which covers the whole window in the panel colour.
// buildPager must come before buildGrid because the grid is parented to the pager's first page,
// and buildTabOrder needs every control it orders to exist already.
void T_mainForm::buildLayout()
{
    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    MainPanel->setGeometry(0, 0, 749, 575);
    Appearance::fillBackground(MainPanel, Appearance::PanelColour);

    buildLabels();
    buildNoticeLine();
    buildSearchRow();
    buildPager();
    buildGrid();
    buildFolderRow();
    buildFormatChoice();
    buildTabOrder();

    // Created here so that FormCreate, called at the end of the constructor, finds it ready to
    // configure.
    WebUpdate1 = std::make_unique<WebUpdate>();
}

void T_mainForm::buildLabels()
{
    const QFont base = Appearance::tahoma(11);

    LinkHTMLabel = new QLabel(
        QStringLiteral("Enter artist name or song title to search ringtone for:"), MainPanel);
    LinkHTMLabel->setFont(styled(base, false, true));
    LinkHTMLabel->move(21, 42);
    LinkHTMLabel->setFixedHeight(16);
    // Fits the width to the text while the height stays at the fixed 16 pixels set above.
    LinkHTMLabel->adjustSize();

    // Shows the home page address and opens it in the desktop browser when clicked.
    SiteLabel = new ClickableLabel(HomePageUrl(), MainPanel, [this] { SiteLabelClick(); });
    SiteLabel->setFont(styled(base, true, true));
    colourText(SiteLabel, Appearance::Maroon);
    SiteLabel->setGeometry(509, 11, 216, 13);
    // Right alignment keeps the text's right edge at x 725 (509 + 216) whatever its length.
    SiteLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    ExampleHTMLabel = new QLabel(QStringLiteral("Example:"), MainPanel);
    ExampleHTMLabel->setFont(Appearance::tahoma(9));
    colourText(ExampleHTMLabel, Qt::black);
    ExampleHTMLabel->setGeometry(374, 83, 41, 17);

    SaveToHTMLabel = new QLabel(QStringLiteral("Your default download location is:"), MainPanel);
    SaveToHTMLabel->setFont(styled(base, false, true));
    SaveToHTMLabel->move(22, 528);
    SaveToHTMLabel->setFixedHeight(17);
    SaveToHTMLabel->adjustSize();

    OpenLabel = new ClickableLabel(QStringLiteral("Open folder..."), MainPanel,
                                   [this] { OpenLabelClick(); });
    OpenLabel->setFont(styled(base, true, true));
    colourText(OpenLabel, Appearance::Maroon);
    // Right edge fixed at 724; a wider substitute font grows it to the left.
    OpenLabel->adjustSize();
    // For example, text rendered 80 pixels wide gives a label from x 644 to 724; text narrower
    // than 74 still gets width 74, starting at x 650.
    const int openWidth = std::max(74, OpenLabel->width());
    OpenLabel->setGeometry(724 - openWidth, 528, openWidth, std::max(13, OpenLabel->height()));
}

void T_mainForm::buildNoticeLine()
{
    // Beside the format choice, right-aligned to the grid's edge.
    NoticeLabel = new QLabel(MainPanel);
    NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    // Ends at x 725, the same right edge as the pager (21 + 704).
    NoticeLabel->setGeometry(250, 104, 475, 17);
    NoticeLabel->setFont(Appearance::tahoma(9));
    NoticeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Its reasons may quote a server or a decoder: never read as markup.
    NoticeLabel->setTextFormat(Qt::PlainText);
    colourText(NoticeLabel, Appearance::Maroon);
    NoticeLabel->hide();
    // A single-shot 8-second timer hides the notice; showNotice restarts it, so each new notice is
    // shown for the full 8 seconds.
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(8000);
    connect(m_noticeTimer, &QTimer::timeout, NoticeLabel, &QLabel::hide);
}

void T_mainForm::buildSearchRow()
{
    LinkAdvEdit = new QLineEdit(MainPanel);
    LinkAdvEdit->setObjectName(QStringLiteral("LinkAdvEdit"));
    LinkAdvEdit->setGeometry(21, 64, 538, 19);
    // Queries are capped at 255 characters.
    LinkAdvEdit->setMaxLength(255);
    LinkAdvEdit->setFrame(false);
    Appearance::creamBase(LinkAdvEdit);
    LinkAdvEdit->setAccessibleName(QStringLiteral("Artist name or song title"));
    // Enter in the query box starts the same search as the Search button.
    connect(LinkAdvEdit, &QLineEdit::returnPressed, this, [this] { SearchAdvGlowButtonClick(); });

    // A read-only, frameless field on a transparent background, so it reads as text, yet its
    // example can be selected and copied.
    ExampleAdvEdit = new QLineEdit(QStringLiteral("Yellow Submarine The Beatles"), MainPanel);
    ExampleAdvEdit->setGeometry(416, 83, 143, 13);
    ExampleAdvEdit->setReadOnly(true);
    ExampleAdvEdit->setFrame(false);
    ExampleAdvEdit->setFont(styled(Appearance::tahoma(9), false, true, true));
    ExampleAdvEdit->setAttribute(Qt::WA_TranslucentBackground);
    ExampleAdvEdit->setStyleSheet(QStringLiteral("background: transparent;"));
    ExampleAdvEdit->setAccessibleName(QStringLiteral("Example query"));

    SearchAdvGlowButton = new QPushButton(QStringLiteral("Search"), MainPanel);
    SearchAdvGlowButton->setObjectName(QStringLiteral("SearchAdvGlowButton"));
    SearchAdvGlowButton->setGeometry(565, 64, 109, 30);
    SearchAdvGlowButton->setIcon(QIcon(QStringLiteral(":/icons/magnifier.svg")));
    SearchAdvGlowButton->setIconSize(QSize(26, 26));
    SearchAdvGlowButton->setToolTip(QStringLiteral("Search for Files"));
    SearchAdvGlowButton->setAutoDefault(false);
    connect(SearchAdvGlowButton, &QPushButton::clicked, this,
            [this] { SearchAdvGlowButtonClick(); });

    SettingsAdvGlowButton = new QToolButton(MainPanel);
    SettingsAdvGlowButton->setObjectName(QStringLiteral("SettingsAdvGlowButton"));
    SettingsAdvGlowButton->setGeometry(680, 64, 45, 30);
    SettingsAdvGlowButton->setIcon(QIcon(QStringLiteral(":/icons/wrench.svg")));
    SettingsAdvGlowButton->setIconSize(QSize(25, 25));
    SettingsAdvGlowButton->setToolTip(QStringLiteral("Settings"));
    SettingsAdvGlowButton->setAccessibleName(QStringLiteral("Settings"));
    SettingsAdvGlowButton->setFocusPolicy(Qt::StrongFocus);
    connect(SettingsAdvGlowButton, &QToolButton::clicked, this,
            [this] { SettingsAdvGlowButtonClick(); });
}

void T_mainForm::buildPager()
{
    TopPopAdvOfficePager = new QTabWidget(MainPanel);
    TopPopAdvOfficePager->setGeometry(21, 127, 704, 386);
    TopPopAdvOfficePager->setAccessibleName(QStringLiteral("Results pages"));
    // These pages have no parent until addTab below reparents them to the tab widget.
    MainAdvOfficePager = new QWidget;
    SearchAdvOfficePager = new QWidget;
    TopRockAdvOfficePager = new QWidget;
    TopPopAdvOfficePager->addTab(MainAdvOfficePager, QStringLiteral("Search Results"));
    TopPopAdvOfficePager->addTab(SearchAdvOfficePager, QStringLiteral("Top Pop"));
    TopPopAdvOfficePager->addTab(TopRockAdvOfficePager, QStringLiteral("Top Rock"));
    // Only the Search Results tab is visible; the Top Pop and Top Rock pages exist, but their tabs
    // stay hidden.
    TopPopAdvOfficePager->tabBar()->setTabVisible(1, false);
    TopPopAdvOfficePager->tabBar()->setTabVisible(2, false);
    TopPopAdvOfficePager->setCurrentWidget(MainAdvOfficePager);
}

void T_mainForm::buildFolderRow()
{
    SaveAdvDirectoryEdit = new DirectoryEdit(MainPanel);
    SaveAdvDirectoryEdit->setGeometry(22, 547, 702, 19);
    Appearance::creamBase(SaveAdvDirectoryEdit->lineEdit());
    // Each change of the folder field goes to SaveAdvDirectoryEditChange.
    connect(SaveAdvDirectoryEdit, &DirectoryEdit::changed, this,
            [this] { SaveAdvDirectoryEditChange(); });
}

void T_mainForm::buildFormatChoice()
{
    // The non-breaking space keeps a gap between the indicator and the text that the label won't
    // collapse.
    mp3HTMLRadioButton =
        new QRadioButton(QStringLiteral("\u00A0Get Mobile Phone Ringtone - .mp3"), MainPanel);
    mp3HTMLRadioButton->setGeometry(22, 84, 225, 19);
    // The .mp3 choice is checked at start; both buttons share MainPanel as parent, so Qt's
    // auto-exclusive radio behaviour lets only one be checked.
    mp3HTMLRadioButton->setChecked(true);
    colourText(mp3HTMLRadioButton, Appearance::Maroon);
    Appearance::redCheckMark(mp3HTMLRadioButton);
    IphoneHTMLRadioButton =
        new QRadioButton(QStringLiteral("\u00A0Get iPhone Ringtone - .m4r"), MainPanel);
    IphoneHTMLRadioButton->setGeometry(22, 102, 203, 19);
    colourText(IphoneHTMLRadioButton, Appearance::Maroon);
    Appearance::redCheckMark(IphoneHTMLRadioButton);
    // Both buttons are held in the pressed look; FormPaint and FormActivate set it again, so it
    // returns after a click releases it.
    mp3HTMLRadioButton->setDown(true);
    IphoneHTMLRadioButton->setDown(true);
}

void T_mainForm::buildTabOrder()
{
    // Keyboard order: query, example, Search, Settings, pager, folder, formats.
    setTabOrder(LinkAdvEdit, ExampleAdvEdit);
    setTabOrder(ExampleAdvEdit, SearchAdvGlowButton);
    setTabOrder(SearchAdvGlowButton, SettingsAdvGlowButton);
    setTabOrder(SettingsAdvGlowButton, TopPopAdvOfficePager);
    setTabOrder(TopPopAdvOfficePager, AdvStringGrid);
    // The folder row takes two stops: its text field, then its browse button.
    setTabOrder(AdvStringGrid, SaveAdvDirectoryEdit->lineEdit());
    setTabOrder(SaveAdvDirectoryEdit->lineEdit(), SaveAdvDirectoryEdit->browseButton());
    setTabOrder(SaveAdvDirectoryEdit->browseButton(), mp3HTMLRadioButton);
    setTabOrder(mp3HTMLRadioButton, IphoneHTMLRadioButton);
}

void T_mainForm::buildGrid()
{
    // Placed on the Search Results page, so its geometry is relative to that page.
    AdvStringGrid = new ResultGrid(MainAdvOfficePager);
    AdvStringGrid->setObjectName(QStringLiteral("AdvStringGrid"));
    AdvStringGrid->setGeometry(12, 13, 674, 332);
    // The two columns take 565 + 97 = 662 of the grid's 674 pixels.
    AdvStringGrid->setGridColumnWidth(0, 565);
    AdvStringGrid->setGridColumnWidth(1, 97);
    // The grid asks this callback for each cell's colour, which AdvStringGridGetCellColor decides.
    AdvStringGrid->setCellColorFunction(
        [this](int row, int col) { return AdvStringGridGetCellColor(row, col); });
    // The signal gives column before row, the same order AdvStringGridButtonClick takes.
    connect(AdvStringGrid, &ResultGrid::buttonClicked, this,
            [this](int col, int row) { AdvStringGridButtonClick(col, row); });
    connect(AdvStringGrid, &ResultGrid::rowMenuRequested, this,
            [this](int row, const QPoint &at) { rowMenu().showRowMenu(row, at); });
    // A delete request on a row cancels that row's download, and activating a row retries it.
    connect(AdvStringGrid, &ResultGrid::rowDeleteRequested, this,
            [this](int row) { downloads().cancel(row); });
    connect(AdvStringGrid, &ResultGrid::rowActivated, this,
            [this](int row) { downloads().retry(row); });
    connect(AdvStringGrid, &ResultGrid::rowCopyRequested, this,
            [this](int row) { rowMenu().copyTrackLink(row); });
    connect(AdvStringGrid, &ResultGrid::rowPreviewRequested, this,
            [this](int row) { previews().preview(row); });
}

void T_mainForm::applyGridLook()
{
    // One colour for the bar whatever its value; black text on a full bar.
    // Buttons are never drawn disabled-looking by the grid itself.
    AdvStringGrid->setProgressColors(QColor(0x3C, 0xB3, 0x71), Qt::black);
}

bool T_mainForm::event(QEvent *e)
{
    // Every activation reruns FormActivate, not only the first one.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    if (e->type() == QEvent::Show && !m_shownOnce) {
        m_shownOnce = true;
        // Without a window manager the first show brings no activation; the
        // folder field must still be filled before the first download.
        QTimer::singleShot(0, this, [this] {
            if (!m_activatedOnce)
                FormActivate();
        });
        // The frame is centred on the primary screen's available area only at the first show;
        // later shows keep the window where it is.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(CentredTopLeft(frameGeometry(), screen->availableGeometry()));
    }
    return QWidget::event(e);
}

void T_mainForm::paintEvent(QPaintEvent *e)
{
    // FormPaint runs before the base painting, so the radio buttons' pressed state is set again on
    // each paint.
    FormPaint();
    QWidget::paintEvent(e);
}

void T_mainForm::closeEvent(QCloseEvent *e)
{
    // Starts as caFree; when FormClose sets caNone, the close is ignored and nothing is stopped.
    TCloseAction action = TCloseAction::caFree;
    FormClose(action);
    if (action == TCloseAction::caNone) {
        e->ignore();
        return;
    }
    // Set before the stops below, so any wait those stops wake already sees isClosing() as true.
    m_closing = true;
    if (m_previews)
        m_previews->stop();
    // Quitting the search's event loop ends the wait for a search that is still running.
    if (m_searchLoop)
        m_searchLoop->quit();
    if (_waitForm)
        _waitForm->hide();
    e->accept();
}

void T_mainForm::showNotice(const QString &text)
{
    // The tooltip carries the whole text where the fixed 475-pixel label cuts it off.
    NoticeLabel->setText(text);
    NoticeLabel->setToolTip(text);
    NoticeLabel->show();
    m_noticeTimer->start();
}

void T_mainForm::FormActivate()
{
    m_activatedOnce = true;
    // The title gains the product version, which the constructor's title lacks.
    setWindowTitle(VersionInfo::ProductName() + QStringLiteral(", Version ") +
                   VersionInfo::ProductVersion());
    // Fills the folder field, which must be done before the first download can start.
    InitDownloadFolder();
    applyGridLook();
    mp3HTMLRadioButton->setDown(true);
    IphoneHTMLRadioButton->setDown(true);
}

void T_mainForm::FormPaint()
{
    mp3HTMLRadioButton->setDown(true);
    IphoneHTMLRadioButton->setDown(true);
}

void T_mainForm::SettingsAdvGlowButtonClick()
{
    // Opens the settings dialog modally; with no settings form, the click does nothing.
    if (_settingsForm)
        _settingsForm->exec();
}

void T_mainForm::SiteLabelClick()
{
    QDesktopServices::openUrl(QUrl(HomePageUrl()));
}

void T_mainForm::OpenLabelClick()
{
    // Opens whatever path the folder field holds, as a local file URL, in the desktop's file
    // viewer.
    QDesktopServices::openUrl(QUrl::fromLocalFile(SaveAdvDirectoryEdit->text()));
}
