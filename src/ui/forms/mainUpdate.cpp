/*
 * Configures the web update component when the main form is created and starts the update check at
 * once, routing its questions and progress through a single UpdateWindows and each validation
 * message through WebUpdate1CustomValidate. Any exception from set-up or the check is reported,
 * and the form is still created.
 */
#include "ui/forms/mainUnit.h"

#include "rules/settings/updateToken.h"
#include "rules/site/siteAddresses.h"
#include "rules/versionInfo.h"
#include "ui/desktop/belvoxApplication.h"
#include "ui/widgets/webUpdateProgress.h"
#include "update/webUpdate.h"
#include "update/webUpdateProductKey.h"

namespace {

// The update asks its question and shows its progress through these.
UpdateWindows &updateWindows()
{
    // A function-local static, so one UpdateWindows is made on first use and lives until the
    // program exits.
    static UpdateWindows windows;
    return windows;
}

} // namespace

void T_mainForm::FormCreate()
{
    try {
        // Built from the file version and appended to the update URL, so each request carries it.
        UpdateToken = BuildUpdateToken(VersionInfo::FileVersion());
        WebUpdate1->URL = UpdateUrl() + UpdateToken;
        WebUpdate1->Agent = QStringLiteral("TWebUpdate");
        WebUpdate1->PublicKey = ProductUpdatePublicKey();
        WebUpdate1->ExtractCAB = true;
        WebUpdate1->ShowDownloadProgress = true;
        WebUpdate1->UserInterface = &updateWindows();
        WebUpdate1->DateFormat = QStringLiteral("dd/mm/yyyy");
        WebUpdate1->DateSeparator = QStringLiteral("/");
        WebUpdate1->TimeFormat = QStringLiteral("hh:nn");
        WebUpdate1->TimeSeparator = QStringLiteral(":");
        WebUpdate1->OnCustomValidate = [this](const QString &Msg, const QString &Param,
                                              bool &Allow) {
            WebUpdate1CustomValidate(Msg, Param, Allow);
        };
        // Runs only after every property and the validation callback have been set.
        WebUpdate1->DoUpdate();
    } catch (...) {
        // The window is still created; the user sees what went wrong.
        ReportUnhandledError();
    }
}

void T_mainForm::WebUpdate1CustomValidate(const QString &Msg, const QString &, bool &Allow)
{
    // Only ever turns Allow off, and only for the EXPIRED message; every other message, and one
    // already refused, passes through unchanged.
    if (Allow && Msg == QStringLiteral("EXPIRED"))
        Allow = false;
}
