#include "FormApplet.h"

#include "formats/DigestFormat.h"
#include "pipeline/DigestTasks.h"
#include "platform/FileAccess.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

namespace corva::verilet {

namespace {

const QChar kTab = QLatin1Char('\t');

QFont PixelFont(const char* family, int pixels)
{
    QFont font{QLatin1String(family)};
    font.setPixelSize(pixels);
    return font;
}

// The footer's small print: the system's small font, or a size below the
// application's where the system has no smaller one.
QFont SmallFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    const qreal base = QApplication::font().pointSizeF();
    if (base > 0 && (font.pointSizeF() <= 0 || font.pointSizeF() >= base)) {
        font.setPointSizeF(base * 0.85);
    }
    return font;
}

} // namespace

const QStringList& DigestFileNames()
{
    static const QStringList names{
        QStringLiteral("checksums.cvn"),
        QStringLiteral("checksums.md5"),
        QStringLiteral("checksums.sfv"),
        QStringLiteral("checksums.sha1"),
        QStringLiteral("FCMD5-sums.MD5"),
    };
    return names;
}

QString VeriletVersion()
{
    return QStringLiteral(CORVA_VERILET_VERSION);
}

TFormApplet::TFormApplet(const QString& programFolder, QWidget* parent)
    : QWidget(parent)
    , FProgramFolder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder)
{
    setObjectName(QStringLiteral("FormMain"));
    BuildLayout();
    FormCreate();
    connect(&FRun, &TTestDigestRun::HashingStarted, this, &TFormApplet::OnHashingStarted);
    connect(&FRun, &TTestDigestRun::Progress, this, &TFormApplet::OnHashStep);
    connect(&FRun, &TTestDigestRun::FileTested, this, &TFormApplet::OnFileTested);
    connect(&FRun, &TTestDigestRun::Complete, this, &TFormApplet::ShowResults);
    connect(&FRun, &TTestDigestRun::Ended, this, &TFormApplet::OnTestEnded);
}

