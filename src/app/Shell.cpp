/*
 * Sends each request for a dialog or a link to a replacement function if one is set, and to Qt
 * otherwise. Both replacements are process-wide state, read afresh on every call, so a change
 * takes effect from the next request.
 */
#include "Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace corva {

namespace {

// Returns a reference so that the setter can assign through it; the static starts empty, which
// selects the real dialog.
TBrowseRunner& BrowseRunner()
{
    static TBrowseRunner runner;
    return runner;
}

TUrlOpener& UrlOpener()
{
    static TUrlOpener opener;
    return opener;
}

QString RunRealDialog(QWidget* parent, const TBrowseRequest& request)
{
    QFileDialog dialog(parent, request.Title, request.Start, request.Filter);
    switch (request.Kind) {
    case TBrowseRequest::OpenFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case TBrowseRequest::SaveFile:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    case TBrowseRequest::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // Hidden folders are listed too: one may well be the one to check.
        dialog.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Drives);
        break;
    }
    if (parent != nullptr) {
        dialog.setFont(parent->font());
    }
    // Blocks until the dialog closes; Cancel and an empty selection give the same empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString RunBrowseDialog(QWidget* parent, const TBrowseRequest& request)
{
    if (BrowseRunner()) {
        return BrowseRunner()(parent, request);
    }
    return RunRealDialog(parent, request);
}

void SetBrowseRunner(TBrowseRunner runner)
{
    BrowseRunner() = std::move(runner);
}

void OpenUrl(const QUrl& url)
{
    if (UrlOpener()) {
        UrlOpener()(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

void SetUrlOpener(TUrlOpener opener)
{
    UrlOpener() = std::move(opener);
}

// An empty path would come back as a lone separator, so callers must rule out Cancel first.
QString FolderEditText(const QString& chosen)
{
    QString text = QDir::toNativeSeparators(chosen);
    // On Windows "C:/Data" becomes "C:\Data\", while the root "C:/" already ends in one and gains
    // nothing.
    if (!text.endsWith(QDir::separator())) {
        text += QDir::separator();
    }
    return text;
}

} // namespace corva
