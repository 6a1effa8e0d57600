/*
 * Wraps a read-only line edit and a browse button in a zero-margin row. The button opens the
 * process-wide replacement picker if one is set, else Qt's folder dialog, and hands a non-empty
 * choice to setText, which remembers the old text for revert and emits changed only on a real
 * change.
 */
#include "ui/widgets/directoryEdit.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QToolButton>

namespace {

DirectoryEdit::FolderPicker &folderPicker()
{
    // One picker for every DirectoryEdit in the process; while it is empty, browse uses
    // QFileDialog.
    static DirectoryEdit::FolderPicker instance;
    return instance;
}

} // namespace

DirectoryEdit::DirectoryEdit(QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_browse(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_browse);

    m_edit->setReadOnly(true);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(QStringLiteral("Download folder"));
    // Focus given to the field goes to the line edit, so tabbing reaches the text first and the
    // button after it.
    setFocusProxy(m_edit);

    m_browse->setIcon(QIcon(QStringLiteral(":/icons/ellipsis.svg")));
    m_browse->setFixedWidth(18);
    m_browse->setToolTip(QStringLiteral("Select Directory"));
    m_browse->setAccessibleName(QStringLiteral("Select Directory"));
    m_browse->setFocusPolicy(Qt::TabFocus);
    connect(m_browse, &QToolButton::clicked, this, &DirectoryEdit::browse);
}

QString DirectoryEdit::text() const
{
    return m_edit->text();
}

void DirectoryEdit::setText(const QString &text)
{
    if (text == m_edit->text())
        return;
    // Only one earlier text is kept: after two changes, revert returns to the second-to-last text,
    // and revert itself leaves m_previous unchanged.
    m_previous = m_edit->text();
    m_edit->setText(text);
    Q_EMIT changed();
}

void DirectoryEdit::revert()
{
    m_edit->setText(m_previous);
}

void DirectoryEdit::setFolderPicker(FolderPicker picker)
{
    folderPicker() = std::move(picker);
}

void DirectoryEdit::browse()
{
    const QString title = QStringLiteral("Select Directory");
    const QString chosen = folderPicker()
                               ? folderPicker()(this, title, m_edit->text())
                               : QFileDialog::getExistingDirectory(this, title, m_edit->text());
    // An empty result means nothing was chosen, so the text stays and changed() is not emitted.
    if (!chosen.isEmpty())
        setText(QDir::toNativeSeparators(chosen));
}
