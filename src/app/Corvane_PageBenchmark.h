// The Benchmark page: every method over the same in-memory buffer, timed,
// with its digest, so the list also shows that the engine computes the same
// digests on every computer.
#pragma once

#include "app/Corvane_TaskPage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QTreeWidget;

namespace corva {

// The benchmark's bytes: a 32-bit state from 1, state * 134775813 + 1 per
// byte, the byte being the state's top eight bits.
std::vector<std::uint8_t> BenchmarkBuffer(std::size_t size);

// The mean of the two timed runs from two 32-bit millisecond ticks; the tick
// may wrap between them.
std::uint32_t BenchmarkMeanTime(std::uint32_t t0, std::uint32_t t1);

// Row order: by time when byTime and the times differ (fastest first), else
// by name in UTF-16 code unit order. Times are the rows' decimal texts.
int BenchmarkCompare(const QString& nameA, const QString& timeA, const QString& nameB, const QString& timeB,
    bool byTime);

class TPageBenchmark final : public TTaskPage {
public:
    // Columns of the list.
    enum : int { ColumnMethod = 0, ColumnTime = 1, ColumnSpeed = 2, ColumnDigest = 3 };

    explicit TPageBenchmark(TFormMain& main, QWidget* parent = nullptr);

    void Go() override;
    bool UpdateGoEnabled() override;
    void EnableInputs(bool enabled) override;
    void AbortTask() override;
    bool IsBusy() const override;
    void RegisterProperties(TPropertyStore& store) override;

    void RunBenchmark();
    // The selected size in bytes.
    std::int64_t SelectedSize() const;

    // Controls, named as the layout names them.
    QLabel* Label3 = nullptr;
    QComboBox* ComboBoxBenchmarkSize = nullptr;
    QTreeWidget* ListViewBenchmark = nullptr;

private:
    void BuildLayout();
    void ComboBoxBenchmarkSizeChange(int index);
    void ListViewBenchmarkColumnClick(int column);
    void SortRows();
};

} // namespace corva
