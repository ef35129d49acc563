// Tabs down the left side with their captions written across, as a tall
// list of pages reads best; Qt's west tabs would turn the text on its side.
#pragma once

#include <QTabBar>

namespace corva {

class TSideTabBar : public QTabBar {
public:
    explicit TSideTabBar(QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corva
