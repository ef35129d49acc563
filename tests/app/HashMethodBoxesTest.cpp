/*
 * Checks that a frame of fifteen check boxes and a bit mask of hash methods stay in step in both
 * directions. One table gives each box its object name, caption, bit number and place in the grid,
 * and the tests take their expectations from it. Masks go in through SetSelectedMethods, the
 * context menu or a click, and come back through GetSelectedMethods, the boxes' own state and the
 * change signal. Bit 15 belongs to no box and must drop out on the way. Each test and each data
 * row gets a fresh frame.
 */
#include "app/FrameHashMethodBoxes.h"
#include "support/FindControl.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using corva::TFrameHashMethodBoxes;
using corva::hash::THashMethods;

namespace {

// objectName, caption, method ordinal, column, row.
struct TBoxRow {
    const char* Name;
    const char* Caption;
    // The number of the method's bit in THashMethods and the argument of MethodBox(): GOST has 14,
    // so its mask is 1 << 14 = 0x4000.
    int Ordinal;
    // Columns and rows are only compared with each other, so gaps are harmless. Equal numbers mean
    // aligned edges: GOST and SHA512 are both in row 4 and must start at the same height.
    int Column;
    int Row;
};

// The ordinals 0 to 14 occur once each, which makes the full mask 0x7FFF. The order is by column
// and then row, not by ordinal, and it is the order in which CheckedNames() lists its results.
constexpr TBoxRow BoxTable[] = {
    {"CBAdler32", "Adler32", 0, 1, 1},
    {"CBCRC32", "CRC32", 1, 1, 2},
    {"CBGOST", "GOST", 14, 1, 4},
    {"CBMD2", "MD2", 2, 2, 1},
    {"CBMD4", "MD4", 3, 2, 2},
    {"CBMD5", "MD5", 4, 2, 3},
    {"CBSHA1", "SHA1", 5, 3, 1},
    {"CBSHA256", "SHA256", 6, 3, 2},
    {"CBSHA384", "SHA384", 7, 3, 3},
    {"CBSHA512", "SHA512", 8, 3, 4},
    {"CBRIPEMD128", "RIPEMD128", 9, 4, 1},
    {"CBRIPEMD160", "RIPEMD160", 10, 4, 2},
    {"CBTIGER128", "TIGER128", 11, 5, 1},
    {"CBTIGER160", "TIGER160", 12, 5, 2},
    {"CBTIGER192", "TIGER192", 13, 5, 3},
};

// Asks the boxes themselves rather than GetSelectedMethods(), so that the two can be checked
// against each other. A box that cannot be found counts as unchecked; eachBoxIsOneMethod() is the
// test that reports it as missing.
QStringList CheckedNames(const TFrameHashMethodBoxes& frame)
{
    QStringList names;
    for (const TBoxRow& row : BoxTable) {
        auto* box = frame.findChild<QCheckBox*>(QString::fromLatin1(row.Name));
        if (box && box->isChecked())
            names.append(box->objectName());
    }
    return names;
}

} // namespace

class HashMethodBoxesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TFrameHashMethodBoxes> FFrame;

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every test function and every data row, so no
    // selection carries over.
    void init() { FFrame = std::make_unique<TFrameHashMethodBoxes>(); }
    void cleanup() { FFrame.reset(); }

    void startsEmpty() { QCOMPARE(FFrame->GetSelectedMethods(), THashMethods(0)); }

    void eachBoxIsOneMethod_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("ordinal");
        for (const TBoxRow& row : BoxTable)
            QTest::newRow(row.Name) << QString::fromLatin1(row.Name) << QString::fromLatin1(row.Caption) << row.Ordinal;
    }

    void eachBoxIsOneMethod()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, ordinal);
        auto* box = FFrame->findChild<QCheckBox*>(name);
        QVERIFY2(box, qPrintable(name));
        QCOMPARE(box->text(), caption);
        // The lookup by ordinal must give the very same widget as the lookup by name, not just one
        // with the same caption.
        QCOMPARE(FFrame->MethodBox(ordinal), box);
        const auto bit = THashMethods(1U << ordinal);

        // The frame is new, so this is the only checked box and the mask must be exactly its bit:
        // for MD5, 1 << 4 = 0x0010.
        box->setChecked(true);
        QCOMPARE(FFrame->GetSelectedMethods(), bit);

        // Cleared first, because the box is still checked from the step above and the next call
        // would otherwise have nothing to do.
        FFrame->SetSelectedMethods(0);
        FFrame->SetSelectedMethods(bit);
        QCOMPARE(CheckedNames(*FFrame), QStringList{name});
        QCOMPARE(FFrame->GetSelectedMethods(), bit);
    }

    void setSelectedMethods_data()
    {
        QTest::addColumn<int>("methods");
        QTest::addColumn<QStringList>("checked");
        QStringList all;
        for (const TBoxRow& row : BoxTable)
            all.append(QString::fromLatin1(row.Name));
        // 0x0030 is bits 4 and 5. The expected names must stand in the order of BoxTable, since
        // the lists are compared element by element.
        QTest::newRow("MD5 and SHA1") << 0x0030 << QStringList{QStringLiteral("CBMD5"), QStringLiteral("CBSHA1")};
        QTest::newRow("GOST alone") << 0x4000 << QStringList{QStringLiteral("CBGOST")};
        QTest::newRow("all") << 0x7FFF << all;
        QTest::newRow("none") << 0x0000 << QStringList{};
        QTest::newRow("bit 15 alone") << 0x8000 << QStringList{};
        QTest::newRow("bit 15 with all") << 0xFFFF << all;
        QTest::newRow("bit 15 with CRC32") << 0x8002 << QStringList{QStringLiteral("CBCRC32")};
    }

    void setSelectedMethods()
    {
        QFETCH(int, methods);
        QFETCH(QStringList, checked);
        // Start from the opposite state so that every box has to be written.
        FFrame->SetSelectedMethods(THashMethods(~methods & 0x7FFF));

        // With 0x8002 the frame starts from 0x7FFD, every box but CRC32. This call must then clear
        // fourteen boxes and check one, and the mask read back is 0x0002, without bit 15.
        FFrame->SetSelectedMethods(THashMethods(methods));

        QCOMPARE(CheckedNames(*FFrame), checked);
        QCOMPARE(FFrame->GetSelectedMethods(), THashMethods(methods & 0x7FFF));
    }

    void popupMenuSelectsAllAndNone()
    {
        auto* menu = FFrame->findChild<QMenu*>(QStringLiteral("MenuMethods"));
        QVERIFY(menu);
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->objectName(), QStringLiteral("ActionSelectAll"));
        QCOMPARE(actions[0]->text(), QStringLiteral("Select All"));
        QCOMPARE(actions[1]->objectName(), QStringLiteral("ActionSelectNone"));
        QCOMPARE(actions[1]->text(), QStringLiteral("Select None"));
        // A partial selection, so that Select All has boxes to leave alone as well as boxes to
        // check.
        FFrame->SetSelectedMethods(0x0030);

        actions[0]->trigger();
        QCOMPARE(FFrame->GetSelectedMethods(), THashMethods(0x7FFF));
        actions[1]->trigger();
        QCOMPARE(FFrame->GetSelectedMethods(), THashMethods(0));
    }

    void rightClickOnABoxOpensTheMenu()
    {
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame.get()));
        auto* box = FFrame->MethodBox(4);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
        // The event goes to a box, not to the frame, as a real right click would. sendEvent()
        // returns only when the event has been handled, so the menu can be checked straight away;
        // a menu run with exec() would hold up this call.
        QApplication::sendEvent(box, &event);
        QVERIFY(corva::test::Find<QMenu>(*FFrame, "MenuMethods")->isVisible());
        corva::test::Find<QMenu>(*FFrame, "MenuMethods")->close();
    }

    void selectionChangeIsSignalledOnce()
    {
        // Select All changes fifteen boxes, yet one signal with the final mask is expected.
        // takeFirst() also removes the record, so each count below starts again from zero.
        QSignalSpy spy(FFrame.get(), &TFrameHashMethodBoxes::SelectedMethodsChanged);

        corva::test::Find<QAction>(*FFrame, "ActionSelectAll")->trigger();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).value<THashMethods>(), THashMethods(0x7FFF));

        // All fifteen boxes are checked already and bit 15 has none, so this must stay silent.
        FFrame->SetSelectedMethods(0xFFFF); // no change
        QCOMPARE(spy.count(), 0);

        // The click unchecks GOST: 0x7FFF without 0x4000 is 0x3FFF.
        QTest::mouseClick(FFrame->MethodBox(14), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).value<THashMethods>(), THashMethods(0x3FFF));

        corva::test::Find<QAction>(*FFrame, "ActionSelectNone")->trigger();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).value<THashMethods>(), THashMethods(0));
    }

    void boxesSitInTheirColumns()
    {
        // Positions are only meaningful once the layout has run, hence the wait for the window
        // before any is read.
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame.get()));
        for (const TBoxRow& a : BoxTable) {
            const QWidget* boxA = FFrame->MethodBox(a.Ordinal);
            // Every pair comes up in both orders, so testing "less than" one way round is enough.
            // geometry() and x() are relative to the parent widget, so the comparisons rely on the
            // boxes sharing one parent.
            for (const TBoxRow& b : BoxTable) {
                const QWidget* boxB = FFrame->MethodBox(b.Ordinal);
                if (a.Column < b.Column)
                    QVERIFY2(boxA->geometry().right() < boxB->x(), b.Name);
                if (a.Column == b.Column)
                    QCOMPARE(boxA->x(), boxB->x());
                if (a.Row < b.Row)
                    QVERIFY2(boxA->geometry().bottom() < boxB->y(), b.Name);
                if (a.Row == b.Row)
                    QCOMPARE(boxA->y(), boxB->y());
            }
        }
    }
};

QTEST_MAIN(HashMethodBoxesTest)
#include "HashMethodBoxesTest.moc"
