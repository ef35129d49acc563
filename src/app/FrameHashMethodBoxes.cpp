/*
 * Builds a grid of check boxes from the table of hash methods and converts between the boxes and a
 * bit set. The constructor fills FBoxes by ordinal; reading and setting the selection both walk
 * that array. A user's click reports the new set through BoxToggled, while SetSelectedMethods,
 * which the context menu's actions use too, mutes the boxes with FSetting and emits one signal of
 * its own if the set has changed.
 */
#include "app/FrameHashMethodBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QMenu>

#include <algorithm>
#include <utility>
#include <vector>

namespace corva {

namespace {

// Minimum widths of the first columns, as the layout was drawn.
constexpr int ColumnWidths[] = {66, 50, 66, 82, 82};

// The methods in tab order: down each column, the columns left to right.
std::vector<const hash::THashMethodInfo*> MethodsInTabOrder()
{
    std::vector<const hash::THashMethodInfo*> methods;
    for (const hash::THashMethodInfo& method : hash::HashMethodTable())
        methods.push_back(&method);
    // Pairs compare by column first and by row only within a column, so column 1, row 3 comes
    // before column 2, row 1.
    std::sort(methods.begin(), methods.end(), [](const hash::THashMethodInfo* a, const hash::THashMethodInfo* b) {
        return std::pair(a->Selector.Column, a->Selector.Row) < std::pair(b->Selector.Column, b->Selector.Row);
    });
    return methods;
}

} // namespace

TFrameHashMethodBoxes::TFrameHashMethodBoxes(QWidget* parent)
    : QFrame(parent)
    , MenuMethods(new QMenu(this))
    , ActionSelectAll(new QAction(QStringLiteral("Select All"), this))
    , ActionSelectNone(new QAction(QStringLiteral("Select None"), this))
{
    setObjectName(QStringLiteral("FrameHashMethodBoxes"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setHorizontalSpacing(6);
    for (int column = 0; column < static_cast<int>(std::size(ColumnWidths)); ++column)
        layout->setColumnMinimumWidth(column, ColumnWidths[column]);

    // Created in tab order; each box is named after its caption ("CBAdler32").
    int columns = 0;
    int rows = 0;
    for (const hash::THashMethodInfo* method : MethodsInTabOrder()) {
        const QString caption = QString::fromLatin1(method->Caption);
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QStringLiteral("CB") + caption);
        // The table counts rows and columns from 1, the grid from 0.
        layout->addWidget(box, method->Selector.Row - 1, method->Selector.Column - 1);
        // Stored by ordinal, as the set's bits are. Every ordinal below HashMethodCount needs an
        // entry in the table, because ConnectEvents and the two conversions use each slot without
        // a null check.
        FBoxes[static_cast<std::size_t>(method->Ordinal())] = box;
        columns = std::max(columns, method->Selector.Column);
        rows = std::max(rows, method->Selector.Row);
    }
    // The space left over goes below and to the right of the boxes.
    layout->setRowStretch(rows, 1);
    // The highest column counted from 1 is also the index of the first grid column past the boxes.
    // With 5 minimum widths and boxes in 3 columns, the stretch goes to column 5, so no column
    // with a minimum width grows.
    layout->setColumnStretch(std::max(columns, static_cast<int>(std::size(ColumnWidths))), 1);

    MenuMethods->setObjectName(QStringLiteral("MenuMethods"));
    ActionSelectAll->setObjectName(QStringLiteral("ActionSelectAll"));
    ActionSelectNone->setObjectName(QStringLiteral("ActionSelectNone"));
    MenuMethods->addAction(ActionSelectAll);
    MenuMethods->addAction(ActionSelectNone);

    ConnectEvents();
}

void TFrameHashMethodBoxes::ConnectEvents()
{
    connect(ActionSelectAll, &QAction::triggered, this, &TFrameHashMethodBoxes::ActionSelectAllClick);
    connect(ActionSelectNone, &QAction::triggered, this, &TFrameHashMethodBoxes::ActionSelectNoneClick);
    for (QCheckBox* box : FBoxes)
        connect(box, &QCheckBox::toggled, this, &TFrameHashMethodBoxes::BoxToggled);
}

QCheckBox* TFrameHashMethodBoxes::MethodBox(int ordinal) const
{
    if (ordinal < 0 || ordinal >= hash::HashMethodCount)
        return nullptr;
    return FBoxes[static_cast<std::size_t>(ordinal)];
}

hash::THashMethods TFrameHashMethodBoxes::GetSelectedMethods() const
{
    hash::THashMethods methods = 0;
    for (int ordinal = 0; ordinal < hash::HashMethodCount; ++ordinal) {
        if (FBoxes[static_cast<std::size_t>(ordinal)]->isChecked())
            methods = static_cast<hash::THashMethods>(methods | hash::MethodBit(ordinal));
    }
    return methods;
}

void TFrameHashMethodBoxes::SetSelectedMethods(hash::THashMethods methods)
{
    // Both sets are read from the boxes, so bits without a box cannot cause a signal.
    const hash::THashMethods before = GetSelectedMethods();
    // setChecked emits toggled for each box it changes; without the flag, listeners would see
    // half-changed sets.
    FSetting = true;
    for (int ordinal = 0; ordinal < hash::HashMethodCount; ++ordinal)
        FBoxes[static_cast<std::size_t>(ordinal)]->setChecked(hash::HasMethod(methods, ordinal));
    // Cleared before the signal, so that a listener's own change of a box is reported too.
    FSetting = false;
    const hash::THashMethods after = GetSelectedMethods();
    if (after != before)
        Q_EMIT SelectedMethodsChanged(after);
}

void TFrameHashMethodBoxes::BoxToggled()
{
    if (!FSetting)
        Q_EMIT SelectedMethodsChanged(GetSelectedMethods());
}

void TFrameHashMethodBoxes::ActionSelectAllClick()
{
    SetSelectedMethods(hash::AllHashMethods);
}

void TFrameHashMethodBoxes::ActionSelectNoneClick()
{
    SetSelectedMethods(0);
}

void TFrameHashMethodBoxes::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once; the choice arrives later through the actions' triggered signals.
    MenuMethods->popup(event->globalPos());
    event->accept();
}

} // namespace corva
