// Dessine les images compilées dans le programme (ressources/images). À relancer quand un dessin change :
//   scripts/dessiner-ressources.sh
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <vector>

namespace {

// Paints the program's images and writes them to the directory given as argument, or to the
// current one. Each drawing function returns a finished image that main hands to enregistre, and
// these colours keep the set consistent. The program icon reuses the green badge, then serves as
// source for the Windows icon. The ICO and GIF files are assembled byte by byte instead of going
// through enregistre.
const QColor BLEU(11, 114, 181);
const QColor BLEU_CLAIR(139, 174, 216);
const QColor VERT(122, 181, 29);
const QColor ROUGE(235, 31, 31);

QImage toile(int l, int h, const QColor& fond = Qt::transparent)
{
    QImage i(l, h, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves new pixels uninitialised, so this fill is needed even for a transparent
    // background.
    i.fill(fond);
    return i;
}

void enregistre(const QImage& image, const QString& dossier, const QString& nom, const char* format = "PNG")
{
    image.save(dossier + QLatin1Char('/') + nom, format);
}

QImage pastille(const QColor& couleur, bool coche)
{
    QImage i = toile(32, 32);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient is centred above and to the left of the disc's middle, which makes the badge
    // look lit from that corner.
    QRadialGradient g(QPointF(12, 10), 20);
    g.setColorAt(0, couleur.lighter(135));
    g.setColorAt(1, couleur.darker(115));
    p.setBrush(g);
    p.setPen(QPen(couleur.darker(140), 1));
    // The disc spans 1.5 to 30.5 and its outline adds half a pixel on each side, so it stays
    // inside the 32 pixels.
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    QPen trait(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trait);
    if (coche) {
        QPainterPath chemin;
        chemin.moveTo(9, 16.5);
        chemin.lineTo(14, 21.5);
        chemin.lineTo(23, 10.5);
        // Without this, drawPath would also fill the tick, closing it implicitly, with the
        // gradient still set as brush.
        p.setBrush(Qt::NoBrush);
        p.drawPath(chemin);
    } else {
        p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
        p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
    }
    return i;
}

QImage loupe()
{
    QImage i = toile(13, 13);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.6));
    p.setBrush(QColor(200, 225, 245));
    p.drawEllipse(QRectF(1, 1, 7.5, 7.5));
    p.setPen(QPen(QColor(40, 40, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
    // The lens has its centre at 4.75 and a radius of 3.75, so its edge on the diagonal lies near
    // 7.4. Starting at 7.8 with a round cap 1.2 in radius makes the handle touch it.
    p.drawLine(QPointF(7.8, 7.8), QPointF(11.5, 11.5));
    return i;
}

QImage cle()
{
    QImage i = toile(14, 14);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 11), QPointF(8.5, 5.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawEllipse(QRectF(7, 1, 6, 6));
    p.setBrush(Qt::transparent);
    // Clear mode erases whatever the shape covers, cutting the notch at the top of the wrench's
    // head. It stays active on the painter, so anything drawn afterwards would erase too.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawRect(QRectF(10.2, 0, 2.2, 3.6));
    return i;
}

// Points down when bas is true, otherwise to the right.
QImage fleche(bool bas)
{
    QImage i = toile(35, 35);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128));
    QPolygonF t;
    if (bas)
        t << QPointF(7, 11) << QPointF(28, 11) << QPointF(17.5, 25);
    else
        t << QPointF(11, 7) << QPointF(25, 17.5) << QPointF(11, 28);
    p.drawPolygon(t);
    return i;
}

QImage logoHalvorn()
{
    QImage i = toile(119, 36, Qt::white);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(BLEU);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 4, 28, 28), 6, 6);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(17);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 4, 28, 28), Qt::AlignCenter, QStringLiteral("H"));
    p.setPen(BLEU);
    f.setPixelSize(15);
    // The painter keeps its own copy of the font, so each change to f has to be set again before
    // the next text.
    p.setFont(f);
    p.drawText(QRectF(34, 4, 85, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("HALVORN"));
    f.setBold(false);
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRectF(34, 21, 85, 12), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("logiciels de santé"));
    // The canvas is opaque white, so dropping the alpha channel loses nothing.
    return i.convertToFormat(QImage::Format_RGB888);
}

