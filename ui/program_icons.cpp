/*
 * Paints the program's icons, toolbar glyphs and banner in code with QPainter. drawMark draws the
 * shared framed landscape, drawIcon builds each named icon around it at one size, and ProgramIcon
 * gathers five sizes of one name into a cached QIcon. ToolGlyph draws small pictures by index in
 * one of three colour states, FileTypeIcon draws a cached 16-pixel icon for each file extension,
 * and LogoImage paints a fixed 200 by 100 banner. The geometry is laid out on unit grids that
 * scale with the size requested.
 */
#include "ui/program_icons.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cstring>

namespace zapic {

namespace {
// Shared colours: the accent for the idle mark, the banner and file icons; the darker accent for
// the mark's frame and hot glyphs; and the sun and hill fills of the mark.
const QColor kAccent(0x2f, 0x7d, 0xd1);
const QColor kAccentDark(0x1d, 0x4f, 0x8a);
const QColor kSun(0xf5, 0xb9, 0x2e);
const QColor kHill(0x3f, 0xa3, 0x5b);

// The program's mark: a framed landscape with a sun.
void drawMark(QPainter& p, const QRectF& r, const QColor& frame, const QColor& sky) {
    p.setRenderHint(QPainter::Antialiasing);
    // The mark is laid out on a 32-unit grid, where u turns units into pixels. A 64-pixel rect
    // gives u = 2, so the frame pen is 4 pixels wide.
    const qreal u = r.width() / 32.0;
    // The body is inset 2 units at the sides and 4 at the top and bottom, which makes a wide frame
    // inside a square.
    QRectF body = r.adjusted(2 * u, 4 * u, -2 * u, -4 * u);
    p.setPen(QPen(frame, 2 * u));
    p.setBrush(sky);
    p.drawRoundedRect(body, 3 * u, 3 * u);
    // save and restore limit the clip and the NoPen setting to the sun and hills.
    p.save();
    QPainterPath clip;
    // The clip lies one unit inside the frame, so the sun and hills stay within the border rather
    // than covering its stroke.
    clip.addRoundedRect(body.adjusted(u, u, -u, -u), 2 * u, 2 * u);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(kSun);
    // The sun's centre is 7 units in from the body's top right corner, with a radius of 3.5 units.
    p.drawEllipse(QPointF(body.right() - 7 * u, body.top() + 7 * u), 3.5 * u, 3.5 * u);
    QPainterPath hills;
    // The path climbs the left edge, curves over two humps to the right edge and closes along the
    // bottom, so its fill covers the lower part of the body.
    hills.moveTo(body.left(), body.bottom());
    hills.lineTo(body.left(), body.bottom() - 6 * u);
    hills.quadTo(body.left() + 8 * u, body.top() + 6 * u, body.left() + 15 * u, body.bottom() - 7 * u);
    hills.quadTo(body.left() + 21 * u, body.bottom() - 13 * u, body.right(), body.bottom() - 4 * u);
    hills.lineTo(body.right(), body.bottom());
    hills.closeSubpath();
    p.setBrush(kHill);
    p.drawPath(hills);
    p.restore();
}

QPixmap drawIcon(const char* name, int size) {
    QPixmap pixmap(size, size);
    // The pixmap is filled transparent before painting, since a new QPixmap's contents are
    // undefined.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QRectF r(0, 0, size, size);
    const qreal u = size / 32.0;
    // Names are matched exactly. An unknown name returns a null pixmap, which ProgramIcon treats
    // as no icon at all.
    if (std::strcmp(name, "MAINICON") == 0) {
        drawMark(p, r, kAccentDark, QColor(0xcf, 0xe6, 0xfb));
    } else if (std::strcmp(name, "SHELLICON") == 0) {
        // A page with the mark: the icon of files that open with the program.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), u));
        p.setBrush(Qt::white);
        // The page is 22 by 28 units. The mark inside gets its own 20-unit square, so its unit is
        // 20/32 of the page's.
        p.drawRect(QRectF(5 * u, 2 * u, 22 * u, 28 * u));
        drawMark(p, QRectF(6 * u, 8 * u, 20 * u, 20 * u), kAccentDark, QColor(0xcf, 0xe6, 0xfb));
    } else if (std::strcmp(name, "XBADICON") == 0) {
        drawMark(p, r, QColor(0x80, 0x80, 0x80), QColor(0xe0, 0xe0, 0xe0));
        // A red cross with round caps over a grey mark, its strokes running corner to corner
        // across the central 14-unit square.
        p.setPen(QPen(QColor(0xd3, 0x2f, 0x2f), 4 * u, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9 * u, 9 * u), QPointF(23 * u, 23 * u));
        p.drawLine(QPointF(23 * u, 9 * u), QPointF(9 * u, 23 * u));
    } else if (std::strcmp(name, "XIDLE") == 0) {
        drawMark(p, r, kAccent, QColor(0xe6, 0xf1, 0xfc));
    } else {
        return {};
    }
    return pixmap;
}

// Glyphs use a 20-unit grid. ink strokes the outlines and fill paints the areas, so one index can
// be drawn in each state's colours. An unknown index draws nothing and leaves the pixmap
// transparent.
void drawGlyph(QPainter& p, int index, qreal s, const QColor& ink, const QColor& fill) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = s / 20.0;
    QPen pen(ink, 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (index) {
    case 0: { // slide show: a screen with a play mark
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(2 * u, 3 * u, 16 * u, 12 * u), 1.5 * u, 1.5 * u);
        QPolygonF play({QPointF(8 * u, 6 * u), QPointF(13 * u, 9 * u), QPointF(8 * u, 12 * u)});
        // The play triangle and the stand line below it are painted in ink, so they stand out on
        // the filled screen.
        p.setBrush(ink);
        p.drawPolygon(play);
        p.drawLine(QPointF(7 * u, 18 * u), QPointF(13 * u, 18 * u));
        break;
    }
    case 1: { // wallpaper: a monitor showing a landscape
        p.drawRoundedRect(QRectF(2 * u, 3 * u, 16 * u, 11 * u), 1.5 * u, 1.5 * u);
        p.drawLine(QPointF(10 * u, 14 * u), QPointF(10 * u, 17 * u));
        p.drawLine(QPointF(6 * u, 17.5 * u), QPointF(14 * u, 17.5 * u));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The landscape inside the screen is filled without an outline, because the pen was
        // switched off just above.
        p.drawPolygon(QPolygonF({QPointF(3.5 * u, 12.5 * u), QPointF(8 * u, 7 * u), QPointF(11 * u, 10.5 * u),
                                 QPointF(13 * u, 8.5 * u), QPointF(16.5 * u, 12.5 * u)}));
        break;
    }
    case 2: { // acquire: a flatbed scanner
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(2 * u, 9 * u, 16 * u, 7 * u), 1.5 * u, 1.5 * u);
        // This line is the scanner's lid, drawn with the full pen before the thinner scan line.
        p.drawLine(QPointF(3 * u, 8 * u), QPointF(16 * u, 3.5 * u));
        p.setPen(QPen(ink, 1.2 * u));
        p.drawLine(QPointF(5 * u, 12.5 * u), QPointF(15 * u, 12.5 * u));
        break;
    }
    case 3: { // save: a disk
        p.setBrush(fill);
        QPainterPath disk;
        disk.moveTo(3 * u, 3 * u);
        disk.lineTo(14 * u, 3 * u);
        disk.lineTo(17 * u, 6 * u);
        disk.lineTo(17 * u, 17 * u);
        disk.lineTo(3 * u, 17 * u);
        disk.closeSubpath();
        p.drawPath(disk);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6 * u, 3 * u, 7 * u, 4.5 * u));
        p.drawRect(QRectF(6 * u, 11 * u, 8 * u, 6 * u));
        break;
    }
    case 4: { // full screen: four corners pointing out
        const qreal a = 3 * u, b = 8 * u, c = 12 * u, d = 17 * u;
        p.drawPolyline(QPolygonF({QPointF(a, b), QPointF(a, a), QPointF(b, a)}));
        p.drawPolyline(QPolygonF({QPointF(c, a), QPointF(d, a), QPointF(d, b)}));
        p.drawPolyline(QPolygonF({QPointF(d, c), QPointF(d, d), QPointF(c, d)}));
        p.drawPolyline(QPolygonF({QPointF(b, d), QPointF(a, d), QPointF(a, c)}));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRect(QRectF(6 * u, 6 * u, 8 * u, 8 * u));
        break;
    }
    case 5: { // configure: sliders
        // Three rails 5 units apart, each with a knob at its own position (7, 13 and 9 units)
        // filled with fill and outlined in ink.
        for (int i = 0; i < 3; ++i) {
            qreal y = (5 + 5 * i) * u;
            p.setPen(pen);
            p.drawLine(QPointF(3 * u, y), QPointF(17 * u, y));
            qreal x = (i == 0 ? 7 : i == 1 ? 13 : 9) * u;
            p.setBrush(fill);
            p.drawEllipse(QPointF(x, y), 2.2 * u, 2.2 * u);
        }
        break;
    }
    case 6: { // help: a question mark in a circle
        p.setBrush(fill);
        p.drawEllipse(QPointF(10 * u, 10 * u), 8 * u, 8 * u);
        QFont font = p.font();
        // The pixel size is cut down to a whole number, so at size 16 (u = 0.8) the question mark
        // is 9 pixels tall.
        font.setPixelSize(int(12 * u));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(2 * u, 2 * u, 16 * u, 16 * u), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    default:
        break;
    }
}
} // namespace

