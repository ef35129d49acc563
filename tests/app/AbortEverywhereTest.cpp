// Every task stopped at every stage: by Abort, by closing its window or by
// destroying the window, right after Go, while files are being hashed, and
// once every file is hashed but before the report. Nothing may be shown or
// written, nothing may keep running, and an aborted page must run again.
// Also the single file page on a file above 4 GiB.
#include "app/FormMain.h"
#include "app/FormMainView.h"
#include "app/FormReport.h"
#include "app/FrameHashMethodBoxes.h"
#include "app/FrameProgress.h"
#include "app/PageCreateApplet.h"
#include "app/PageCreateDigest.h"
#include "app/PageSingleFile.h"
#include "app/PageTestDigest.h"
#include "app/WorkerMeter.h"
#include "app/WorkerMeterBox.h"
#include "applet/FormApplet.h"
#include "formats/DigestFormat.h"
#include "support/RecordingMessages.h"
#include "support/WindowTest.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace corva;

namespace {

using test::CaptureReport;
using test::ReadAll;
using test::WriteAll;

enum TTask { SingleFile, CreateDigest, TestDigest, CreateApplet, Applet };
enum TStage { AtOnce, Hashing, BeforeReport };
enum TWay { AbortButton, CloseWindow, DestroyWindow };

// Every name under folder, so that a stray temporary file shows.
QStringList Listing(const QString& folder)
{
    QStringList names;
    const QDir root(folder);
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QString& sub : {QString(), QStringLiteral("sub")}) {
        for (const QString& name : QDir(root.filePath(sub)).entryList(filters, QDir::Name)) {
            names << sub + u'/' + name;
        }
    }
    return names;
}

// Acts once, the first time a condition holds after a call from a worker or
// source thread has been handled. The check runs from an event of its own,
// posted before that call is delivered: it comes before anything the thread
// posts afterwards (its end above all), and it holds back no thread, so the
// action may wait for the threads to end.
class TAtMoment : public QObject {
public:
    TAtMoment(std::function<bool()> when, std::function<void()> act)
        : FWhen(std::move(when))
        , FAct(std::move(act))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TAtMoment() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool Fired = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!Fired && watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        return false;
    }

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        if (!Fired && FWhen()) {
            Fired = true;
            FAct();
        }
        return true;
    }

private:
    std::function<bool()> FWhen;
    std::function<void()> FAct;
};

// What each task's run looks like from outside.
struct TRunView {
    std::function<bool()> Hashing; // workers run and files remain
    std::function<bool()> AllDone; // every file hashed, the workers not all ended
    std::function<bool()> Busy; // a source thread or a worker is alive
};

