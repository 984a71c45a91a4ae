/*
 * A lamp widget that repaints only when its fill actually changes.
 */
#include "Indicator.h"

#include <QPainter>

Indicator::Indicator(QWidget *parent) : QWidget(parent) {}

void Indicator::setFillColor(QRgb color)
{
    if (m_fill == color)
        return;
    m_fill = color;
    update();
}

void Indicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(QColor(m_fill));
    // The circle is inset half a pixel so that the one-pixel outline is not clipped at the
    // widget's edges.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