QImage ardenza(int l, int h)
{
    QImage i = toile(l, h, Qt::white);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    // Vertical positions and font sizes are designed for a height of 60 and scaled by k, while
    // horizontal ones follow l. At 321 by 160, k is about 2.67 and the 8-pixel line becomes 21,
    // the fraction being cut.
    const qreal k = h / 60.0;
    QLinearGradient g(0, 0, l, h);
    g.setColorAt(0, BLEU);
    g.setColorAt(1, BLEU_CLAIR);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    QPainterPath vague;
    // The curve is the top edge of the wave; the lines that follow go round the bottom corners to
    // make a closed area to fill.
    vague.moveTo(0, 44 * k);
    vague.cubicTo(l * 0.3, 30 * k, l * 0.6, 58 * k, l, 40 * k);
    vague.lineTo(l, h);
    vague.lineTo(0, h);
    vague.closeSubpath();
    p.drawPath(vague);
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setBold(true);
    f.setPixelSize(static_cast<int>(24 * k));
    p.setFont(f);
    p.setPen(BLEU);
    p.drawText(QRectF(0, 4 * k, l, 32 * k), Qt::AlignCenter, QStringLiteral("Ardenza"));
    f.setBold(false);
    f.setPixelSize(static_cast<int>(8 * k));
    p.setFont(f);
    p.setPen(QColor(70, 70, 70));
    p.drawText(QRectF(0, 31 * k, l, 10 * k), Qt::AlignCenter, QStringLiteral("assurance maladie"));
    return i;
}

QImage besoinAide()
{
    QImage i = toile(40, 40);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(BLEU);
    QPainterPath bulle;
    bulle.addRoundedRect(QRectF(2, 2, 36, 29), 9, 9);
    QPolygonF pointe;
    pointe << QPointF(10, 29) << QPointF(9, 38) << QPointF(19, 29);
    bulle.addPolygon(pointe);
    // The tail overlaps the bubble between y = 29 and y = 31. Under the path's default odd-even
    // rule that strip would stay empty; simplified() merges both shapes into one outline.
    p.drawPath(bulle.simplified());
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(24);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 36, 29), Qt::AlignCenter, QStringLiteral("?"));
    return i;
}

QImage numeroAzur()
{
    QImage i = toile(151, 25, Qt::white);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(BLEU, 1.5));
    p.setBrush(QColor(230, 240, 250));
    p.drawRoundedRect(QRectF(1, 1, 149, 23), 5, 5);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(BLEU);
    p.drawText(QRectF(1, 1, 149, 23), Qt::AlignCenter, QStringLiteral("N° Azur 0 810 000 000"));
    return i;
}

