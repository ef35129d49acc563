// What the main window asks of the desktop: file and folder dialogs, and
// opening web and mail links. Tests replace both with recorders.
#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWidget;

namespace corva {

struct TBrowseRequest {
    enum TKind { OpenFile, SaveFile, Folder };
    TKind Kind = OpenFile;
    QString Title;
    QString Start; // where the dialog opens; empty: its default
    QString Filter; // file dialogs, in Qt's syntax
};

using TBrowseRunner = std::function<QString(QWidget* parent, const TBrowseRequest& request)>;
using TUrlOpener = std::function<void(const QUrl& url)>;

// Runs the dialog: the chosen path as the dialog gives it, empty on Cancel.
QString RunBrowseDialog(QWidget* parent, const TBrowseRequest& request);
// An empty function restores the real dialogs.
void SetBrowseRunner(TBrowseRunner runner);

// Opens a link in the desktop's browser or mail program.
void OpenUrl(const QUrl& url);
// An empty function restores the desktop.
void SetUrlOpener(TUrlOpener opener);

// A chosen folder as a path edit shows it: native separators, ending in
// exactly one.
QString FolderEditText(const QString& chosen);

} // namespace corva
