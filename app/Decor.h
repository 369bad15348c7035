#pragma once
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

// The decorative pieces of the main window, all painted in code, and the
// colours and fonts the windows of app/ are drawn in.

inline const QColor silver(192, 192, 192);
inline const QColor teal(0, 128, 128);

// A font of the first of the families installed, sized in pixels.
QFont pixelFont(const QStringList& families, int pixels, bool bold = false);

// A panel painted top to bottom in bands of colour from one colour to another.
class GradientPanel : public QWidget {
    Q_OBJECT
public:
    GradientPanel(const QColor& top, const QColor& bottom, int bands, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_top;
    QColor m_bottom;
    int m_bands;
};

// A transparent label whose text casts a shadow down and to the right.
class ShadowLabel : public QWidget {
    Q_OBJECT
public:
    ShadowLabel(const QString& text, const QFont& font, const QColor& color, const QColor& shadow,
                QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    QColor m_shadow;
};

// The central picture: an open book, drawn on a transparent ground.
class BookPicture : public QWidget {
    Q_OBJECT
public:
    explicit BookPicture(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The main window's client area: black, with a patterned strip of the given
// width along each edge; its one child fills what the strips leave.
class BorderedClient : public QWidget {
    Q_OBJECT
public:
    BorderedClient(int strip, QWidget* inner, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_strip;
};
