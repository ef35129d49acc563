// The single file page's method selector: one check box per hash method,
// placed and captioned as the table of methods says, turned into a method
// set and back, with Select All / Select None.
#pragma once

#include "hash/HashMethods.h"

#include <QFrame>

#include <array>

class QAction;
class QCheckBox;
class QContextMenuEvent;
class QMenu;

namespace corva {

class TFrameHashMethodBoxes : public QFrame {
    Q_OBJECT

public:
    explicit TFrameHashMethodBoxes(QWidget* parent = nullptr);

    // Bit i set precisely when the box of method i is checked; the bits of
    // no method clear.
    hash::THashMethods GetSelectedMethods() const;
    // Checks the boxes of the set's methods and clears the others; the bits
    // of no method are ignored.
    void SetSelectedMethods(hash::THashMethods methods);

    // The box of a method ordinal, nullptr for any other number.
    QCheckBox* MethodBox(int ordinal) const;

Q_SIGNALS:
    // Once per change of the set, whether by the user or by SetSelectedMethods.
    void SelectedMethodsChanged(corva::hash::THashMethods methods);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* MenuMethods;
    QAction* ActionSelectAll;
    QAction* ActionSelectNone;

    void ConnectEvents();
    void ActionSelectAllClick();
    void ActionSelectNoneClick();
    void BoxToggled();

    // Indexed by method ordinal.
    std::array<QCheckBox*, hash::HashMethodCount> FBoxes{};
    bool FSetting = false;
};

} // namespace corva
