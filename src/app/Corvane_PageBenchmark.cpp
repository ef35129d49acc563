#include "Corvane_PageBenchmark.h"

#include "app/Corvane_main.h"
#include "app/Corvane_settings.h"
#include "hash/HashMethods.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>

namespace corva {

namespace {

const char* const kSizes[] = {"1,048,576", "5,242,880", "10,485,760", "15,728,640", "31,457,280"};

// Milliseconds since an arbitrary start, as a 32-bit tick.
std::uint32_t TickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// A row that sorts by the page's rule whatever column the list sorts on.
class TBenchmarkItem : public QTreeWidgetItem {
public:
    TBenchmarkItem(const QStringList& texts, const bool& byTime) : QTreeWidgetItem(texts), FByTime(byTime) {}

    bool operator<(const QTreeWidgetItem& other) const override
    {
        return BenchmarkCompare(text(TPageBenchmark::ColumnMethod), text(TPageBenchmark::ColumnTime),
                   other.text(TPageBenchmark::ColumnMethod), other.text(TPageBenchmark::ColumnTime), FByTime)
            < 0;
    }

private:
    const bool& FByTime;
};

} // namespace

std::vector<std::uint8_t> BenchmarkBuffer(std::size_t size)
{
    std::vector<std::uint8_t> buffer(size);
    std::uint32_t state = 1;
    for (std::uint8_t& byte : buffer) {
        state = state * 134775813U + 1U;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return buffer;
}

std::uint32_t BenchmarkMeanTime(std::uint32_t t0, std::uint32_t t1)
{
    return (t1 - t0) >> 1;
}

int BenchmarkCompare(const QString& nameA, const QString& timeA, const QString& nameB, const QString& timeB,
    bool byTime)
{
    if (timeA.isEmpty() || timeB.isEmpty()) {
        return 0; // a row without its time compares equal
    }
    const qulonglong a = timeA.toULongLong();
    const qulonglong b = timeB.toULongLong();
    if (a != b && byTime) {
        return a < b ? -1 : 1;
    }
    const int order = QString::compare(nameA, nameB, Qt::CaseSensitive);
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
}

TPageBenchmark::TPageBenchmark(TFormMain& main, QWidget* parent) : TTaskPage(main, parent)
{
    BuildLayout();
    connect(ComboBoxBenchmarkSize, &QComboBox::currentIndexChanged, this,
        &TPageBenchmark::ComboBoxBenchmarkSizeChange);
    connect(ListViewBenchmark->header(), &QHeaderView::sectionClicked, this,
        &TPageBenchmark::ListViewBenchmarkColumnClick);
}

void TPageBenchmark::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    auto* sizeRow = new QHBoxLayout;
    Label3 = new QLabel(QStringLiteral("Select buffer size for in-memory hash method benchmarks:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    ComboBoxBenchmarkSize = new QComboBox(this);
    ComboBoxBenchmarkSize->setObjectName(QStringLiteral("ComboBoxBenchmarkSize"));
    for (const char* size : kSizes) {
        ComboBoxBenchmarkSize->addItem(QLatin1String(size));
    }
    ComboBoxBenchmarkSize->setCurrentIndex(1);
    Label3->setBuddy(ComboBoxBenchmarkSize);
    sizeRow->addWidget(Label3);
    sizeRow->addWidget(ComboBoxBenchmarkSize);
    sizeRow->addStretch(1);
    layout->addLayout(sizeRow);

    ListViewBenchmark = new QTreeWidget(this);
    ListViewBenchmark->setObjectName(QStringLiteral("ListViewBenchmark"));
    ListViewBenchmark->setHeaderLabels(
        {QStringLiteral("Hash Method"), QStringLiteral("Time"), QStringLiteral("MB/s"), QStringLiteral("Computed Hash")});
    ListViewBenchmark->setRootIsDecorated(false);
    ListViewBenchmark->setItemsExpandable(false);
    ListViewBenchmark->setUniformRowHeights(true);
    ListViewBenchmark->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewBenchmark->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewBenchmark->setAlternatingRowColors(false);
    // Grid lines between the cells, on white.
    ListViewBenchmark->setStyleSheet(QStringLiteral(
        "QTreeWidget { background: white; } QTreeWidget::item { border-right: 1px solid #d8d8d8; "
        "border-bottom: 1px solid #d8d8d8; }"));
    ListViewBenchmark->header()->setSectionsClickable(true);
    ListViewBenchmark->header()->setSortIndicatorShown(false);
    ListViewBenchmark->header()->setStretchLastSection(false);
    layout->addWidget(ListViewBenchmark, 1);
}

bool TPageBenchmark::UpdateGoEnabled()
{
    return true;
}

void TPageBenchmark::EnableInputs(bool /*enabled*/)
{
    // The size box stays usable while a task runs.
}

void TPageBenchmark::AbortTask()
{
    // The run cannot be aborted: it holds the main thread until it ends.
}

bool TPageBenchmark::IsBusy() const
{
    return false;
}

void TPageBenchmark::RegisterProperties(TPropertyStore& store)
{
    store.Add(ComboBoxBenchmarkSize, QStringLiteral("ItemIndex"));
}

void TPageBenchmark::Go()
{
    RunBenchmark();
}

std::int64_t TPageBenchmark::SelectedSize() const
{
    QString text = ComboBoxBenchmarkSize->currentText();
    text.remove(QLatin1Char(','));
    return text.toLongLong();
}

void TPageBenchmark::ComboBoxBenchmarkSizeChange(int /*index*/)
{
    // Rows are never shown for another size than the selected one.
    ListViewBenchmark->clear();
}

void TPageBenchmark::ListViewBenchmarkColumnClick(int column)
{
    FMain.Settings.BenchmarkSortByTime = column == ColumnTime;
    SortRows();
}

void TPageBenchmark::SortRows()
{
    ListViewBenchmark->sortItems(ColumnMethod, Qt::AscendingOrder);
}

void TPageBenchmark::RunBenchmark()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FMain.RunningTask = TaskBenchmark;
    FMain.AbortEnabled = false;
    ListViewBenchmark->clear();
    FMain.UpdateControls();
    // One pass, so the cleared list and the disabled controls show before
    // the run holds the window.
    QCoreApplication::processEvents();

    const std::int64_t size = std::max<std::int64_t>(SelectedSize(), 0);
    const std::vector<std::uint8_t> buffer = BenchmarkBuffer(static_cast<std::size_t>(size));
    const auto length = static_cast<std::int32_t>(size);
    const std::int32_t probeLength = std::min<std::int32_t>(length, 1000);
    QList<QTreeWidgetItem*> rows;
    for (int method = 0; method < hash::HashMethodCount; ++method) {
        std::string digest;
        hash::HashMethodBuffer(buffer.data(), probeLength, method, digest);
        if (digest.empty()) {
            continue; // a method that fails gets no row
        }
        const auto fine0 = std::chrono::steady_clock::now();
        const std::uint32_t t0 = TickCount();
        hash::HashMethodBuffer(buffer.data(), length, method, digest);
        if (!digest.empty()) {
            hash::HashMethodBuffer(buffer.data(), length, method, digest);
        }
        const std::uint32_t t1 = TickCount();
        const auto fine1 = std::chrono::steady_clock::now();

        const double seconds = std::chrono::duration<double>(fine1 - fine0).count();
        const QString speed
            = seconds > 0 ? QString::number(2.0 * static_cast<double>(size) / seconds / 1e6, 'f', 1) : QString();
        rows << new TBenchmarkItem({QString::fromStdString(hash::HashMethodName(method)),
                                       QString::number(BenchmarkMeanTime(t0, t1)), speed,
                                       QString::fromStdString(digest)},
            FMain.Settings.BenchmarkSortByTime);
    }
    for (QTreeWidgetItem* row : rows) {
        row->setTextAlignment(ColumnTime, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(ColumnSpeed, Qt::AlignRight | Qt::AlignVCenter);
    }
    ListViewBenchmark->addTopLevelItems(rows);
    SortRows();
    for (int column = 0; column < ListViewBenchmark->columnCount(); ++column) {
        ListViewBenchmark->resizeColumnToContents(column);
    }

    FMain.RunningTask = TaskNone;
    QApplication::restoreOverrideCursor();
    FMain.UpdateControls();
}

} // namespace corva