QIcon ProgramIcon(const char* name) {
    // The cache lives for the whole program. A name that fails is never inserted, so it is drawn
    // again on every call.
    static QHash<QByteArray, QIcon> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return *it;
    QIcon icon;
    // Each size is painted separately, and QIcon then chooses among them by the size requested.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap = drawIcon(name, size);
        if (pixmap.isNull()) return {};
        icon.addPixmap(pixmap);
    }
    cache.insert(name, icon);
    return icon;
}

// ToolGlyph has no cache, so each call paints a fresh pixmap. The state chooses the ink and fill
// pair, and Hot uses the darker accent as its ink.
QPixmap ToolGlyph(int index, TGlyphState state, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    switch (state) {
    case TGlyphState::Normal: drawGlyph(p, index, size, QColor(0x34, 0x3a, 0x40), QColor(0x9e, 0xc5, 0xee)); break;
    case TGlyphState::Hot: drawGlyph(p, index, size, kAccentDark, QColor(0x5d, 0xa4, 0xf0)); break;
    case TGlyphState::Grayed: drawGlyph(p, index, size, QColor(0xa8, 0xa8, 0xa8), QColor(0xe2, 0xe2, 0xe2)); break;
    }
    return pixmap;
}

QIcon FileTypeIcon(const QString& fileName) {
    static QHash<QString, QIcon> cache;
    // The cache is keyed by lowercase suffix, so "A.GIF" and "b.gif" share one icon.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    auto it = cache.find(ext);
    if (it != cache.end()) return *it;
    // gif and bmp get their own colours, and every other suffix uses the accent.
    QColor colour = ext == QLatin1String("gif") ? QColor(0x8e, 0x5c, 0xd9)
                    : ext == QLatin1String("bmp") ? QColor(0x2e, 0x9e, 0x8f)
                                                  : kAccent;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A darker outline around a lighter body, with a small landscape on top in the full colour.
    p.setPen(QPen(colour.darker(130), 1));
    p.setBrush(colour.lighter(170));
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(3, 12), QPointF(7, 7), QPointF(9, 9.5), QPointF(11, 8), QPointF(13.5, 12)}));
    // The painter is ended before the pixmap is wrapped in a QIcon, so all painting is done before
    // the icon takes it.
    p.end();
    QIcon icon(pixmap);
    cache.insert(ext, icon);
    return icon;
}

QImage LogoImage() {
    // The banner is an opaque RGB32 image on a black background.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    // The mark is drawn at 64 pixels (u = 2) on the left, and the text to its right starts at x =
    // 78.
    drawMark(p, QRectF(8, 18, 64, 64), kAccent, QColor(0x1b, 0x2a, 0x3a));
    QFont font = p.font();
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0xe8, 0xee, 0xf5));
    p.drawText(QRectF(78, 18, 120, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Zapic"));
    // The same font is reused at 12 pixels and without bold for the smaller second line under the
    // title.
    font.setPixelSize(12);
    font.setBold(false);
    p.setFont(font);
    p.setPen(QColor(0x8f, 0xa3, 0xb8));
    p.drawText(QRectF(80, 62, 120, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Holmvarde"));
    return image;
}

} // namespace zapic
