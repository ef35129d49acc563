/*
 * Checks the progress display by driving its widgets directly, with no task behind them. Rows of
 * the worker box are addressed by index: tests change their number, hide one or use indexes that
 * don't exist, then read captions, bars and panels back through Meter. TFrameProgress holds such a
 * box beside its labels and task bar, and SetMarquee and SetIdle are judged by what they leave in
 * those parts.
 */
#include "app/FormMainView.h"
#include "app/FrameProgress.h"
#include "app/WorkerMeter.h"
#include "app/WorkerMeterBox.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QtTest>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using corva::TFrameProgress;
using corva::TWorkerMeterBox;

class ProgressDisplayTest : public QObject {
    Q_OBJECT

private:
    // Meter gives null for an index equal to the row count, so callers of these two helpers must
    // stay below MeterCount.
    static QString Caption(const TWorkerMeterBox& box, int index) { return box.Meter(index)->Label()->text(); }
    static int Position(const TWorkerMeterBox& box, int index) { return box.Meter(index)->Bar()->value(); }

private Q_SLOTS:
    void meterCountKeepsLowerRows_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("0 on empty") << 0 << 0;
        QTest::newRow("5 to 3") << 5 << 3;
        QTest::newRow("3 to 5") << 3 << 5;
        QTest::newRow("4 to 0") << 4 << 0;
        QTest::newRow("negative is 0") << 2 << -1;
    }

    void meterCountKeepsLowerRows()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        TWorkerMeterBox box;
        box.SetMeterCount(from);
        // A QPointer turns null when its object is deleted, so it can still be asked about a panel
        // whose row is gone, where a plain pointer would dangle.
        std::vector<QPointer<QFrame>> panels;
        for (int i = 0; i < from; ++i) {
            box.SetMeterCaption(i, QStringLiteral("file %1").arg(i));
            box.SetMeterPosition(i, 10 * (i + 1));
            panels.emplace_back(box.Meter(i)->Panel());
        }

        box.SetMeterCount(to);

        // With 5 to 3, rows 0 to 2 keep their panels and values, row 2 for example file 2 and 30,
        // while panels 3 and 4 go. With 3 to 5, rows 3 and 4 are new and idle.
        const int expected = std::max(to, 0);
        QCOMPARE(box.MeterCount(), expected);
        for (int i = 0; i < expected; ++i) {
            if (i < from) {
                QCOMPARE(box.Meter(i)->Panel(), panels[static_cast<std::size_t>(i)].data());
                QCOMPARE(Caption(box, i), QStringLiteral("file %1").arg(i));
                QCOMPARE(Position(box, i), 10 * (i + 1));
            } else {
                QCOMPARE(Caption(box, i), QStringLiteral("Thread Idle"));
                QCOMPARE(Position(box, i), 0);
                // The box is never shown here, so isVisible would be false for each row; isHidden
                // tells whether the panel itself was hidden.
                QVERIFY(!box.Meter(i)->Panel()->isHidden());
            }
        }
        // No event loop runs before this check, so the panels must be deleted within SetMeterCount
        // and not later.
        for (int i = expected; i < from; ++i)
            QVERIFY2(panels[static_cast<std::size_t>(i)].isNull(), "a freed row's panel is gone");
        QVERIFY(box.Meter(expected) == nullptr);
    }

    void hiddenRowTakesNoSpace()
    {
        TWorkerMeterBox box;
        box.resize(300, 400);
        box.SetMeterCount(3);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const int y0 = box.Meter(0)->Panel()->y();
        const int y1 = box.Meter(1)->Panel()->y();
        QVERIFY(box.Meter(2)->Panel()->y() > y1);

        box.SetMeterVisible(1, false);
        // Hiding a row leaves the layout to be redone by a later event. activate does it at once,
        // so the places can be compared right away.
        box.widget()->layout()->activate();

        QCOMPARE(box.Meter(0)->Panel()->y(), y0);
        QCOMPARE(box.Meter(2)->Panel()->y(), y1);
        // The slot indexes still address the same rows.
        box.SetMeterCaption(2, QStringLiteral("third"));
        box.SetMeterPosition(2, 42);
        QCOMPARE(Caption(box, 2), QStringLiteral("third"));
        QCOMPARE(Position(box, 2), 42);
        QCOMPARE(Caption(box, 1), QStringLiteral("Thread Idle"));
        QVERIFY(box.Meter(1)->Panel()->isHidden());

        box.SetMeterVisible(1, true);
        box.widget()->layout()->activate();
        QCOMPARE(box.Meter(1)->Panel()->y(), y1);
    }

    void outOfRangeIndexIsIgnored()
    {
        TWorkerMeterBox box;
        // With one row, index 1 is the first past the end; -1 and 7 lie further out on both sides.
        box.SetMeterCount(1);
        box.SetMeterCaption(1, QStringLiteral("x"));
        box.SetMeterPosition(-1, 50);
        box.SetMeterVisible(7, false);
        QCOMPARE(Caption(box, 0), QStringLiteral("Thread Idle"));
        QCOMPARE(Position(box, 0), 0);
    }

    void percent_data()
    {
        QTest::addColumn<quint64>("done");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<int>("expected");
        constexpr quint64 GiB = quint64(1) << 30;
        constexpr quint64 Max = std::numeric_limits<quint64>::max();
        // Results are rounded down: 1 of 3 gives 33 and 2 of 3 gives 66, so a file one byte short
        // shows 99 and not 100.
        QTest::newRow("3 bytes at 1") << quint64(1) << quint64(3) << 33;
        QTest::newRow("3 bytes at 2") << quint64(2) << quint64(3) << 66;
        QTest::newRow("3 bytes at 0") << quint64(0) << quint64(3) << 0;
        QTest::newRow("complete") << quint64(3) << quint64(3) << 100;
        QTest::newRow("empty file") << quint64(0) << quint64(0) << 0;
        QTest::newRow("past the end") << quint64(5) << quint64(3) << 100;
        QTest::newRow("5 GiB at 4 GiB") << 4 * GiB << 5 * GiB << 80;
        QTest::newRow("5 GiB one byte short") << 5 * GiB - 1 << 5 * GiB << 99;
        QTest::newRow("exact hundredths") << quint64(7'000'000'000'000'000) << quint64(100'000'000'000'000'000) << 7;
        // Done times 100 doesn't fit 64 bits here. Max is odd, so Max / 2 is just under half of it
        // and the result is 49, not 50.
        QTest::newRow("beyond 64-bit product") << Max / 2 << Max << 49;
        QTest::newRow("largest sizes") << Max - 1 << Max << 99;
    }

    void percent()
    {
        QFETCH(quint64, done);
        QFETCH(quint64, total);
        QFETCH(int, expected);
        QCOMPARE(corva::ProgressPercent(done, total), expected);
    }

    void marquee()
    {
        TFrameProgress frame;
        corva::test::Find<QProgressBar>(frame, "ProgressBarTask")->setValue(30);
        frame.SetMarquee(true);
        QVERIFY(frame.IsMarquee());
        QCOMPARE(corva::test::Find<QProgressBar>(frame, "ProgressBarTask")->maximum(), 0);

        frame.SetMarquee(false);
        QVERIFY(!frame.IsMarquee());
        QCOMPARE(corva::test::Find<QProgressBar>(frame, "ProgressBarTask")->minimum(), 0);
        QCOMPARE(corva::test::Find<QProgressBar>(frame, "ProgressBarTask")->maximum(), 100);
        // The marquee's range of 0 to 0 drops the 30 and leaves the bar at -1, Qt's value for no
        // progress, so ending the marquee has to set a value again.
        QVERIFY(corva::test::Find<QProgressBar>(frame, "ProgressBarTask")->value() >= 0);
    }

    void idleLook_data()
    {
        QTest::addColumn<bool>("marqueeRunning");
        QTest::newRow("during hashing") << false;
        QTest::newRow("while listing") << true;
    }

    void idleLook()
    {
        QFETCH(bool, marqueeRunning);
        TFrameProgress frame;
        // The frame gets a busy look first, so that the checks after SetIdle see a change and not
        // a default.
        corva::test::Find<QLabel>(frame, "LabelTaskCaption")->setText(QStringLiteral("Creating file checksums..."));
        corva::test::Find<QLabel>(frame, "LabelTaskStatus")->setText(QStringLiteral("2 of 9 files completed..."));
        corva::test::Find<TWorkerMeterBox>(frame, "BoxWorkerMeters")->SetMeterCount(4);
        corva::test::Find<QProgressBar>(frame, "ProgressBarTask")->setValue(22);
        frame.SetMarquee(marqueeRunning);

        frame.SetIdle();

        QCOMPARE(corva::test::Find<QLabel>(frame, "LabelTaskCaption")->text(), QString());
        QCOMPARE(frame.StatusText(), QStringLiteral("Done."));
        QVERIFY(!frame.IsMarquee());
        QCOMPARE(corva::test::Find<QProgressBar>(frame, "ProgressBarTask")->maximum(), 100);
        QCOMPARE(corva::test::Find<QProgressBar>(frame, "ProgressBarTask")->value(), 0);
        QCOMPARE(corva::test::Find<TWorkerMeterBox>(frame, "BoxWorkerMeters")->MeterCount(), 0);
    }
};

QTEST_MAIN(ProgressDisplayTest)
#include "ProgressDisplayTest.moc"
