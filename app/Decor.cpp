/*
 * Paints the main window's decorations with QPainter and builds the fonts used by the windows. The
 * widgets keep just their colours, text or sizes and redraw themselves in full in paintEvent from
 * their current size. Later shapes cover earlier ones, so the order of drawing calls matters
 * throughout. BorderedClient is the container: its layout margins keep the inner widget off the
 * strips it paints.
 */
#include "app/Decor.h"
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Mixes channel by channel: share 0 gives from, 1 gives to, and 0.5 between black and teal (0,
// 128, 128) about (0, 64, 64). The share must stay within 0 to 1. Alpha is not carried over; the
// result is opaque.
QColor between(const QColor& from, const QColor& to, double share) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// Used by both sizeHint and paintEvent of ShadowLabel, which must agree or the shadow is cut off.
constexpr int shadowOffset = 2;

} // namespace

QFont pixelFont(const QStringList& families, int pixels, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

GradientPanel::GradientPanel(const QColor& top, const QColor& bottom, int bands, QWidget* parent)
    : QWidget(parent), m_top(top), m_bottom(bottom), m_bands(bands) {}

void GradientPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int band = 0; band < m_bands; ++band) {
        // Integer band edges, so the bands tile the panel without gaps.
        const int top = height() * band / m_bands;
        // Multiplying before dividing spreads the remainder: a height of 100 in 7 bands has edges
        // 0, 14, 28, 42, 57, 71, 85, 100, the last exactly the height.
        const int bottom = height() * (band + 1) / m_bands;
        // Dividing by one less than the count lets the last band reach m_bottom exactly; a single
        // band would divide by zero and takes m_top instead.
        const double share = m_bands > 1 ? double(band) / (m_bands - 1) : 0.0;
        painter.fillRect(0, top, width(), bottom - top, between(m_top, m_bottom, share));
    }
}

ShadowLabel::ShadowLabel(const QString& text, const QFont& font, const QColor& color,
                         const QColor& shadow, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color), m_shadow(shadow) {
    setFont(font);
    // The text is only painted, so assistive tools learn it from this name.
    setAccessibleName(text);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize ShadowLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + shadowOffset, metrics.height() + shadowOffset};
}

void ShadowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The text area leaves room for the shift: in a widget of 100 by 40 it is 98 by 38, and the
    // shadow, moved by 2, ends at the widget's edge. The shadow is drawn first so that the text
    // lies over it.
    const QRect area = rect().adjusted(0, 0, -shadowOffset, -shadowOffset);
    painter.setPen(m_shadow);
    painter.drawText(area.translated(shadowOffset, shadowOffset), Qt::AlignCenter, m_text);
    painter.setPen(m_color);
    painter.drawText(area, Qt::AlignCenter, m_text);
}

BookPicture::BookPicture(QWidget* parent) : QWidget(parent) {
    // paintEvent places the book and the star at fixed heights, so changing this size means
    // changing the numbers there too.
    setFixedSize(329, 289);
}

namespace {

// One page of the open book: its outer edge curves up at the top and the bottom.
QPainterPath pagePath(double spine, double edge, double top, double bottom, double sag) {
    // The edge may lie on either side of the spine; the control points sit halfway between, so
    // left and right pages mirror each other. With top 50 and sag 14 the upper curve starts at 64
    // by the spine, rises to 46.5 midway and ends at 50.
    QPainterPath page;
    page.moveTo(spine, top + sag);
    page.quadTo((spine + edge) / 2, top - sag, edge, top);
    page.lineTo(edge, bottom);
    page.quadTo((spine + edge) / 2, bottom - 2 * sag, spine, bottom + sag);
    page.closeSubpath();
    return page;
}

void drawLines(QPainter& painter, double from, double to, double top, double bottom) {
    painter.setPen(QPen(QColor(0, 96, 96), 1.5));
    for (double y = top; y < bottom; y += 14)
        painter.drawLine(QPointF(from, y), QPointF(to, y));
}

} // namespace

void BookPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double spine = width() / 2.0;
    const double top = 50, bottom = 250, sag = 14;

    // Cover under the pages.
    QPainterPath cover = pagePath(spine, 8, top + 14, bottom + 14, sag);
    // The cover has the pages' shape, but reaches to 8 pixels from the sides instead of 20 and
    // lies 14 lower, so a rim shows.
    cover.addPath(pagePath(spine, width() - 8, top + 14, bottom + 14, sag));
    painter.fillPath(cover, teal.darker(180));

    for (double edge : {20.0, width() - 20.0}) {
        const QPainterPath page = pagePath(spine, edge, top, bottom, sag);
        // Runs from the outer edge to the spine on either page, so both darken towards the middle.
        QLinearGradient paper(QPointF(edge, 0), QPointF(spine, 0));
        paper.setColorAt(0, silver.lighter(115));
        paper.setColorAt(1, silver.darker(125));
        painter.fillPath(page, paper);
        painter.setPen(QPen(silver.darker(160), 1.5));
        painter.drawPath(page);
        const double margin = 20;
        // For the left page the edge is smaller than the spine, for the right one larger; min and
        // max put the ends in order. At width 329 the lines run from 40 to 144.5 and from 184.5 to
        // 289.
        const double left = std::min(edge, spine) + margin;
        const double right = std::max(edge, spine) - margin;
        drawLines(painter, left, right, top + 3 * sag, bottom - sag);
    }

    // The bookmark ribbon down from the spine.
    QPainterPath ribbon;
    ribbon.moveTo(spine - 6, bottom + sag);
    ribbon.lineTo(spine + 6, bottom + sag);
    ribbon.lineTo(spine + 6, height() - 6);
    // This point lies 8 pixels above the two tips, which cuts the notch into the ribbon's end.
    ribbon.lineTo(spine, height() - 14);
    ribbon.lineTo(spine - 6, height() - 6);
    ribbon.closeSubpath();
    painter.fillPath(ribbon, QColor(160, 30, 30));

    // A small star above the book.
    QPainterPath star;
    for (int point = 0; point < 10; ++point) {
        // Ten corners, 36 degrees apart, alternate between radius 16 and 6, giving five rays. The
        // angle starts at minus 90 degrees, which points up because y grows downwards.
        const double radius = point % 2 ? 6 : 16;
        const double angle = M_PI / 5 * point - M_PI / 2;
        const QPointF at(spine + radius * std::cos(angle), 20 + radius * std::sin(angle));
        if (point == 0)
            star.moveTo(at);
        else
            star.lineTo(at);
    }
    star.closeSubpath();
    painter.fillPath(star, silver);
}

BorderedClient::BorderedClient(int strip, QWidget* inner, QWidget* parent)
    : QWidget(parent), m_strip(strip) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(strip, strip, strip, strip);
    layout->setSpacing(0);
    // The layout makes inner a child of this widget, which then owns it.
    layout->addWidget(inner);
}

void BorderedClient::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A chain of diamonds along each strip, teal on black with a silver centre.
    const double half = m_strip / 2.0;
    auto diamond = [&](QPointF centre) {
        QPainterPath path;
        path.moveTo(centre.x(), centre.y() - half);
        path.lineTo(centre.x() + half, centre.y());
        path.lineTo(centre.x(), centre.y() + half);
        path.lineTo(centre.x() - half, centre.y());
        path.closeSubpath();
        painter.fillPath(path, teal);
        painter.fillRect(QRectF(centre.x() - 1, centre.y() - 1, 2, 2), silver);
    };
    // The strip width is also the step, so it must be above zero for the loops to end. With 8 the
    // centres lie at 4, 12, 20 and so on; the last diamond may be cut by the edge.
    for (double x = half; x < width(); x += m_strip) {
        diamond({x, half});
        diamond({x, height() - half});
    }
    // Starts one strip down and stops one short, as the rows above have already drawn the corners.
    for (double y = half + m_strip; y < height() - m_strip; y += m_strip) {
        diamond({half, y});
        diamond({width() - half, y});
    }
}
