#include "SideTabBar.h"

#include <QStyleOptionTab>
#include <QStylePainter>

#include <algorithm>

namespace corva {

TSideTabBar::TSideTabBar(QWidget* parent)
    : QTabBar(parent)
{
}

QSize TSideTabBar::tabSizeHint(int index) const
{
    Q_UNUSED(index);
    // Every tab as wide as the widest caption in bold, and at least 131.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int width = 131;
    for (int i = 0; i < count(); ++i) {
        QString caption = tabText(i);
        caption.remove(QLatin1Char('&'));
        width = std::max(width, metrics.horizontalAdvance(caption) + 20);
    }
    return {width, 42};
}

void TSideTabBar::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        // The label across the tab, the current one in bold.
        QFont font = this->font();
        font.setBold(i == currentIndex());
        painter.setFont(font);
        const QRect text = option.rect.adjusted(10, 0, -6, 0);
        painter.drawItemText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, palette(), isTabEnabled(i),
            option.text, QPalette::WindowText);
    }
}

} // namespace corva