// L'icône du programme (barre des tâches, menu des applications) : une carte de santé avec sa puce
// sur un carré bleu, et la pastille verte du diagnostic sans anomalie.
QImage iconeProgramme()
{
    const int t = 256;
    QImage i = toile(t, t);
    QPainter p(&i);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fond(0, 0, t, t);
    fond.setColorAt(0, BLEU.lighter(115));
    fond.setColorAt(1, BLEU.darker(125));
    p.setPen(Qt::NoPen);
    p.setBrush(fond);
    p.drawRoundedRect(QRectF(8, 8, t - 16, t - 16), 44, 44);

    // The shift and the rotation apply to the card alone; restore() brings back plain image
    // coordinates for the badge.
    p.save();
    // Puts the origin at the centre of the card, whose rectangle is symmetric around zero, so that
    // the rotation turns it about its own middle.
    p.translate(t / 2.0 - 6, t / 2.0 - 14);
    p.rotate(-12);
    const QRectF carte(-86, -54, 172, 108);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(carte.translated(5, 7), 14, 14);
    p.setBrush(Qt::white);
    p.drawRoundedRect(carte, 14, 14);
    p.setBrush(BLEU_CLAIR);
    p.drawRect(QRectF(carte.left(), carte.top() + 20, carte.width(), 16));
    QLinearGradient or_(0, 0, 0, 40);
    or_.setColorAt(0, QColor(240, 205, 110));
    or_.setColorAt(1, QColor(200, 150, 50));
    p.setBrush(or_);
    p.setPen(QPen(QColor(160, 115, 30), 2));
    const QRectF puce(carte.left() + 18, carte.top() + 46, 38, 30);
    p.drawRoundedRect(puce, 5, 5);
    p.drawLine(QPointF(puce.left(), puce.center().y()), QPointF(puce.right(), puce.center().y()));
    p.drawLine(QPointF(puce.center().x(), puce.top()), QPointF(puce.center().x(), puce.bottom()));
    p.setPen(QPen(QColor(170, 180, 190), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(carte.left() + 72, carte.top() + 56), QPointF(carte.right() - 18, carte.top() + 56));
    p.drawLine(QPointF(carte.left() + 72, carte.top() + 72), QPointF(carte.right() - 46, carte.top() + 72));
    p.restore();

    const QImage verdict =
        pastille(VERT, true).scaled(104, 104, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The white disc is 112 wide from 128 and the badge 104 wide from 132, which leaves a ring of
    // 4 pixels around the badge.
    p.drawEllipse(QRectF(t - 128, t - 128, 112, 112));
    p.drawImage(QPointF(t - 124, t - 124), verdict);
    return i;
}

// L'icône du programme pour Windows : l'image du programme à chaque taille que l'Explorateur, le menu
// Démarrer et la barre des tâches demandent, dans un seul fichier .ico. Jusqu'à 128 pixels, un DIB
// 32 bits (BGRA, de bas en haut, suivi de son masque ET) que tout Windows lit ; 256 pixels en PNG.
QByteArray icoProgramme(const QImage& image)
{
    const int tailles[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};
    const int nombre = int(sizeof tailles / sizeof tailles[0]);
    // Writes 16 bits, low byte first. long_ builds on it for 32 bits, so the output does not
    // depend on the machine's byte order.
    auto mot = [](QByteArray& o, quint16 v) {
        o.append(char(v & 0xFF));
        o.append(char(v >> 8));
    };
    auto long_ = [&](QByteArray& o, quint32 v) {
        mot(o, quint16(v & 0xFFFF));
        mot(o, quint16(v >> 16));
    };
    QList<QByteArray> donnees;
    for (int t : tailles) {
        // Each size is reduced from the full image, so losses do not add up from one size to the
        // next. The conversion undoes the premultiplied alpha, since the pixels are then written
        // as separate colour and alpha values.
        const QImage i = image.scaled(t, t, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
        QByteArray d;
        if (t >= 256) {
            QBuffer tampon(&d);
            tampon.open(QIODevice::WriteOnly);
            i.save(&tampon, "PNG");
        } else {
            // Size of this header: six 32-bit fields and two 16-bit ones would make 28, and the
            // four zero fields at the end bring it to 40.
            long_(d, 40);
            long_(d, quint32(t));
            long_(d, quint32(2 * t)); // l'image et son masque
            mot(d, 1);
            mot(d, 32);
            long_(d, 0);
            // Counts the colour pixels only, without the mask.
            long_(d, quint32(t * t * 4));
            long_(d, 0);
            long_(d, 0);
            long_(d, 0);
            long_(d, 0);
            for (int y = t - 1; y >= 0; --y) {
                const QRgb* ligne = reinterpret_cast<const QRgb*>(i.constScanLine(y));
                for (int x = 0; x < t; ++x) {
                    d.append(char(qBlue(ligne[x])));
                    d.append(char(qGreen(ligne[x])));
                    d.append(char(qRed(ligne[x])));
                    d.append(char(qAlpha(ligne[x])));
                }
            }
            // Masque ET : un bit par pixel, lignes complétées à 32 bits ; 1 là où le pixel est transparent.
            const int octetsParLigne = ((t + 31) / 32) * 4;
            for (int y = t - 1; y >= 0; --y) {
                const QRgb* ligne = reinterpret_cast<const QRgb*>(i.constScanLine(y));
                // The row size is rounded up to whole 32-bit words: 16 pixels take 4 bytes, 40
                // pixels take 8. Within a row the leftmost pixel is the highest bit, so x = 10
                // sets 0x20 in byte 1.
                QByteArray masque(octetsParLigne, '\0');
                for (int x = 0; x < t; ++x)
                    if (qAlpha(ligne[x]) == 0)
                        masque[x / 8] = char(masque[x / 8] | (0x80 >> (x % 8)));
                d.append(masque);
            }
        }
        donnees.append(d);
    }
    QByteArray ico;
    mot(ico, 0);
    mot(ico, 1); // icône
    mot(ico, quint16(nombre));
    // Image data starts after the 6-byte header and one 16-byte entry per image: 150 for nine
    // sizes. The 16-pixel image takes 40 + 1024 + 64 = 1128 bytes, so the second starts at 1278.
    quint32 position = 6 + 16 * quint32(nombre);
    for (int n = 0; n < nombre; ++n) {
        ico.append(char(tailles[n] >= 256 ? 0 : tailles[n])); // 0 : 256
        ico.append(char(tailles[n] >= 256 ? 0 : tailles[n]));
        ico.append(char(0)); // pas de palette
        ico.append(char(0));
        mot(ico, 1);  // plans
        mot(ico, 32); // bits par pixel
        long_(ico, quint32(donnees[n].size()));
        long_(ico, position);
        position += quint32(donnees[n].size());
    }
    // Must keep the order of the entries above, whose offsets were added up in that order.
    for (const QByteArray& d : donnees)
        ico.append(d);
    return ico;
}

// GIF blanc : l'écrivain GIF de Qt n'existe pas, on code donc l'image à la main (LZW sans
// dictionnaire : un code d'effacement tous les deux pixels garde des codes de 3 bits).
QByteArray gifBlanc(int l, int h)
{
    QByteArray g("GIF89a");
    auto mot = [&](int v) {
        g.append(char(v & 0xFF));
        g.append(char((v >> 8) & 0xFF));
    };
    mot(l);
    mot(h);
    g.append(char(0x80)); // table globale de 2 couleurs
    g.append(char(0));
    g.append(char(0));
    // The explicit length is required: the colours contain zero bytes, at which a plain C string
    // would stop. White comes first, so index 0 is white.
    g.append("\xFF\xFF\xFF\x00\x00\x00", 6);
    g.append(',');
    mot(0);
    mot(0);
    mot(l);
    mot(h);
    g.append(char(0));
    g.append(char(2)); // taille minimale des codes
    std::vector<int> codes;
    const int n = l * h;
    // With a minimum size of 2, code 4 clears the dictionary and code 5 ends the data. Clearing
    // before each pair stops the decoder's table from growing far enough to need 4-bit codes.
    for (int i = 0; i < n; i += 2) {
        codes.push_back(4);
        codes.push_back(0);
        if (i + 1 < n)
            codes.push_back(0);
    }
    codes.push_back(5);
    QByteArray donnees;
    unsigned acc = 0;
    int bits = 0;
    // Codes are packed from the low bits up. The group 4, 0, 0 makes 9 bits: byte 0x04 goes out
    // and one bit waits in acc for the next code.
    for (int c : codes) {
        acc |= static_cast<unsigned>(c) << bits;
        bits += 3;
        while (bits >= 8) {
            donnees.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    // The last partial byte is written with its unused high bits at zero.
    if (bits > 0)
        donnees.append(char(acc & 0xFF));
    // A block's length must fit in one byte, hence the cut at 255. For 43 by 38 pixels, 2452 codes
    // make 920 bytes, in blocks of 255, 255, 255 and 155.
    for (int i = 0; i < donnees.size(); i += 255) {
        const QByteArray bloc = donnees.mid(i, 255);
        g.append(char(bloc.size()));
        g.append(bloc);
    }
    // A block of length zero closes the image data; the semicolon then ends the file.
    g.append(char(0));
    g.append(';');
    return g;
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before anything is drawn, since Qt needs it for fonts and text.
    QGuiApplication app(argc, argv);
    // The directory must already exist: neither QImage nor QFile creates it.
    const QString dossier = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    enregistre(pastille(VERT, true), dossier, QStringLiteral("ok.png"));
    enregistre(pastille(ROUGE, false), dossier, QStringLiteral("no.png"));
    enregistre(loupe(), dossier, QStringLiteral("icone_loupe.png"));
    enregistre(cle(), dossier, QStringLiteral("icone_reparer.png"));
    enregistre(fleche(false), dossier, QStringLiteral("gray-arrow.png"));
    enregistre(fleche(true), dossier, QStringLiteral("gray-arrow-down.png"));
    enregistre(logoHalvorn(), dossier, QStringLiteral("logo HN.bmp"), "BMP");
    enregistre(ardenza(120, 60), dossier, QStringLiteral("Ardenza.png"));
    enregistre(ardenza(321, 160), dossier, QStringLiteral("Ardenza (321x160pixels).png"));
    enregistre(besoinAide(), dossier, QStringLiteral("besoinaide.png"));
    enregistre(numeroAzur(), dossier, QStringLiteral("NumeroAzur.png"));
    // Drawn once, so that the PNG and every size in the ICO come from the same picture.
    const QImage icone = iconeProgramme();
    enregistre(icone, dossier, QStringLiteral("veskor.png"));
    QFile ico(dossier + QStringLiteral("/veskor.ico"));
    if (ico.open(QIODevice::WriteOnly))
        ico.write(icoProgramme(icone));
    QFile gif(dossier + QStringLiteral("/white.gif"));
    if (gif.open(QIODevice::WriteOnly))
        gif.write(gifBlanc(43, 38));
    return 0;
}