void TFormApplet::BuildLayout()
{
    setFont(PixelFont("Tahoma", 11));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setMinimumWidth(1); // fixed: long texts do not widen the window
    layout->addWidget(LabelStatus);

    ProgressBarTest = new QProgressBar(this);
    ProgressBarTest->setObjectName(QStringLiteral("ProgressBarTest"));
    ProgressBarTest->setFixedHeight(22);
    ProgressBarTest->setTextVisible(false);
    layout->addWidget(ProgressBarTest);

    TextReport = new QPlainTextEdit(this);
    TextReport->setObjectName(QStringLiteral("TextReport"));
    TextReport->setReadOnly(true);
    TextReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextReport->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextReport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(TextReport, 1);

    const QFont small = SmallFont();
    auto* bottom = new QGridLayout;
    bottom->setHorizontalSpacing(6);
    bottom->setVerticalSpacing(2);
    LabelNotice = new QLabel(QStringLiteral("Verilet is part of the Corvane checksum system."), this);
    LabelNotice->setObjectName(QStringLiteral("LabelNotice"));
    LabelNotice->setFont(small);

    LinkWebsite = new QLabel(this);
    LinkWebsite->setObjectName(QStringLiteral("LinkWebsite"));
    LinkWebsite->setFont(small);
    const QString url = ProductUrl();
    LinkWebsite->setText(
        QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
            .arg(url.toHtmlEscaped(), palette().color(QPalette::Highlight).name(), url.toHtmlEscaped()));
    LinkWebsite->setTextFormat(Qt::RichText);
    LinkWebsite->setOpenExternalLinks(true);
    LinkWebsite->setCursor(Qt::PointingHandCursor);

    LabelCopyright
        = new QLabel(QStringLiteral("Copyright \u00A9 2026 the Corvane developers. Verilet may be copied and "
                                    "passed on together with the files it checks. It comes with no warranty."),
            this);
    LabelCopyright->setObjectName(QStringLiteral("LabelCopyright"));
    LabelCopyright->setFont(small);
    LabelCopyright->setWordWrap(true);

    ButtonClose = new QPushButton(QStringLiteral("Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setFixedSize(75, 25);

    auto* links = new QHBoxLayout;
    // A nested layout inherits no spacing from a grid whose two spacings
    // differ: the notice and its link would touch.
    links->setSpacing(QFontMetrics(small).horizontalAdvance(QLatin1Char(' ')) * 2);
    links->addWidget(LabelNotice);
    links->addWidget(LinkWebsite);
    links->addStretch(1);
    bottom->addLayout(links, 0, 0);
    bottom->addWidget(LabelCopyright, 1, 0);
    bottom->addWidget(ButtonClose, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    bottom->setColumnStretch(0, 1);
    layout->addLayout(bottom);

    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
}

void TFormApplet::FormCreate()
{
    LabelStatus->setText(QStringLiteral("Initializing..."));
    TextReport->clear();
    FStarted = false;
    setWindowTitle(QStringLiteral("Verilet BETA (Corvane checksum validation applet) ") + VeriletVersion());

    resize(523, 297);
    setMinimumSize(523, 297);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void TFormApplet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!FStarted) {
        // Once the events of showing the window have been handled.
        QTimer::singleShot(0, this, &TFormApplet::FirstIdle);
    }
}

void TFormApplet::FirstIdle()
{
    if (!FStarted) {
        StartTest();
    }
}

QString TFormApplet::FindDigestFile() const
{
    QString folder = QDir::toNativeSeparators(FProgramFolder);
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    for (const QString& name : DigestFileNames()) {
        if (FileExists(folder + name)) {
            return folder + name;
        }
    }
    return QString();
}

void TFormApplet::StartTest()
{
    if (FStarted) {
        return;
    }
    FStarted = true;
    FDigestFile = FindDigestFile();
    TextReport->clear();
    if (FDigestFile.isEmpty()) {
        LabelStatus->setText(QStringLiteral("Error: Checksum digest file not found."));
        TextReport->setPlainText(QStringLiteral("Unable to locate checksum digest file. Can not continue."));
        FFinished = true;
        return;
    }
    TextReport->appendPlainText(QStringLiteral("Testing files in digest: ") + FDigestFile);

    // The digest's names are relative to its folder, wherever Verilet was
    // started from: it becomes the working folder, before any thread runs,
    // and the run takes names from there.
    const QFileInfo digest(FDigestFile);
    SetCurrentFolder(digest.absolutePath());

    TTestDigestParams params;
    params.DigestFile = digest.fileName();
    // One worker on a volume without free space (a written disc).
    params.Workers = {0, true};
    // Files finished come to the display in groups, at most this often:
    // a worker that stopped for every file would wait on the window.
    params.ProgressIntervalMs = 40;
    // On a worker's thread, one file at a time in digest order.
    params.OnJobReported = [this](const THashFileInfo& job, TFileVerdict verdict) { CollectResult(job, verdict); };
    QString error;
    if (!FRun.Start(params, &error)) {
        LabelStatus->setText(QStringLiteral("Error: Unable to open checksum digest file."));
        TextReport->appendPlainText(error);
        FFinished = true;
        return;
    }
    LabelStatus->setText(QStringLiteral("Reading digest file..."));
    ProgressBarTest->setRange(0, 0);
}

void TFormApplet::OnHashingStarted(int workers, std::int64_t files)
{
    ProgressBarTest->setRange(0, 100);
    ProgressBarTest->setValue(0);
    LabelStatus->setText(QStringLiteral("Initializing threads..."));
    FJobCount = files;
    FStepsPerFile = static_cast<int>(std::clamp<std::int64_t>(INT_MAX / std::max<std::int64_t>(files, 1), 1, 1000));
    ProgressBarTest->setRange(0, static_cast<int>(std::min<std::int64_t>(FJobCount * FStepsPerFile, INT_MAX)));
    FInHand.assign(static_cast<std::size_t>(std::max(workers, 0)), {0, 0});
    SetBusyCursor(true);
    TextReport->setEnabled(false);
    UpdateProgress();
}

void TFormApplet::OnHashStep(const THashWorker* sender, std::int64_t position, std::int64_t size)
{
    const auto slot = static_cast<std::size_t>(sender->Index());
    if (slot >= FInHand.size()) {
        FInHand.resize(slot + 1, {0, 0});
    }
    // A file's last step: it counts whole once tested, not before.
    FInHand[slot] = position < size ? std::make_pair(position, size) : std::make_pair(std::int64_t{0}, std::int64_t{0});
    UpdateProgress();
}

void TFormApplet::OnFileTested(const THashWorker* sender, TFileVerdict verdict)
{
    // A file that could not be read to its end leaves no bytes in hand. A
    // file read to its end has left none already; the step in hand may be
    // the worker's next file's, reported before this one's end.
    const auto slot = static_cast<std::size_t>(sender->Index());
    if (verdict == TFileVerdict::ReadError && slot < FInHand.size()) {
        FInHand[slot] = {0, 0};
    }
    UpdateProgress();
}

void TFormApplet::OnTestEnded(const TTestDigestResult& result)
{
    if (result.Outcome == TTestOutcome::NoWorkers || result.Outcome == TTestOutcome::Failed) {
        // The system refused the threads or memory: the test is not whole.
        LabelStatus->setText(QStringLiteral("Error: ") + result.Error);
        TextReport->appendPlainText(result.Error);
        TextReport->setEnabled(true);
        SetBusyCursor(false);
        FFinished = true;
        return;
    }
    if (result.Outcome != TTestOutcome::NoFiles) {
        return;
    }
    ProgressBarTest->setRange(0, 100);
    ProgressBarTest->setValue(0);
    LabelStatus->setText(QStringLiteral("No files scanned."));
    TextReport->appendPlainText(QStringLiteral("ERROR: No files found in digest file. Can not continue."));
    for (const QString& warning : DigestLineWarnings(result.Lines)) {
        TextReport->appendPlainText(warning);
    }
    FFinished = true;
}

void TFormApplet::UpdateProgress()
{
    const TTestTally& tested = FRun.Tested();
    QString status = QStringLiteral("Testing files. %1 of %2 complete. %3 errors.")
                         .arg(tested.Done())
                         .arg(FJobCount)
                         .arg(tested.Errors());
    const std::int64_t bytes = FRun.BytesHashed();
    if (bytes > 0) {
        status += QStringLiteral(" \u2014 %1 tested.")
                      .arg(QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat));
    }
    LabelStatus->setText(status);

    double steps = static_cast<double>(tested.Done()) * FStepsPerFile;
    for (const auto& [position, size] : FInHand) {
        if (size > 0) {
            steps += static_cast<double>(position) / static_cast<double>(size) * FStepsPerFile;
        }
    }
    // Files finish out of order with the steps reported for them: the bar
    // holds what it has shown.
    const int value = static_cast<int>(std::min<double>(steps, ProgressBarTest->maximum()));
    ProgressBarTest->setValue(std::max(value, ProgressBarTest->value()));
}

void TFormApplet::SetBusyCursor(bool busy)
{
    const auto apply = [busy](QWidget* widget) {
        if (busy) {
            widget->setCursor(Qt::BusyCursor);
        } else {
            widget->unsetCursor();
        }
    };
    apply(this);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != LinkWebsite) {
            apply(child);
        }
    }
}

