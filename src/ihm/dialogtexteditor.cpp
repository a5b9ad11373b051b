#include "dialogtexteditor.h"
#include "ui_dialogtexteditor.h"

#include "boitesdialogue.h"
#include "chemins.h"
#include "plateforme.h"
#include "processus.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace {

const char NOM_INI_ZERNA[] = "zerna.ini";
const char PROCESSUS_SERVEUR_ZERNA[] = "zersvw32.exe";
const char FORMAT_SAUVEGARDE[] = "yyyyMMdd_HHmmss";
const char MARQUE_UTF8[] = "\xEF\xBB\xBF";
const char TITRE_ECHEC[] = "Enregistrement impossible";
// Un fichier plus gros ne s'ouvre pas dans l'éditeur.
constexpr std::uint64_t TAILLE_MAX = 16 * 1024 * 1024;

// Les fichiers des logiciels de la suite sont dans le codage 8 bits de Windows : seul un fichier qui
// se dit UTF-8 (marque d'ordre des octets) ou qui en contient (des caractères non ASCII en UTF-8
// valide) est réécrit en UTF-8. Un fichier tout en ASCII, vide ou absent reste en Windows-1252, pour
// qu'un "é" tapé soit relu "é" par les programmes de la suite.
bool estUtf8(bool marque, const QByteArray& corps, const QString& texte)
{
    if (marque)
        return true;
    const bool horsAscii = std::any_of(corps.cbegin(), corps.cend(), [](char c) { return (c & 0x80) != 0; });
    // decodeTexte prend l'UTF-8 quand il est valide, sinon Windows-1252 : seul un texte UTF-8 se
    // réencode à l'identique en UTF-8.
    return horsAscii && QTextCodec::codecForName("UTF-8")->fromUnicode(texte) == corps;
}

} // namespace

DialogTextEditor::DialogTextEditor(const QString& chemin, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::DialogTextEditor), m_chemin(chemin)
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setWindowTitle(chemin);
    // Un collage garde le texte seul : le fichier enregistré est du texte brut.
    m_ui->m_textEdit->setAcceptRichText(false);
    charge();
}

DialogTextEditor::~DialogTextEditor() = default;

void DialogTextEditor::charge()
{
    qDebug().noquote() << ">DialogTextEditor::charge" << m_chemin;
    // Un fichier ordinaire de taille raisonnable seulement : un tube bloquerait la fenêtre, un
    // périphérique ne finirait pas.
    std::vector<std::uint8_t> lus;
    std::string erreur;
    QByteArray octets;
    if (plateforme::litFichierOrdinaire(QFile::encodeName(m_chemin).toStdString(), TAILLE_MAX, lus, erreur) ==
        plateforme::LectureFichier::Lu)
        octets = QByteArray(reinterpret_cast<const char*>(lus.data()), static_cast<int>(lus.size()));
    else
        qDebug().noquote() << "\t fichier illisible :" << m_chemin << QString::fromStdString(erreur);

    m_marqueUtf8 = octets.startsWith(MARQUE_UTF8);
    const QByteArray corps = m_marqueUtf8 ? octets.mid(3) : octets;
    QString texte = decodeTexte(corps);
    m_encodage = estUtf8(m_marqueUtf8, corps, texte) ? QByteArray("UTF-8") : QByteArray("Windows-1252");
    if (texte.startsWith(QChar(QChar::ByteOrderMark)))
        texte.remove(0, 1);

    const int saut = corps.indexOf('\n');
    if (saut < 0)
        m_finsDeLigne = FinsDeLigne::Natives;
    else if (saut > 0 && corps.at(saut - 1) == '\r')
        m_finsDeLigne = FinsDeLigne::CRLF;
    else
        m_finsDeLigne = FinsDeLigne::LF;
    texte.replace(QLatin1String("\r\n"), QLatin1String("\n"));

    // En texte brut : un fichier qui commencerait par une balise ne doit pas être lu comme du HTML.
    m_ui->m_textEdit->setPlainText(texte);
    m_texteCharge = texteDocument();
    m_modifie = false;
    qDebug().noquote() << "<DialogTextEditor::charge" << m_encodage
                       << (m_finsDeLigne == FinsDeLigne::CRLF ? "CRLF"
                           : m_finsDeLigne == FinsDeLigne::LF ? "LF"
                                                              : "natives");
}

void DialogTextEditor::on_m_textEdit_textChanged()
{
    m_modifie = true;
}

QString DialogTextEditor::texteDocument() const
{
    QString texte = m_ui->m_textEdit->document()->toRawText();
    for (QChar& c : texte) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0: // début de cadre
        case 0xFDD1: // fin de cadre
            c = QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    return texte;
}

