#pragma once

#include <QKeySequence>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class DesktopNotifier;
class DirectoryEdit;
class DownloadBatchNotice;
class DownloadCommands;
class HttpClient;
class PreviewCommands;
struct HttpProxy;
class QCloseEvent;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShortcut;
class QTabWidget;
class QTimer;
enum class RingtoneFormat;
struct ProxyDecision;
class QToolButton;
class ResultGrid;
class RingtoneEditor;
class RowMenu;
class RequestCancel;
class WebUpdate;

enum class TCloseAction
{
    caNone,
    caFree
};

// The application's main window: the query box, the format choice, the result
// grid and the download folder. Its handlers run on the UI thread; the rules
// they apply live in the search, download and settings units.
class T_mainForm final : public QWidget
{
    Q_OBJECT

public:
    explicit T_mainForm(QWidget *parent = nullptr);
    ~T_mainForm() override;

    // Controls, named by role and kind.
    QWidget *MainPanel = nullptr;
    QLabel *LinkHTMLabel = nullptr;
    QLabel *SiteLabel = nullptr;
    QLabel *ExampleHTMLabel = nullptr;
    QLabel *SaveToHTMLabel = nullptr;
    QLabel *OpenLabel = nullptr;
    // A short message about a preview that cannot play; hidden until then.
    QLabel *NoticeLabel = nullptr;
    QLineEdit *LinkAdvEdit = nullptr;
    QLineEdit *ExampleAdvEdit = nullptr;
    QPushButton *SearchAdvGlowButton = nullptr;
    QToolButton *SettingsAdvGlowButton = nullptr;
    QTabWidget *TopPopAdvOfficePager = nullptr;
    QWidget *MainAdvOfficePager = nullptr;
    QWidget *SearchAdvOfficePager = nullptr;
    QWidget *TopRockAdvOfficePager = nullptr;
    ResultGrid *AdvStringGrid = nullptr;
    DirectoryEdit *SaveAdvDirectoryEdit = nullptr;
    QRadioButton *mp3HTMLRadioButton = nullptr;
    QRadioButton *IphoneHTMLRadioButton = nullptr;
    std::unique_ptr<WebUpdate> WebUpdate1;

    // Handlers.
    void FormCreate();
    void FormActivate();
    void FormPaint();
    void FormClose(TCloseAction &Action);
    void SearchAdvGlowButtonClick();
    void SettingsAdvGlowButtonClick();
    void SiteLabelClick();
    void OpenLabelClick();
    QColor AdvStringGridGetCellColor(int ARow, int ACol) const;
    void AdvStringGridButtonClick(int ACol, int ARow);
    void SaveAdvDirectoryEditChange();
    void WebUpdate1CustomValidate(const QString &Msg, const QString &Param, bool &Allow);

    // The search command.
    void RunSearch();
    // Ends the running search early (Esc, or the wait window's Cancel link):
    // what was collected so far is shown. Does nothing without a search.
    void CancelSearch();
    void LockControls();
    void UnlockControls();
    void ShowResults();
    // Called on the search worker's thread: shows its failure message on the
    // UI thread and returns once the user has closed the box (or the
    // application is going away).
    static void ShowSearchFailure(const QString &text);

    // The settings store and the proxied client set-up.
    void write_reg_string(const QString &key, const QString &value, const QString &data);
    void write_reg_integer(const QString &key, const QString &value, int data);
    void delete_reg(const QString &key, const QString &value);
    void set_proxy(HttpClient &idhttp1);
    // The proxy the settings dialog's controls describe, telling the user
    // when the port does not convert.
    std::optional<HttpProxy> proxy_in_effect();
    // The same decision, told to no one.
    ProxyDecision proxy_decision() const;
    // The format the radio buttons choose.
    RingtoneFormat chosen_format() const;
    void IdHTTPWork();

    // True once the window has accepted a close: waits end and touch nothing more.
    bool isClosing() const { return m_closing; }
    // True from the start of a search until its worker has reported its end:
    // meanwhile the worker appends to ResultList and nothing here may read it.
    bool isSearching() const;

    // The download and play commands with their running workers.
    DownloadCommands &downloads();
    // The preview command and its player.
    PreviewCommands &previews();
    // A row's actions besides its download: menu, play, folder, link.
    RowMenu &rowMenu();

    // Shows text in the notice line for a few seconds, replacing the one shown.
    void showNotice(const QString &text);

    // The ringtone editor on a local audio file, saving into the download
    // folder in the chosen format; null, with a notice, when the file is gone.
    RingtoneEditor *makeRingtone(const QString &path);
    // Asks for an audio file, then opens the ringtone editor on it.
    void makeRingtoneFromFile();
    static const QKeySequence MakeRingtoneFromFileKey;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The window's controls, built once, row by row from the top.
    void buildLayout();
    void buildRingtoneShortcut();
    void buildLabels();
    void buildNoticeLine();
    void buildSearchRow();
    void buildPager();
    void buildGrid();
    void buildFolderRow();
    void buildFormatChoice();
    void buildTabOrder();
    void applyGridLook();
    void InitDownloadFolder();
    // What the search worker tells of its end: why its first page, or the
    // follow-up page that ended it, could not be fetched (empty when none failed).
    struct SearchReport
    {
        bool arrived = false;
        QString firstPageFailure;
        QString laterPageFailure;
    };
    // The three steps of a search: start the worker behind the wait window,
    // wait for its end (false when the window went away meanwhile), show what
    // it found.
    std::shared_ptr<RequestCancel> startSearch(const QString &query, QEventLoop &wait,
                                               SearchReport &report);
    bool waitForSearch(QEventLoop &wait, const SearchReport &report);
    void showSearchOutcome(bool cancelled, const SearchReport &report);

    bool m_closing = false;
    bool m_searching = false;
    bool m_shownOnce = false;
    bool m_activatedOnce = false;
    QEventLoop *m_searchLoop = nullptr;
    std::shared_ptr<RequestCancel> m_searchCancel;
    QShortcut *m_cancelSearchKey = nullptr;
    QShortcut *m_stopPreviewKey = nullptr; // Esc while a preview plays
    QTimer *m_noticeTimer = nullptr;
    // Shared only so that its deleter is fixed where it is made (download/).
    std::shared_ptr<DownloadCommands> m_downloads;
    std::shared_ptr<PreviewCommands> m_previews;
    std::shared_ptr<RowMenu> m_rowMenu;
    // After m_downloads: gone before it, so no end of a download reaches them.
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<DownloadBatchNotice> m_batchNotice;
};

extern T_mainForm *_mainForm;