void TFormApplet::CollectResult(const THashFileInfo& job, TFileVerdict verdict)
{
    // One file, one line of the report.
    // Quoted when it holds a control character, which the memo cannot show.
    const QString name = QuoteControlCharacters(EscapeDigestName(job.FileName));
    if (!job.ErrorText.isEmpty()) {
        FDetailed << job.ErrorText + QStringLiteral(": ") + kTab + name;
        if (verdict == TFileVerdict::NotFound) {
            FNotFound << kTab + name;
        } else if (verdict == TFileVerdict::Denied) {
            FDenied << kTab + name;
        }
        return;
    }
    for (int m = 0; m < hash::HashMethodCount; ++m) {
        if (!hash::HasMethod(job.Methods, m)) {
            continue;
        }
        const bool ok = job.Matches[static_cast<std::size_t>(m)];
        FDetailed << (ok ? QStringLiteral("OK") : QStringLiteral("FAIL")) + kTab
                + QString::fromStdString(hash::HashMethodName(m)) + kTab + name;
    }
    if (verdict == TFileVerdict::Failed) {
        FFailed << kTab + name;
    }
}

void TFormApplet::ShowResults(const TTestDigestResult& result)
{
    const std::int64_t errors = result.Tally.Errors();
    // A file the digest says was never hashed was never verified: no run
    // that meets one is OK.
    const std::int64_t notVerified = result.Lines.NotVerified;
    LabelStatus->setText(errors > 0 ? QStringLiteral("Testing completed. %1 ERRORS.").arg(errors)
            : notVerified > 0       ? QStringLiteral("Testing completed. %1 FILES NOT VERIFIED.").arg(notVerified)
                                    : QStringLiteral("Testing completed. EVERY FILE IS OK."));
    QFont bold = LabelStatus->font();
    bold.setBold(true);
    LabelStatus->setFont(bold);
    LabelStatus->setAlignment(Qt::AlignCenter);

    const QStringList detailed = std::exchange(FDetailed, {});
    const QStringList notFound = std::exchange(FNotFound, {});
    const QStringList denied = std::exchange(FDenied, {});
    const QStringList failed = std::exchange(FFailed, {});

    QStringList lines;
    lines << QString() << QStringLiteral("SUMMARY:");
    lines << (errors != 0 || notVerified != 0 || !result.Lines.UnreadableFolders.isEmpty()
            ? QStringLiteral("There were errors.")
            : QStringLiteral("EVERY FILE APPEARS TO BE OK (no errors)."));
    lines << kTab + QStringLiteral("%1 files passed checksum validation.").arg(result.Tally.Passed);
    if (!failed.isEmpty()) {
        lines << kTab + QStringLiteral("%1 files failed checksum validation.").arg(failed.size());
    }
    if (!denied.isEmpty()) {
        lines << kTab
                + QStringLiteral("%1 files could not be tested because file access was denied by the OS.")
                      .arg(denied.size());
    }
    if (!notFound.isEmpty()) {
        lines << kTab + QStringLiteral("%1 files were not found.").arg(notFound.size());
    }
    for (const QString& notice : DigestLineNotices(result.Lines)) {
        lines << kTab + notice;
    }
    lines << DigestLineWarnings(result.Lines);
    if (!denied.isEmpty()) {
        lines << QString()
              << QStringLiteral("%1 FILES COULD NOT BE TESTED (file access denied by OS):").arg(denied.size())
              << denied;
    }
    if (!notFound.isEmpty()) {
        lines << QString() << QStringLiteral("%1 FILES NOT FOUND:").arg(notFound.size()) << notFound;
    }
    if (!failed.isEmpty()) {
        lines << QString() << QStringLiteral("%1 FILES FAILED CHECKSUM TEST:").arg(failed.size()) << failed;
    }
    lines << QString() << QStringLiteral("DETAILED REPORT:") << detailed;

    // One append: a long report goes in at once, not line by line.
    TextReport->setUpdatesEnabled(false);
    TextReport->appendPlainText(lines.join(QLatin1Char('\n')));
    // The summary comes first: the report opens at its top.
    TextReport->moveCursor(QTextCursor::Start);
    TextReport->setUpdatesEnabled(true);
    TextReport->setEnabled(true);
    SetBusyCursor(false);
    FFinished = true;
}

bool TFormApplet::IsBusy() const
{
    return FRun.IsRunning();
}

void TFormApplet::FormClose()
{
    FRun.Abort();
}

void TFormApplet::WaitForRun()
{
    // The reader fills the job list and each worker notifies its current job
    // before it stops: both must end before the jobs may go. Events keep
    // flowing, since a worker may be waiting in a callback.
    while (IsBusy()) {
        // A close delivered as a posted event runs inside the dispatch of
        // posted events, which does not re-enter for the threads' ends.
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

void TFormApplet::keyPressEvent(QKeyEvent* event)
{
    // Once the result is shown, the usual keys of a dialog close the window;
    // while testing they do nothing, so no result is lost to a stray key.
    const int key = event->key();
    if (FFinished && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormApplet::closeEvent(QCloseEvent* event)
{
    FormClose();
    WaitForRun();
    event->accept();
}

} // namespace corva::verilet
