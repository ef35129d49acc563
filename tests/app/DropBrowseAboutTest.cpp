// Around the tasks: drops per page, the file and folder dialogs, Help at the
// visible page's topic, the About page's links and the licence view.
#include "app/FormHelp.h"
#include "app/FormMain.h"
#include "app/FormMainView.h"
#include "app/FormReport.h"
#include "app/PageAbout.h"
#include "app/PageCreateApplet.h"
#include "app/PageCreateDigest.h"
#include "app/PageSingleFile.h"
#include "app/PageTestDigest.h"
#include "app/Settings.h"
#include "app/Shell.h"
#include "formats/DigestFormat.h"
#include "support/RecordingMessages.h"
#include "support/WindowTest.h"
#include "widgets/MessageLayer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

using namespace corva;

namespace {

// Builds the QStringList that the "dropped" column declares. QTest compares the type of each
// streamed value with its column, so a plain brace list would not do.
QStringList Names(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names) {
        list << QLatin1String(name);
    }
    return list;
}

// Compared as a whole with the recorded message, so a change of the wording has to be made here as
// well.
const QString kSingleFileMessage
    = QStringLiteral("Single file checksum can only be run on a file; please drag a specific file from the folder.");

} // namespace

class DropBrowseAboutTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    // Handed out as a raw pointer in initTestCase, so it has to stay alive until cleanupTestCase
    // takes it back.
    test::TRecordingMessages FRecorder;
    QString FFolder; // holds a.txt, b.txt and sub/
    // One entry per dialog asked for, in call order; back() is the latest.
    QList<TBrowseRequest> FRequests;
    // Empty stands for Cancel. init() does not reset it, so a test that opens a dialog sets it
    // first.
    QString FAnswer; // what the dialogs return
    QList<QUrl> FOpened;

    // The page is chosen after the window exists, so it replaces whichever page the start itself
    // selected. The tests share one store path, which init() clears between them.
    std::unique_ptr<TFormMain> NewWindow(int page)
    {
        auto window = test::NewMainWindow(FDir.filePath(QStringLiteral("store.ini")));
        test::TFormMainView(*window).TabsPages->setCurrentIndex(page);
        return window;
    }

    // The path edit a page's drop rules fill, by its object name.
    static QString EditText(TFormMain& window, const QString& name)
    {
        // A name that matches no edit gives a marker text instead of a null dereference, so a
        // comparison with a path prints which edit was missing.
        const auto* edit = window.findChild<QLineEdit*>(name);
        return edit != nullptr ? edit->text() : QStringLiteral("<no edit %1>").arg(name);
    }

