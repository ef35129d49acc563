#include "app/Corvane_HashMethodBoxesFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QMenu>

namespace corva {

namespace {

struct TMethodBoxEntry {
    const char* Name;
    const char* Caption;
    int Ordinal;
    int Column; // 1-based, as on screen
    int Row;
};

// Listed in tab order. The conversions use only Ordinal; names and captions
// are for display and lookup.
constexpr TMethodBoxEntry MethodBoxTable[hash::HashMethodCount] = {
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

constexpr int ColumnWidths[] = {66, 50, 66, 82, 82};

} // namespace

TFrameHashMethodBoxes::TFrameHashMethodBoxes(QWidget* parent)
    : QFrame(parent)
    , PopupMenuHM(new QMenu(this))
    , SelectAllHashMethods1(new QAction(QStringLiteral("Select All"), this))
    , SelectNone1(new QAction(QStringLiteral("Select None"), this))
{
    setObjectName(QStringLiteral("FrameHashMethodBoxes"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setHorizontalSpacing(6);
    for (int column = 0; column < static_cast<int>(std::size(ColumnWidths)); ++column)
        layout->setColumnMinimumWidth(column, ColumnWidths[column]);

    // Created in table order, which is also the tab order.
    for (const TMethodBoxEntry& entry : MethodBoxTable) {
        auto* box = new QCheckBox(QString::fromLatin1(entry.Caption), this);
        box->setObjectName(QString::fromLatin1(entry.Name));
        layout->addWidget(box, entry.Row - 1, entry.Column - 1);
        FBoxes[static_cast<std::size_t>(entry.Ordinal)] = box;
    }
    layout->setRowStretch(4, 1);
    layout->setColumnStretch(static_cast<int>(std::size(ColumnWidths)), 1);

    PopupMenuHM->setObjectName(QStringLiteral("PopupMenuHM"));
    SelectAllHashMethods1->setObjectName(QStringLiteral("SelectAllHashMethods1"));
    SelectNone1->setObjectName(QStringLiteral("SelectNone1"));
    PopupMenuHM->addAction(SelectAllHashMethods1);
    PopupMenuHM->addAction(SelectNone1);

    ConnectEvents();
}

void TFrameHashMethodBoxes::ConnectEvents()
{
    connect(SelectAllHashMethods1, &QAction::triggered, this, &TFrameHashMethodBoxes::SelectAllHashMethods1Click);
    connect(SelectNone1, &QAction::triggered, this, &TFrameHashMethodBoxes::SelectNone1Click);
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
    const hash::THashMethods before = GetSelectedMethods();
    FSetting = true;
    for (int ordinal = 0; ordinal < hash::HashMethodCount; ++ordinal)
        FBoxes[static_cast<std::size_t>(ordinal)]->setChecked(hash::HasMethod(methods, ordinal));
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

void TFrameHashMethodBoxes::SelectAllHashMethods1Click()
{
    SetSelectedMethods(hash::AllHashMethods);
}

void TFrameHashMethodBoxes::SelectNone1Click()
{
    SetSelectedMethods(0);
}

void TFrameHashMethodBoxes::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenuHM->popup(event->globalPos());
    event->accept();
}

} // namespace corva
