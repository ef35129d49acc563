/*
 * Times the hash methods over a buffer of the chosen size and lists the results, sorted by time or
 * by name. Go runs everything on the main thread: the list is emptied, the engine returns its
 * rows, and these are added and sorted by SortRows. The order rests on one flag in the host's
 * settings, which a column click changes and each row reads by reference. Changing the size
 * empties the list, so the rows shown match the selection.
 */
#include "PageBenchmark.h"

#include "app/Settings.h"
#include "hash/Benchmark.h"
#include "hash/HashMethods.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace corva {

namespace {

// Shown as they stand and read back by SelectedSize, which strips only commas: another grouping
// character would make the conversion fail and give 0. The sizes are 1, 5, 10, 15 and 30 MiB.
const char* const kSizes[] = {"1,048,576", "5,242,880", "10,485,760", "15,728,640", "31,457,280"};

// A row that sorts by the page's rule whatever column the list sorts on.
class TBenchmarkItem : public QTreeWidgetItem {
public:
    TBenchmarkItem(const QStringList& texts, const bool& byTime)
        : QTreeWidgetItem(texts)
        , FByTime(byTime)
    {
    }

    // Called by the list's sort. It ignores the sort column and leaves the order to
    // BenchmarkCompare, so the flag alone decides.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return BenchmarkCompare(text(TPageBenchmark::ColumnMethod), text(TPageBenchmark::ColumnTime),
                   other.text(TPageBenchmark::ColumnMethod), other.text(TPageBenchmark::ColumnTime), FByTime)
            < 0;
    }

private:
    // A reference to the host's setting, not a copy: a column click thereby reorders rows already
    // in the list. The setting must outlive the rows.
    const bool& FByTime;
};

} // namespace

int BenchmarkCompare(
    const QString& nameA, const QString& timeA, const QString& nameB, const QString& timeB, bool byTime)
{
    if (timeA.isEmpty() || timeB.isEmpty()) {
        return 0; // a row without its time compares equal
    }
    // Compared as numbers, because text order would put "120" before "45". By time, 120 against 45
    // returns 1, so the row with 45 comes first; equal times fall through to the names.
    const qulonglong a = timeA.toULongLong();
    const qulonglong b = timeB.toULongLong();
    if (a != b && byTime) {
        return a < b ? -1 : 1;
    }
    const int order = QString::compare(nameA, nameB, Qt::CaseSensitive);
    // QString::compare promises only the sign, so the result is brought to -1, 0 or 1.
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
}

TPageBenchmark::TPageBenchmark(TTaskHost& host, QWidget* parent)
    : TTaskPage(host, parent)
{
    setObjectName(QStringLiteral("PageBenchmark"));
    BuildLayout();
    // Connected after BuildLayout, which selects a size before TreeBenchmark exists: the slot
    // would otherwise call clear on a null pointer.
    connect(ComboBoxBenchmarkSize, &QComboBox::currentIndexChanged, this, &TPageBenchmark::ComboBoxBenchmarkSizeChange);
    connect(TreeBenchmark->header(), &QHeaderView::sectionClicked, this, &TPageBenchmark::TreeBenchmarkColumnClick);
}

