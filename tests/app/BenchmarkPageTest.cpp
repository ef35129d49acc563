// The Benchmark page: its rows and digests, the order rules, the size box.
#include "app/FormMain.h"
#include "app/FormMainView.h"
#include "app/PageBenchmark.h"
#include "hash/HashMethods.h"
#include "support/RecordingMessages.h"
#include "support/TestInput.h"
#include "support/WindowTest.h"
#include "widgets/MessageLayer.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace corva;

namespace {

QStringList Column(const QTreeWidget& list, int column)
{
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        texts << list.topLevelItem(i)->text(column);
    }
    return texts;
}

} // namespace

class BenchmarkPageTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    test::TRecordingMessages FRecorder;

    std::unique_ptr<TFormMain> NewWindow()
    {
        auto window = test::NewMainWindow(FDir.filePath(QStringLiteral("store.ini")));
        test::TFormMainView(*window).TabsPages->setCurrentIndex(PageBenchmark);
        window->UpdateControls();
        return window;
    }

    static void ClickHeader(QTreeWidget& list, int column) { Q_EMIT list.header()->sectionClicked(column); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        SetMessageLayer(&FRecorder);
    }

    void cleanupTestCase() { SetMessageLayer(nullptr); }

    void bufferIsTheFixedSequence()
    {
        const std::vector<std::uint8_t> head = BenchmarkBuffer(8);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(head.data()), 8).toHex(), QByteArray("08dc3345ab51295f"));
        QVERIFY(BenchmarkBuffer(4096) == test::StreamBytes(4096));
    }

    void meanOfTwoRunsAcrossTheWrap_data()
    {
        QTest::addColumn<quint32>("t0");
        QTest::addColumn<quint32>("t1");
        QTest::addColumn<quint32>("mean");
        QTest::newRow("33 ms in all") << 1000u << 1033u << 16u;
        QTest::newRow("nothing measurable") << 5u << 5u << 0u;
        QTest::newRow("tick wraps") << 0xFFFFFFF0u << 0x00000010u << 16u;
    }

    void meanOfTwoRunsAcrossTheWrap()
    {
        QFETCH(quint32, t0);
        QFETCH(quint32, t1);
        QFETCH(quint32, mean);
        QCOMPARE(BenchmarkMeanTime(t0, t1), mean);
    }

    void compareRules_data()
    {
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<QString>("timeA");
        QTest::addColumn<QString>("nameB");
        QTest::addColumn<QString>("timeB");
        QTest::addColumn<bool>("byTime");
        QTest::addColumn<int>("order");
        QTest::newRow("faster first") << "SHA1"
                                      << "3"
                                      << "CRC32"
                                      << "12" << true << -1;
        QTest::newRow("slower after") << "CRC32"
                                      << "12"
                                      << "SHA1"
                                      << "3" << true << 1;
        QTest::newRow("tie by name") << "CRC32"
                                     << "4"
                                     << "ADLER32"
                                     << "4" << true << 1;
        QTest::newRow("by name") << "SHA1"
                                 << "3"
                                 << "CRC32"
                                 << "12" << false << 1;
        QTest::newRow("code units, not locale") << "Tiger"
                                                << "1"
                                                << "TIGER"
                                                << "1" << false << 1;
        QTest::newRow("same row") << "MD5"
                                  << "7"
                                  << "MD5"
                                  << "7" << true << 0;
        QTest::newRow("row without time") << "MD5"
                                          << ""
                                          << "CRC32"
                                          << "7" << true << 0;
    }

    void compareRules()
    {
        QFETCH(QString, nameA);
        QFETCH(QString, timeA);
        QFETCH(QString, nameB);
        QFETCH(QString, timeB);
        QFETCH(bool, byTime);
        QFETCH(int, order);
        QCOMPARE(BenchmarkCompare(nameA, timeA, nameB, timeB, byTime), order);
    }

    // 1 MiB: every method's digest against the engine and, where Qt has the
    // method, against Qt's own; the order rules on the real rows.
    void runListsEveryMethod()
    {
        auto window = NewWindow();
        const test::TFormMainView ui(*window);
        TPageBenchmark& page = *ui.PageBenchmark;
        ui.ComboBoxBenchmarkSize->setCurrentIndex(0);
        QCOMPARE(page.SelectedSize(), 1048576);
        QVERIFY(ui.ButtonGo->isEnabled());
        QTest::mouseClick(ui.ButtonGo, Qt::LeftButton);
        QCOMPARE(window->RunningTask(), std::uint8_t(TaskNone));
        QVERIFY(!ui.ButtonAbort->isEnabled());

        QTreeWidget& list = *ui.TreeBenchmark;
        QCOMPARE(list.topLevelItemCount(), hash::HashMethodCount);
        const std::vector<std::uint8_t> bytes = test::StreamBytes(1048576);
        const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        const std::pair<const char*, QCryptographicHash::Algorithm> qtMethods[]
            = {{"MD4", QCryptographicHash::Md4}, {"MD5", QCryptographicHash::Md5}, {"SHA1", QCryptographicHash::Sha1},
                {"SHA256", QCryptographicHash::Sha256}, {"SHA384", QCryptographicHash::Sha384},
                {"SHA512", QCryptographicHash::Sha512}};
        int checkedByQt = 0;
        for (int i = 0; i < list.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list.topLevelItem(i);
            int method = 0;
            while (QString::fromStdString(hash::HashMethodName(method)) != row->text(TPageBenchmark::ColumnMethod)) {
                QVERIFY(++method < hash::HashMethodCount);
            }
            std::string engine;
            hash::HashMethodBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()), method, engine);
            QCOMPARE(row->text(TPageBenchmark::ColumnDigest), QString::fromStdString(engine));
            for (const auto& [name, algorithm] : qtMethods) {
                if (row->text(TPageBenchmark::ColumnMethod) == QLatin1String(name)) {
                    QCOMPARE(row->text(TPageBenchmark::ColumnDigest),
                        QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex()));
                    ++checkedByQt;
                }
            }
            QVERIFY(row->text(TPageBenchmark::ColumnSpeed).toDouble() > 0);
        }
        QCOMPARE(checkedByQt, 6);

        // Fastest first, ties by name.
        const auto inTimeOrder = [&list] {
            for (int i = 1; i < list.topLevelItemCount(); ++i) {
                const QTreeWidgetItem* a = list.topLevelItem(i - 1);
                const QTreeWidgetItem* b = list.topLevelItem(i);
                if (BenchmarkCompare(a->text(0), a->text(1), b->text(0), b->text(1), true) > 0) {
                    return false;
                }
            }
            return true;
        };
        QVERIFY(inTimeOrder());

        ClickHeader(list, TPageBenchmark::ColumnDigest);
        QStringList names = Column(list, TPageBenchmark::ColumnMethod);
        QCOMPARE(names.mid(0, 4),
            (QStringList{
                QStringLiteral("ADLER32"), QStringLiteral("CRC32"), QStringLiteral("GOST"), QStringLiteral("MD2")}));
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        ClickHeader(list, TPageBenchmark::ColumnTime);
        QVERIFY(window->Settings().BenchmarkSortByTime);
        QVERIFY(inTimeOrder());

        // Another size empties the list; the choice persists.
        ui.ComboBoxBenchmarkSize->setCurrentIndex(2);
        QCOMPARE(list.topLevelItemCount(), 0);
        window->close();
        window = NewWindow();
        QCOMPARE(test::TFormMainView(*window).ComboBoxBenchmarkSize->currentIndex(), 2);
        QVERIFY(FRecorder.Messages.isEmpty());
    }
};

QTEST_MAIN(BenchmarkPageTest)
#include "BenchmarkPageTest.moc"
