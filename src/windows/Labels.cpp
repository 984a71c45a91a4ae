/*
 * Places labels at fixed spots and shrinks a label's font until its text fits.
 */
#include "Labels.h"

#include <QFontMetrics>
#include <QLabel>

namespace
{

constexpr qreal SmallestPointSize = 6.0;
constexpr qreal Step = 0.25;

bool fits(const QFont &font, const QLabel *label)
{
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(label->text()) <= label->width() &&
           metrics.height() <= label->height();
}

} // namespace

QLabel *addLabel(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void shrinkToFit(QLabel *label)
{
    QFont font = label->font();
    // Example: 9 pt tries 8.75, 8.5 and so on down to 6.0 at the least; a pixel-sized font reports
    // -1 and is left alone.
    while (!fits(font, label) && font.pointSizeF() - Step >= SmallestPointSize)
        font.setPointSizeF(font.pointSizeF() - Step);
    if (font != label->font())
        label->setFont(font);
}
