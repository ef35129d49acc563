// The Benchmark page: every method over the same in-memory buffer, timed,
// with its digest, so the list also shows that the engine computes the same
// digests on every computer.
#pragma once

#include "app/TaskPage.h"
#include "hash/Benchmark.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QTreeWidget;

namespace corva {

// The engine's benchmark buffer and timing, which cvn bench shows as well.
using hash::BenchmarkBuffer;
using hash::BenchmarkMeanTime;

// Row order: by time when byTime and the times differ (fastest first), else
// by name in UTF-16 code unit order. Times are the rows' decimal texts.
int BenchmarkCompare(
    const QString& nameA, const QString& timeA, const QString& nameB, const QString& timeB, bool byTime);

class TPageBenchmark final : public TTaskPage {
    Q_OBJECT

public:
    // Columns of the list.
    enum : int { ColumnMethod = 0, ColumnTime = 1, ColumnSpeed = 2, ColumnDigest = 3 };

    explicit TPageBenchmark(TTaskHost& host, QWidget* parent = nullptr);

    QString Caption() const override { return QStringLiteral("&Benchmark"); }
    QString HelpTopic() const override { return QStringLiteral("Benchmark"); }
    std::uint8_t TaskCode() const override { return TaskBenchmark; }
    void Go() override;
    // Always: the run needs no input. The size box stays usable while a
    // task runs, and the run cannot be aborted: it holds the main thread
    // until it ends.
    bool UpdateGoEnabled() override { return true; }
    void RegisterProperties(TPropertyStore& store) override;

    // The selected size in bytes.
    std::int64_t SelectedSize() const;

private:
    // Controls, named as the layout names them.
    QLabel* LabelBenchmarkSize = nullptr;
    QComboBox* ComboBoxBenchmarkSize = nullptr;
    QTreeWidget* TreeBenchmark = nullptr;

    void BuildLayout();
    void RunBenchmark();
    void ComboBoxBenchmarkSizeChange(int index);
    void TreeBenchmarkColumnClick(int column);
    void SortRows();
};

} // namespace corva