int DigestChoice(hash::THashMethod method)
{
    const TDigestOptionArray& options = DigestOptions();
    for (std::size_t i = 4; i < options.size(); ++i) {
        if (options[i].Methods == hash::MethodBit(method)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

class AbortEverywhereTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    test::TRecordingMessages FRecorder;
    QString FStorePath;

    std::unique_ptr<TFormMain> NewWindow(int page)
    {
        auto window = test::NewMainWindow(FStorePath);
        const test::TFormMainView ui(*window);
        ui.TabsPages->setCurrentIndex(page);
        ui.PageCreateApplet->SetProgramFolder(QStringLiteral(CORVA_PROGRAM_DIR));
        window->Settings().ThreadCount = 2;
        return window;
    }

    QString NewFolder() { return test::NewTestFolder(FDir) + u'/'; }

    // A digest of the tree's files in the native format; the digests are
    // wrong on purpose, which only changes what a finished report says.
    static QByteArray FakeDigest(const QStringList& names, hash::THashMethod method)
    {
        THashDigests digests;
        digests[static_cast<std::size_t>(method)]
            = QStringLiteral("0").repeated(method == hash::THashMethod::MD2 ? 32 : 8);
        QByteArray text;
        for (const QString& name : names) {
            text += FormatDigestEntry(name, QString(), digests, dfMd5sum).toUtf8() + "\r\n";
        }
        return text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        SetMessageLayer(&FRecorder);
    }

    void init()
    {
        FStorePath = FDir.filePath(QStringLiteral("store.ini"));
        QFile::remove(FStorePath);
        FRecorder.Messages.clear();
        FRecorder.Beeps = 0;
    }

    void cleanupTestCase() { SetMessageLayer(nullptr); }

    void stopAnyTaskAtAnyStage_data()
    {
        QTest::addColumn<int>("task");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("way");
        const char* tasks[] = {"single file", "create digest", "test digest", "create applet", "applet"};
        const char* stages[] = {"at once", "while hashing", "before the report"};
        const char* ways[] = {"Abort", "close", "destroy"};
        for (int task : {SingleFile, CreateDigest, TestDigest, CreateApplet, Applet}) {
            for (int stage : {AtOnce, Hashing, BeforeReport}) {
                for (int way : {AbortButton, CloseWindow, DestroyWindow}) {
                    if (task == Applet && way == AbortButton) {
                        continue; // the applet has no Abort: it stops by closing
                    }
                    QTest::addRow("%s, %s, %s", tasks[task], stages[stage], ways[way]) << task << stage << way;
                }
            }
        }
    }

    void stopAnyTaskAtAnyStage()
    {
        QFETCH(int, task);
        QFETCH(int, stage);
        QFETCH(int, way);

        // One file that keeps MD2 busy for a while, then small ones.
        const QString folder = NewFolder();
        WriteAll(folder + QStringLiteral("big.bin"), QByteArray(2 << 20, 'b'));
        QStringList names{QStringLiteral("big.bin")};
        for (char c = 'a'; c <= 't'; ++c) {
            const QString name = QStringLiteral("sub/%1.txt").arg(QLatin1Char(c));
            WriteAll(folder + name, QByteArray(100, c));
            names << name;
        }
        // Slow only where the stop must find a file half done.
        const hash::THashMethod method = stage == Hashing ? hash::THashMethod::MD2 : hash::THashMethod::CRC32;
        const QString digest = folder + QStringLiteral("checksums.cvn");
        const QByteArray oldDigest
            = task == TestDigest || task == Applet ? FakeDigest(names, method) : QByteArray("; an older digest\r\n");
        WriteAll(digest, oldDigest);
        if (task == CreateApplet) {
            // Placed beforehand, so that the listing shows only what a stopped run adds.
            QVERIFY(QFile::copy(QStringLiteral(CORVA_PROGRAM_DIR "/") + VeriletFileName(), folder + VeriletFileName()));
        }
        const QStringList before = Listing(folder);

        std::unique_ptr<TFormMain> window;
        std::optional<test::TFormMainView> ui;
        std::unique_ptr<verilet::TFormApplet> applet;
        QString report;
        TRunView view;
        std::function<void()> go;
        if (task == Applet) {
            applet = std::make_unique<verilet::TFormApplet>(folder);
            verilet::TFormApplet* form = applet.get();
            view.Hashing = [form] {
                return form->FRun.IsHashing() && form->FRun.BytesHashed() > 0
                    && form->FRun.Tested().Done() < form->FRun.Files();
            };
            view.AllDone
                = [form] { return form->FRun.IsHashing() && form->FRun.Tested().Done() == form->FRun.Files(); };
            view.Busy = [form] { return form->IsBusy(); };
            go = [form] {
                form->show();
                form->StartTest();
            };
        } else {
            static const int pages[] = {PageSingleFile, PageCreateDigest, PageTestDigest, PageCreateApplet};
            window = NewWindow(pages[task]);
            ui.emplace(*window);
            const TPageSingleFile* sf = ui->PageSingleFile;
            const TPageCreateDigest* cd = ui->PageCreateDigest;
            const TPageTestDigest* td = ui->PageTestDigest;
            const TPageCreateApplet* vl = ui->PageCreateApplet;
            switch (task) {
            case SingleFile:
                ui->EditFile->setText(folder + QStringLiteral("big.bin"));
                // Two methods: a job each, one per worker.
                ui->FrameMethods->SetSelectedMethods(hash::MethodBit(method)
                    | hash::MethodBit(stage == Hashing ? hash::THashMethod::CRC32 : hash::THashMethod::MD5));
                view.Hashing = [sf, frame = ui->FrameSingleFileProgress] {
                    return sf->Work().Run.IsRunning() && sf->Work().Run.BytesHashed() > 0
                        && frame->BytesDone() < frame->BytesTotal();
                };
                view.AllDone = [sf, frame = ui->FrameSingleFileProgress] {
                    return sf->Work().Run.IsRunning() && frame->BytesTotal() > 0
                        && frame->BytesDone() == frame->BytesTotal();
                };
                view.Busy = [sf] { return sf->Work().Run.IsRunning(); };
                break;
            case CreateDigest:
                ui->EditFolderPath->setText(folder);
                ui->ComboBoxDigestType->setCurrentIndex(DigestChoice(method));
                view.Hashing = [cd, frame = ui->FrameCreateDigestProgress] {
                    return cd->Work().Run.IsHashing() && cd->Work().Run.BytesHashed() > 0
                        && frame->FilesDone() < frame->FilesFound();
                };
                view.AllDone = [cd, frame = ui->FrameCreateDigestProgress] {
                    return cd->Work().Run.IsHashing() && frame->FilesFound() > 0
                        && frame->FilesDone() == frame->FilesFound();
                };
                view.Busy = [cd] { return cd->IsBusy(); };
                break;
            case TestDigest:
                ui->EditDigestFile->setText(digest);
                view.Hashing = [td, frame = ui->FrameTestDigestProgress] {
                    return td->Work().Run.IsHashing() && td->Work().Run.BytesHashed() > 0
                        && frame->FilesDone() < frame->FilesFound();
                };
                view.AllDone = [td, frame = ui->FrameTestDigestProgress] {
                    return td->Work().Run.IsHashing() && frame->FilesFound() > 0
                        && frame->FilesDone() == frame->FilesFound();
                };
                view.Busy = [td] { return td->IsBusy(); };
                break;
            default:
                ui->EditAppletFolder->setText(folder);
                ui->ComboBoxAppletMethod->setCurrentIndex(static_cast<int>(method));
                view.Hashing = [vl, frame = ui->FrameCreateAppletProgress] {
                    return vl->Work().Run.IsHashing() && vl->Work().Run.BytesHashed() > 0
                        && frame->FilesDone() < frame->FilesFound();
                };
                view.AllDone = [vl, frame = ui->FrameCreateAppletProgress] {
                    return vl->Work().Run.IsHashing() && frame->FilesFound() > 0
                        && frame->FilesDone() == frame->FilesFound();
                };
                view.Busy = [vl] { return vl->IsBusy(); };
                break;
            }
            window->UpdateControls();
            QVERIFY(ui->ButtonGo->isEnabled());
            CaptureReport(*window, report);
            // click() delivers no event between Go and a stop "at once".
            go = [button = ui->ButtonGo] { button->click(); };
        }

        bool stopped = false;
        const auto stop = [&] {
            stopped = true;
            if (way == AbortButton) {
                QVERIFY(ui->ButtonAbort->isEnabled());
                ui->ButtonAbort->click();
            } else if (way == CloseWindow) {
                QVERIFY(window ? window->close() : applet->close());
            } else {
                window.reset();
                applet.reset();
            }
        };
        const auto ended = [&] {
            if (way == AbortButton) {
                return window->RunningTask() == TaskNone;
            }
            return way == DestroyWindow ? !window && !applet : !view.Busy();
        };

        {
            std::unique_ptr<TAtMoment> moment;
            if (stage != AtOnce) {
                moment = std::make_unique<TAtMoment>(stage == Hashing ? view.Hashing : view.AllDone, stop);
            }
            go();
            if (task != Applet) {
                QCOMPARE(window->RunningTask(), std::uint8_t(task + 1));
            }
            if (stage == AtOnce) {
                QVERIFY(view.Busy());
                stop();
            }
            // A run that ends without the moment coming ends the wait as well.
            QTRY_VERIFY_WITH_TIMEOUT(
                (stopped && ended()) || (!stopped && !view.Busy() && (!window || window->RunningTask() == TaskNone)),
                30000);
            QVERIFY2(stopped, "the run ended before the stage was reached");
        }

        QVERIFY(report.isEmpty());
        QCOMPARE(FRecorder.Messages, QStringList());
        QCOMPARE(ReadAll(digest), oldDigest);
        QCOMPARE(Listing(folder), before);
        if (applet) {
            QVERIFY(!applet->IsBusy());
            QVERIFY(!applet->Finished());
            QVERIFY(
                !test::Find<QPlainTextEdit>(*applet, "TextReport")->toPlainText().contains(QStringLiteral("SUMMARY")));
        }
        if (!window) {
            return;
        }
        QVERIFY(!view.Busy());
        QCOMPARE(window->RunningTask(), std::uint8_t(TaskNone));
        if (way != AbortButton) {
            return;
        }
        const TFrameProgress* frames[] = {ui->FrameSingleFileProgress, ui->FrameCreateDigestProgress,
            ui->FrameTestDigestProgress, ui->FrameCreateAppletProgress};
        QCOMPARE(frames[task]->StatusText(), QStringLiteral("Aborted."));
        QVERIFY(!window->AbortEnabled());

        // The stopped run left nothing that spoils the next one, which need not be slow.
        constexpr auto fast = hash::THashMethod::CRC32;
        switch (task) {
        case SingleFile:
            ui->FrameMethods->SetSelectedMethods(hash::MethodBit(fast) | hash::MethodBit(hash::THashMethod::MD5));
            break;
        case CreateDigest:
            ui->ComboBoxDigestType->setCurrentIndex(DigestChoice(fast));
            break;
        case TestDigest:
            WriteAll(digest, FakeDigest(names, fast));
            break;
        default:
            ui->ComboBoxAppletMethod->setCurrentIndex(static_cast<int>(fast));
            break;
        }
        window->UpdateControls();
        QVERIFY(ui->ButtonGo->isEnabled());
        ui->ButtonGo->click();
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 30000);
        QVERIFY(!report.isEmpty());
        if (task == CreateDigest || task == CreateApplet) {
            qsizetype entries = 0;
            for (const QByteArray& line : ReadAll(digest).split('\n')) {
                entries += !line.trimmed().isEmpty() && !line.startsWith(';');
            }
            // The applet lists itself too.
            QCOMPARE(entries, names.size() + (task == CreateApplet ? 1 : 0));
        }
    }

    // A file one byte past 4 GiB on the single file page: the report gives
    // its exact size and digest, and the progress shown stays in order.
    void singleFileAbove4GiB()
    {
#if defined(__SANITIZE_THREAD__)
        QSKIP("reading 4 GiB under the race detector takes minutes");
#endif
        if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
            QSKIP("needs a writable /dev/shm: reading the holes of a sparse file from a disk is slow");
        }
        QTemporaryDir dir(QStringLiteral("/dev/shm/corva-abort-XXXXXX"));
        QVERIFY(dir.isValid());
        constexpr qint64 Size = (qint64(1) << 32) + 1;
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(Size));
        }

        const auto window = NewWindow(PageSingleFile);
        const test::TFormMainView ui(*window);
        const TSingleFileWork& work = ui.PageSingleFile->Work();
        window->Settings().ThreadCount = 1;
        ui.EditFile->setText(path);
        ui.FrameMethods->SetSelectedMethods(hash::MethodBit(hash::THashMethod::CRC32));
        window->UpdateControls();
        QString report;
        CaptureReport(*window, report);

        // Sampled after every report of the worker.
        std::vector<int> bars, meters;
        TAtMoment sampler(
            [&] {
                if (work.Run.IsRunning()
                    && ui.FrameSingleFileProgress->BytesDone() < ui.FrameSingleFileProgress->BytesTotal()) {
                    bars.push_back(test::Find<QProgressBar>(*ui.FrameSingleFileProgress, "ProgressBarTask")->value());
                    const TWorkerMeter* meter
                        = test::Find<TWorkerMeterBox>(*ui.FrameSingleFileProgress, "BoxWorkerMeters")->Meter(0);
                    meters.push_back(meter != nullptr ? meter->Bar()->value() : -1);
                }
                return false;
            },
            [] {});
        ui.ButtonGo->click();
        QTRY_COMPARE_WITH_TIMEOUT(window->RunningTask(), std::uint8_t(TaskNone), 120000);

        const QStringList lines = report.split(u'\n');
        QVERIFY2(lines.contains(QStringLiteral("4294967297 bytes")), qPrintable(report));
        // zlib's crc32 and rhash --crc32 over the same zeros.
        QVERIFY2(lines.contains(QStringLiteral("CRC32: 41d912ff")), qPrintable(report));
        QVERIFY(!bars.empty());
        bool between = false;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            QVERIFY2(bars[i] >= 0 && bars[i] <= 100 && meters[i] >= 0 && meters[i] <= 100,
                qPrintable(QStringLiteral("sample %1: bar %2, meter %3").arg(i).arg(bars[i]).arg(meters[i])));
            if (i > 0) {
                QVERIFY(bars[i] >= bars[i - 1]);
                QVERIFY(meters[i] >= meters[i - 1]);
            }
            between = between || (bars[i] > 0 && bars[i] < 100);
        }
        // Reports come at most every 40 ms over the gigabytes, so some fall
        // inside the file.
        QVERIFY(between);
    }
};

QTEST_MAIN(AbortEverywhereTest)
#include "AbortEverywhereTest.moc"
