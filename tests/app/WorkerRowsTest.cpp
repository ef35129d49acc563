#include "app/FormMainView.h"
#include "app/WorkerMeter.h"
#include "app/WorkerMeterBox.h"
#include "support/RecordingMessages.h"
#include "support/WindowTest.h"
#include "widgets/MessageLayer.h"

#include <QFrame>
#include <QScrollBar>
#include <QtTest>

using namespace corva;

// The workers' rows on every task page, in the fixed-size window: the box
// takes the page's free space, so the rows show whole and a scroll bar comes
// only for rows beyond what that space holds.
class WorkerRowsTest : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    test::TRecordingMessages FRecorder;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        SetMessageLayer(&FRecorder);
    }
    void cleanupTestCase() { SetMessageLayer(nullptr); }

    void rowsFillTheFreeSpaceBeforeScrolling_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("Single File") << 0;
        QTest::newRow("Create Digest") << 1;
        QTest::newRow("Test Digest") << 2;
        QTest::newRow("Create Verilet Applet") << 3;
    }
    void rowsFillTheFreeSpaceBeforeScrolling()
    {
        QFETCH(int, page);
        auto window = test::NewMainWindow(FDir.filePath(QStringLiteral("store.ini")));
        const test::TFormMainView ui(*window);
        window->show();
        ui.TabsPages->setCurrentIndex(page);
        const TFrameProgress* frames[] = {ui.FrameSingleFileProgress, ui.FrameCreateDigestProgress,
            ui.FrameTestDigestProgress, ui.FrameCreateAppletProgress};
        TWorkerMeterBox* box = test::Find<TWorkerMeterBox>(*frames[page], "BoxWorkerMeters");

        box->SetMeterCount(1);
        // The page's word-wrapped texts settle their height over a few events.
        QTest::qWait(100);
        const int rowHeight = box->Meter(0)->Panel()->height();
        const int capacity = box->viewport()->height() / rowHeight;
        // The pages leave room for a good number of workers, not a strip.
        QVERIFY2(capacity >= 6, qPrintable(QStringLiteral("room for %1 rows").arg(capacity)));

        box->SetMeterCount(capacity);
        box->SetMeterCaption(0, QStringLiteral("/a/very/long/path/").repeated(20) + QStringLiteral("name.bin"));
        QCoreApplication::processEvents();
        QVERIFY(!box->verticalScrollBar()->isVisible());
        for (int i = 0; i < capacity; ++i) {
            const QRect row = box->Meter(i)->Panel()->geometry();
            QVERIFY2(row.bottom() < box->viewport()->height() && row.right() < box->viewport()->width(),
                qPrintable(QStringLiteral("row %1 is cut").arg(i)));
        }
        // A long caption is shortened on screen, not in the row's text.
        QVERIFY(box->Meter(0)->Label()->text().endsWith(QStringLiteral("name.bin")));

        box->SetMeterCount(16);
        QCoreApplication::processEvents();
        QCOMPARE(box->verticalScrollBar()->isVisible(), capacity < 16);
    }
};

QTEST_MAIN(WorkerRowsTest)
#include "WorkerRowsTest.moc"
