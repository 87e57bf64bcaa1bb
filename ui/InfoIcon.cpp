/*
 * Paints two icons with QPainter on transparent pixmaps. The information symbol has fixed pixel
 * coordinates, the program icon is laid out on a grid of 64 units and scaled to the size asked
 * for.
 */
#include "InfoIcon.h"

#include <QPainter>
#include <QPainterPath>

QPixmap infoIcon()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addEllipse(QRectF(1.5, 1.5, 19, 16));
    QPolygonF tail;
    tail << QPointF(6, 15) << QPointF(4, 21) << QPointF(11, 16.5);
    bubble.addPolygon(tail);
    // Joins the ellipse and the tail into one outline; otherwise the pen would also draw the edges
    // where they overlap.
    bubble = bubble.simplified();
    p.setPen(QPen(QColor(30, 60, 140), 1.2));
    p.setBrush(Qt::white);
    p.drawPath(bubble);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 80, 200));
    // Dot and stem are 3 wide from 9.5, which centres them on 11, the middle of the 22 pixels.
    p.drawEllipse(QRectF(9.5, 4, 3, 3));
    p.drawRoundedRect(QRectF(9.5, 8, 3, 7.5), 1, 1);
    return pixmap;
}

QPixmap programIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in 64ths of the icon: at size 32 the factor is 0.5 and the box, 48
    // units wide, becomes 24 pixels.
    p.scale(size / 64.0, size / 64.0);
    // The box.
    p.setPen(QPen(QColor(90, 60, 20), 2));
    p.setBrush(QColor(205, 150, 80));
    p.drawRect(QRectF(8, 24, 48, 34));
    p.setBrush(QColor(230, 180, 110));
    QPolygonF lid;
    lid << QPointF(8, 24) << QPointF(18, 12) << QPointF(46, 12) << QPointF(56, 24);
    p.drawPolygon(lid);
    // A globe on its front: the web.
    p.setBrush(QColor(60, 130, 220));
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QPointF(32, 41), 12, 12);
    p.drawLine(QPointF(20, 41), QPointF(44, 41));
    p.drawEllipse(QPointF(32, 41), 5, 12);
    // An arrow up: sending to the server.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 160, 60));
    QPolygonF arrow;
    arrow << QPointF(32, 0) << QPointF(42, 10) << QPointF(36, 10) << QPointF(36, 16) << QPointF(28, 16)
          << QPointF(28, 10) << QPointF(22, 10);
    p.drawPolygon(arrow);
    return pixmap;
}