private Q_SLOTS:
    // Runs once before the tests. The lambdas capture this and the hooks outlast a single window,
    // which is why cleanupTestCase has to unset them.
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FFolder = FDir.filePath(QStringLiteral("tree"));
        QDir().mkpath(FFolder + QStringLiteral("/sub"));
        // The files stay empty: a drop needs them to exist, not to hold anything. Leaving the loop
        // body closes each one.
        for (const char* name : {"/a.txt", "/b.txt"}) {
            QFile file(FFolder + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        SetMessageLayer(&FRecorder);
        // Answers at once in place of a dialog that would wait for a user, and keeps the request
        // so a test can check its kind, start folder and filter.
        SetBrowseRunner([this](QWidget*, const TBrowseRequest& request) {
            FRequests << request;
            return FAnswer;
        });
        SetUrlOpener([this](const QUrl& url) { FOpened << url; });
    }

    void cleanupTestCase()
    {
        SetMessageLayer(nullptr);
        SetBrowseRunner(nullptr);
        SetUrlOpener(nullptr);
    }

    // QTest calls this before each test and each data row. Removing the store keeps the settings
    // saved by one window's close() from reaching the next window.
    void init()
    {
        FRecorder.Messages.clear();
        FRecorder.Beeps = 0;
        FRequests.clear();
        FOpened.clear();
        QFile::remove(FDir.filePath(QStringLiteral("store.ini")));
    }

    void dropRules_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("dropped"); // relative to the tree
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("filled"); // relative to the tree; "-" for unchanged
        QTest::addColumn<bool>("message");
        QTest::addColumn<int>("beeps");

        // These are Qt object names, looked up with findChild, so renaming a control breaks the
        // rows without a compile error.
        const QString sfc = QStringLiteral("EditFile");
        const QString cd = QStringLiteral("EditFolderPath");
        const QString td = QStringLiteral("EditDigestFile");
        const QString base = QStringLiteral("EditBaseFolder");
        const QString vl = QStringLiteral("EditAppletFolder");
        QTest::newRow("single file: a file") << int(PageSingleFile) << Names({"a.txt"}) << sfc << "a.txt" << false << 0;
        QTest::newRow("single file: a folder") << int(PageSingleFile) << Names({"sub"}) << sfc << "-" << true << 0;
        QTest::newRow("create digest: a folder")
            << int(PageCreateDigest) << Names({"sub"}) << cd << "sub" << false << 0;
        // The folder comes first and is taken as it is. The next row swaps the two names, and then
        // the folder that holds a.txt is filled in: the first dropped name decides.
        QTest::newRow("create digest: a file's folder")
            << int(PageCreateDigest) << Names({"sub", "a.txt"}) << cd << "sub" << false << 0;
        QTest::newRow("create digest: file first")
            << int(PageCreateDigest) << Names({"a.txt", "sub"}) << cd << "/" << false << 0;
        QTest::newRow("test digest: first of three files")
            << int(PageTestDigest) << Names({"b.txt", "a.txt", "sub"}) << td << "b.txt" << false << 0;
        // A folder cannot be a digest file, so it goes to the base folder edit instead of the
        // digest edit.
        QTest::newRow("test digest: a folder") << int(PageTestDigest) << Names({"sub"}) << base << "sub" << false << 0;
        // Nothing creates gone.md5, so this row covers a path that does not exist: one beep, no
        // message, and the edit keeps its text.
        QTest::newRow("test digest: gone") << int(PageTestDigest) << Names({"gone.md5"}) << td << "-" << false << 1;
        QTest::newRow("applet: a file's folder")
            << int(PageCreateApplet) << Names({"a.txt"}) << vl << "/" << false << 0;
        // The empty edit name makes dropRules skip the text comparison; the beep and the absence
        // of messages are still checked.
        QTest::newRow("benchmark") << int(PageBenchmark) << Names({"a.txt"}) << QString() << "-" << false << 1;
        QTest::newRow("about") << int(PageAbout) << Names({"sub"}) << QString() << "-" << false << 1;
    }

    void dropRules()
    {
        QFETCH(int, page);
        QFETCH(QStringList, dropped);
        QFETCH(QString, edit);
        QFETCH(QString, filled);
        QFETCH(bool, message);
        QFETCH(int, beeps);

        auto window = NewWindow(page);
        const bool takesDrops = page != PageBenchmark && page != PageAbout;
        // Whether the window takes drops depends on the visible page, so this is read after
        // NewWindow has switched to it.
        QCOMPARE(window->acceptDrops(), takesDrops);
        // Read before the drop, because a "-" row expects exactly this text afterwards, whatever
        // the page started with.
        const QString before = edit.isEmpty() ? QString() : EditText(*window, edit);

        QStringList names;
        for (const QString& name : dropped) {
            names << QDir::toNativeSeparators(FFolder + u'/' + name);
        }
        // Called directly, without a drag, so the rules also run on the two pages where the window
        // refuses drops.
        window->DropFiles(names);
        if (!edit.isEmpty()) {
            QString expected = before;
            // For a.txt dropped on the applet page the row says "/", so the expected text is the
            // tree folder plus one separator. For "sub" it is the tree folder, a separator and
            // "sub", with none at the end.
            if (filled == QLatin1String("/")) {
                expected = QDir::toNativeSeparators(FFolder + u'/'); // the folder part keeps its separator
            } else if (filled != QLatin1String("-")) {
                expected = QDir::toNativeSeparators(FFolder + u'/' + filled);
            }
            QCOMPARE(EditText(*window, edit), expected);
        }
        // The whole list is compared, so a second or unexpected message fails the row too.
        QCOMPARE(FRecorder.Messages, message ? QStringList{kSingleFileMessage} : QStringList());
        QCOMPARE(FRecorder.Beeps, beeps);
    }

    // A real drop event: local file links, the folder without its final
    // separator; an edit does not swallow the drop as text.
    void dropEventReachesTheRules()
    {
        auto window = NewWindow(PageCreateApplet);
        const test::TFormMainView ui(*window);
        // Qt offers a drag to the child under the cursor first. A line edit that accepted drops
        // would insert the link as text and the window's rules would not run.
        QVERIFY(!ui.EditAppletFolder->acceptDrops());
        QMimeData mime;
        // The folder link ends in a slash and the second link is not a local file. The expected
        // text has neither the slash nor any trace of the web link.
        mime.setUrls({QUrl::fromLocalFile(FFolder + QStringLiteral("/sub/")), QUrl(QStringLiteral("https://x.org/"))});
        // The drop goes to the window that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        QCOMPARE(ui.EditAppletFolder->text(), QDir::toNativeSeparators(FFolder + QStringLiteral("/sub")));
    }

    // Folder dialogs start in the edit's folder, else at the last folder
    // chosen anywhere; the chosen folder ends in one separator.
    void folderDialogs()
    {
        auto window = NewWindow(PageCreateDigest);
        const test::TFormMainView ui(*window);
        // With no last folder and no usable folder in the edit, the first dialog has nowhere to
        // start, which shows as an empty Start.
        window->Settings().LastDigestFolder.clear();
        FAnswer = FFolder;
        QTest::mouseClick(ui.ButtonSelectFolder, Qt::LeftButton);
        QCOMPARE(FRequests.size(), 1);
        QCOMPARE(FRequests.back().Kind, TBrowseRequest::Folder);
        QCOMPARE(FRequests.back().Start, QString());
        // The edit gets the closing separator while the setting keeps the path just as the dialog
        // returned it.
        QCOMPARE(ui.EditFolderPath->text(), QDir::toNativeSeparators(FFolder + u'/'));
        QCOMPARE(window->Settings().LastDigestFolder, FFolder);

        // Another page's dialog starts at the last folder; the root stays "/".
        ui.TabsPages->setCurrentIndex(PageCreateApplet);
        // A folder that does not exist cannot be a start, so the dialog falls back to the folder
        // chosen on the other page.
        ui.EditAppletFolder->setText(QStringLiteral("/no/such/folder"));
        FAnswer = QDir::rootPath();
        QTest::mouseClick(ui.ButtonBrowseAppletFolder, Qt::LeftButton);
        QCOMPARE(FRequests.back().Start, FFolder);
        QCOMPARE(ui.EditAppletFolder->text(), QDir::toNativeSeparators(QDir::rootPath()));

        // An existing folder in the edit wins; Cancel changes nothing.
        ui.TabsPages->setCurrentIndex(PageTestDigest);
        const QString sub = FFolder + QStringLiteral("/sub");
        ui.EditBaseFolder->setText(sub);
        FAnswer.clear();
        QTest::mouseClick(ui.ButtonBrowseBaseFolder, Qt::LeftButton);
        QCOMPARE(FRequests.back().Start, sub);
        QCOMPARE(ui.EditBaseFolder->text(), sub);
        // Still the root from the step before, so the cancelled dialog did not overwrite the last
        // folder.
        QCOMPARE(window->Settings().LastDigestFolder, QDir::rootPath());

        // Closing writes the settings. The store is opened afterwards with a separate QSettings,
        // so the value checked comes from the saved file and not from the window's memory.
        window->close();
        QSettings store(FDir.filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
        TSettings saved;
        LoadSettings(saved, store);
        QCOMPARE(saved.LastDigestFolder, QDir::rootPath());
    }

    void fileDialogs()
    {
        auto window = NewWindow(PageSingleFile);
        const test::TFormMainView ui(*window);
        FAnswer = FFolder + QStringLiteral("/a.txt");
        QTest::mouseClick(ui.ButtonBrowseFile, Qt::LeftButton);
        QCOMPARE(FRequests.back().Kind, TBrowseRequest::OpenFile);
        QCOMPARE(ui.EditFile->text(), QDir::toNativeSeparators(FAnswer));

        ui.TabsPages->setCurrentIndex(PageTestDigest);
        // FAnswer is still a.txt. Choosing a digest file fills two edits: the file itself, and its
        // folder with a closing separator as the base folder.
        QTest::mouseClick(ui.ButtonBrowseDigestFile, Qt::LeftButton);
        QCOMPARE(FRequests.back().Filter, DigestFileDialogFilter());
        QCOMPARE(ui.EditDigestFile->text(), QDir::toNativeSeparators(FAnswer));
        QCOMPARE(ui.EditBaseFolder->text(), QDir::toNativeSeparators(FFolder + u'/'));

        ui.TabsPages->setCurrentIndex(PageCreateDigest);
        // Nothing creates out.md5: a save dialog may name a file that does not exist yet.
        FAnswer = FFolder + QStringLiteral("/out.md5");
        ui.ActionBrowseForOutputFile->trigger();
        QCOMPARE(FRequests.back().Kind, TBrowseRequest::SaveFile);
        QCOMPARE(ui.EditOutputFileName->text(), QDir::toNativeSeparators(FAnswer));
        // A name picked by hand has to end with automatic naming off, the mode that derives the
        // name from the folder.
        QVERIFY(!ui.ActionAutoName->isChecked());
    }

    void helpAtThePagesTopic_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("topic");
        QTest::newRow("single file") << int(PageSingleFile) << "Single_File_Checksums";
        QTest::newRow("create digest") << int(PageCreateDigest) << "Create_Digest";
        QTest::newRow("test digest") << int(PageTestDigest) << "Test_Digest";
        QTest::newRow("applet") << int(PageCreateApplet) << "Create_Verilet_Applet";
        QTest::newRow("benchmark") << int(PageBenchmark) << "Benchmark";
        QTest::newRow("about") << int(PageAbout) << "Introduction";
    }

    void helpAtThePagesTopic()
    {
        QFETCH(int, page);
        QFETCH(QString, topic);
        auto window = NewWindow(page);
        const test::TFormMainView ui(*window);
        QTest::mouseClick(ui.ButtonHelp, Qt::LeftButton);
        TFormHelp* help = ShowHelp(window.get(), topic); // the window Help opened, not a new one
        QVERIFY(help->isVisible());
        QCOMPARE(help->CurrentTopic(), topic);
        // An empty browser would mean that the topic was selected but no text was loaded for it.
        QVERIFY(!test::Find<QTextBrowser>(*help, "Browser")->toPlainText().isEmpty());
        help->close();
    }

    void settingsHelpOpensItsTopic()
    {
        auto window = NewWindow(PageAbout);
        const test::TFormMainView ui(*window);
        // The help window stays with the dialog, which goes when it closes.
        QString shownTopic;
        // Takes the place of running the dialog. It presses Help while the form still exists and
        // copies the topic out, since the form and its help window are gone once the click on
        // Settings returns.
        TFormSettings::SetRunner([&shownTopic](TFormSettings& form) {
            QTest::mouseClick(test::Find<QPushButton>(form, "ButtonHelp"), Qt::LeftButton);
            // The search covers the form's own children, so a help window parented elsewhere
            // leaves shownTopic empty and the last comparison fails.
            if (const auto* help = form.findChild<TFormHelp*>(); help != nullptr && help->isVisible()) {
                shownTopic = help->CurrentTopic();
            }
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(ui.ButtonSettings, Qt::LeftButton);
        // The runner refers to a local variable, so it is removed before this function returns.
        TFormSettings::SetRunner(nullptr);
        QCOMPARE(shownTopic, QStringLiteral("Settings"));
    }

    void aboutLinks()
    {
        auto window = NewWindow(PageAbout);
        const test::TFormMainView ui(*window);
        QVERIFY(!ui.ButtonGo->isEnabled());
        QCOMPARE(ui.LabelAboutVersion->text(), ProductVersion() + QStringLiteral(" BETA"));
        // The signals are emitted directly, which avoids having to find the link's position inside
        // the label's rich text.
        Q_EMIT ui.LinkWebsite->linkActivated(ProductUrl());
        Q_EMIT ui.LinkSupport->linkActivated(SupportMailLink());
        QCOMPARE(FOpened, (QList<QUrl>{QUrl(ProductUrl()), QUrl(SupportMailLink())}));
        QCOMPARE(
            SupportMailLink(), QStringLiteral("mailto:%1?subject=Corvane_%2").arg(SupportEmail(), ProductVersion()));
        for (QLabel* label : {ui.LinkLicence, ui.LinkWebsite, ui.LinkMaker, ui.LinkSupport}) {
            // The colour is looked for in the label's markup, so it has to be written there and
            // not left to the palette.
            QVERIFY(label->text().contains(QStringLiteral("color:#0000ff")));
        }
        QVERIFY(ui.LinkSupport->text().contains(SupportEmail()));
    }

    // The licence shows word-wrapped in the report window, which then gets
    // its report layout back.
    void licenceView()
    {
        QVERIFY(ReadLicenseText().contains(QStringLiteral("MIT License")));
        auto window = NewWindow(PageAbout);
        const test::TFormMainView ui(*window);
        TFormReport* report = window->FormReport();
        QString shown;
        QPlainTextEdit::LineWrapMode wrapWhileShown = QPlainTextEdit::NoWrap;
        auto* timer = new QTimer(window.get());
        // The signal below returns after the report has closed, so the checks inside it need a
        // timer, which fires in the report's own event loop. Text and wrap mode are read before
        // reject() ends that loop.
        connect(timer, &QTimer::timeout, window.get(), [&] {
            if (report->isVisible()) {
                shown = test::Find<QPlainTextEdit>(*report, "TextReport")->toPlainText();
                wrapWhileShown = test::Find<QPlainTextEdit>(*report, "TextReport")->lineWrapMode();
                report->reject();
            }
        });
        timer->start(10);
        Q_EMIT ui.LinkLicence->linkActivated(QStringLiteral("#license"));
        QCOMPARE(shown.trimmed(), ReadLicenseText().trimmed());
        QCOMPARE(wrapWhileShown, QPlainTextEdit::WidgetWidth);
        // Read after the report has closed: a wrap mode left over from the licence would change
        // how the next checksum report looks.
        QCOMPARE(test::Find<QPlainTextEdit>(*report, "TextReport")->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(test::Find<QPlainTextEdit>(*report, "TextReport")->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        // The licence link stays inside the program and does not reach the URL opener.
        QVERIFY(FOpened.isEmpty());
    }
};

// The class is declared in a source file, so moc's output has to be included below for its slots
// to be found.
QTEST_MAIN(DropBrowseAboutTest)
#include "DropBrowseAboutTest.moc"