QByteArray DialogTextEditor::encode(const QString& texte, bool& representable) const
{
    QString t = texte;
    if (m_finsDeLigne == FinsDeLigne::CRLF)
        t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QTextCodec* codec = QTextCodec::codecForName(m_encodage);
    representable = codec->canEncode(t);
    QByteArray octets = codec->fromUnicode(t);
    if (m_marqueUtf8)
        octets.prepend(MARQUE_UTF8);
    return octets;
}

void DialogTextEditor::closeEvent(QCloseEvent* event)
{
    qDebug() << ">DialogTextEditor::closeEvent";
    if (!fermetureAcceptee()) {
        event->ignore();
        qDebug() << "<DialogTextEditor::closeEvent : l'éditeur reste ouvert";
        return;
    }
    QDialog::closeEvent(event);
    qDebug() << "<DialogTextEditor::closeEvent";
}

void DialogTextEditor::reject()
{
    if (fermetureAcceptee())
        QDialog::reject();
}

bool DialogTextEditor::fermetureAcceptee()
{
    if (!m_modifie)
        return true;
    const bool iniZerna = QFileInfo(m_chemin).fileName() == QLatin1String(NOM_INI_ZERNA);
    const QString question =
        iniZerna
            ? QStringLiteral("Voulez-vous enregistrer vos modifications et arrêter les processus Zerna ?")
            : QStringLiteral("Voulez-vous enregistrer vos modifications ?");
    const QMessageBox::StandardButton reponse =
        boites::question(this, QStringLiteral("Quittez?"), question, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::NoButton);
    if (reponse != QMessageBox::Yes) {
        qDebug() << "\t modifications abandonnées";
        m_modifie = false;
        return true;
    }

    bool representable = true;
    const QByteArray octets = encode(texteDocument(), representable);
    if (!representable) {
        qDebug().noquote() << "\t enregistrement refusé : caractères hors de l'encodage" << m_encodage;
        boites::avertissement(
            this, QString::fromUtf8(TITRE_ECHEC),
            QStringLiteral("Le texte contient des caractères que l'encodage du fichier (") +
                QString::fromLatin1(m_encodage) +
                QStringLiteral(") ne peut pas représenter. Le fichier %1 n'a pas été enregistré ; "
                               "vos modifications restent dans l'éditeur.")
                    .arg(QDir::toNativeSeparators(m_chemin)));
        return false;
    }
    sauvegarde();
    if (!enregistre(octets))
        return false;
    m_modifie = false;
    m_texteCharge = texteDocument();

    if (iniZerna) {
        Processus serveur(QString::fromLatin1(PROCESSUS_SERVEUR_ZERNA));
        const int arretes = serveur.arrete();
        qDebug() << "\t processus" << PROCESSUS_SERVEUR_ZERNA << "arrêtés :" << arretes;
    }
    return true;
}

void DialogTextEditor::sauvegarde()
{
    QDir repertoire = repertoireSauvegarde();
    const QString horodatage = QDateTime::currentDateTime().toString(QLatin1String(FORMAT_SAUVEGARDE));
    if (!repertoire.mkdir(horodatage)) {
        qDebug().noquote() << "\t pas de sauvegarde : répertoire non créé" << repertoire.filePath(horodatage);
        return;
    }
    QFile copie(QDir(repertoire.filePath(horodatage)).filePath(QFileInfo(m_chemin).fileName()));
    bool representable = true;
    const QByteArray octets = encode(m_texteCharge + QLatin1Char('\n'), representable);
    const QIODevice::OpenMode mode =
        m_finsDeLigne == FinsDeLigne::Natives ? QIODevice::WriteOnly | QIODevice::Text : QIODevice::WriteOnly;
    if (copie.open(mode) && copie.write(octets) == octets.size())
        qDebug().noquote() << "\t sauvegarde :" << copie.fileName();
    else
        qDebug().noquote() << "\t sauvegarde impossible :" << copie.fileName() << copie.errorString();
}

bool DialogTextEditor::enregistre(const QByteArray& octets)
{
    // Écrit à côté puis renommé sur le fichier : un arrêt brutal ou un disque plein ne laisse jamais
    // un fichier à moitié écrit.
    QSaveFile fichier(m_chemin);
    const QIODevice::OpenMode mode =
        m_finsDeLigne == FinsDeLigne::Natives ? QIODevice::WriteOnly | QIODevice::Text : QIODevice::WriteOnly;
    if (fichier.open(mode) && fichier.write(octets) == octets.size() && fichier.commit()) {
        qDebug().noquote() << "\t enregistré :" << m_chemin;
        return true;
    }
    qDebug().noquote() << "\t enregistrement impossible :" << m_chemin << fichier.errorString();
    boites::avertissement(
        this, QString::fromUtf8(TITRE_ECHEC),
        QStringLiteral("Le fichier %1 n'a pas pu être enregistré ; vos modifications restent dans "
                       "l'éditeur.")
            .arg(QDir::toNativeSeparators(m_chemin)));
    return false;
}
