#pragma once

#include <QRgb>
#include <QWidget>

// A round lamp: a filled circle with a thin outline.
class Indicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr QRgb Lit = 0x00FF00;
    static constexpr QRgb Off = 0xE0E0E0;

    explicit Indicator(QWidget *parent = nullptr);

    QRgb fillColor() const { return m_fill; }
    void setFillColor(QRgb color);
    bool isLit() const { return m_fill == Lit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb m_fill = Off;
};