void TPageBenchmark::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    auto* sizeRow = new QHBoxLayout;
    LabelBenchmarkSize = new QLabel(QStringLiteral("Select buffer size for in-memory hash method benchmarks:"), this);
    LabelBenchmarkSize->setObjectName(QStringLiteral("LabelBenchmarkSize"));
    ComboBoxBenchmarkSize = new QComboBox(this);
    ComboBoxBenchmarkSize->setObjectName(QStringLiteral("ComboBoxBenchmarkSize"));
    for (const char* size : kSizes) {
        ComboBoxBenchmarkSize->addItem(QLatin1String(size));
    }
    ComboBoxBenchmarkSize->setCurrentIndex(1);
    LabelBenchmarkSize->setBuddy(ComboBoxBenchmarkSize);
    sizeRow->addWidget(LabelBenchmarkSize);
    sizeRow->addWidget(ComboBoxBenchmarkSize);
    sizeRow->addStretch(1);
    layout->addLayout(sizeRow);

    TreeBenchmark = new QTreeWidget(this);
    TreeBenchmark->setObjectName(QStringLiteral("TreeBenchmark"));
    TreeBenchmark->setHeaderLabels({QStringLiteral("Hash Method"), QStringLiteral("Time"), QStringLiteral("MB/s"),
        QStringLiteral("Computed Hash")});
    TreeBenchmark->setRootIsDecorated(false);
    TreeBenchmark->setItemsExpandable(false);
    TreeBenchmark->setUniformRowHeights(true);
    TreeBenchmark->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeBenchmark->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeBenchmark->setAlternatingRowColors(false);
    // Grid lines between the cells, on white.
    TreeBenchmark->setStyleSheet(
        QStringLiteral("QTreeWidget { background: white; } QTreeWidget::item { border-right: 1px solid #d8d8d8; "
                       "border-bottom: 1px solid #d8d8d8; }"));
    TreeBenchmark->header()->setSectionsClickable(true);
    // The list's own sorting stays off; clicks reach TreeBenchmarkColumnClick, and no arrow
    // suggests a direction that could be reversed.
    TreeBenchmark->header()->setSortIndicatorShown(false);
    TreeBenchmark->header()->setStretchLastSection(false);
    layout->addWidget(TreeBenchmark, 1);
}

void TPageBenchmark::RegisterProperties(TPropertyStore& store)
{
    store.Add(ComboBoxBenchmarkSize, StoredProperties.BenchmarkSize);
}

void TPageBenchmark::Go()
{
    RunBenchmark();
}

std::int64_t TPageBenchmark::SelectedSize() const
{
    // "5,242,880" becomes 5242880; a text that is no number gives 0.
    QString text = ComboBoxBenchmarkSize->currentText();
    text.remove(QLatin1Char(','));
    return text.toLongLong();
}

void TPageBenchmark::ComboBoxBenchmarkSizeChange(int /*index*/)
{
    // Rows are never shown for another size than the selected one.
    TreeBenchmark->clear();
}

void TPageBenchmark::TreeBenchmarkColumnClick(int column)
{
    // A click on any column but Time selects the order by name.
    FHost.Settings().BenchmarkSortByTime = column == ColumnTime;
    SortRows();
}

void TPageBenchmark::SortRows()
{
    // The column passed here has no effect on the order, but the direction does: ascending puts
    // the fastest row first.
    TreeBenchmark->sortItems(ColumnMethod, Qt::AscendingOrder);
}

void TPageBenchmark::RunBenchmark()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TreeBenchmark->clear();
    // The run holds the main thread until it ends: there is no Abort.
    FHost.BeginTask(TaskCode(), false);
    // One pass, so the cleared list and the disabled controls show before
    // the run holds the window.
    QCoreApplication::processEvents();

    // A negative size would wrap to a huge value in the cast to size_t below.
    const std::int64_t size = std::max<std::int64_t>(SelectedSize(), 0);
    QList<QTreeWidgetItem*> rows;
    for (const hash::TBenchmarkRow& result : hash::RunBenchmark(BenchmarkBuffer(static_cast<std::size_t>(size)))) {
        // A speed of 0 or less leaves the cell empty; 812.37 shows as "812.4".
        const QString speed
            = result.MegabytesPerSecond > 0 ? QString::number(result.MegabytesPerSecond, 'f', 1) : QString();
        rows << new TBenchmarkItem(
            {QString::fromStdString(hash::HashMethodName(result.Method)), QString::number(result.MeanMilliseconds),
                speed, QString::fromStdString(result.Digest)},
            FHost.Settings().BenchmarkSortByTime);
    }
    for (QTreeWidgetItem* row : rows) {
        row->setTextAlignment(ColumnTime, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(ColumnSpeed, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The tree takes ownership of the rows here. Sorting and fitting the columns come after, as
    // both work on the rows in the list.
    TreeBenchmark->addTopLevelItems(rows);
    SortRows();
    for (int column = 0; column < TreeBenchmark->columnCount(); ++column) {
        TreeBenchmark->resizeColumnToContents(column);
    }

    // Undoes the one setOverrideCursor above; the two must stay paired or the wait cursor remains.
    QApplication::restoreOverrideCursor();
    FHost.EndTask();
}

} // namespace corva
