/*
 * Shows a rendered report, takes an incident number and a comment, then either saves an annotated
 * copy to disk or hands everything to the sending window. afficheRapport must come before a save,
 * because the copy is re-read from the path it stores and not from the displayed HTML. The two
 * input fields are shared state: both buttons read them, and closing the sending window writes
 * them back. Saving goes through copieRapport, which touches no member and returns a failure as
 * text, so the slot only picks a folder and shows the outcome.
 */
#include "dialogdiagtechnique.h"
#include "ui_dialogdiagtechnique.h"

#include "boitesdialogue.h"
#include "saisie.h"
#include "configuration.h"
#include "dialogenvoi.h"
#include "trace.h"
#include "vuerapport.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextStream>
#include <QVector>

namespace {

// Used by both the reader and the writer in copieRapport; the 0xFF limit in echappe depends on it,
// so change them together.
const char CODAGE[] = "ISO-8859-1";
// Read through QLatin1String, so keep it plain ASCII: an accented letter stored as UTF-8 would
// show as two characters.
const char TITRE_ENREGISTREMENT[] = "Enregistrement";

// Texte saisi par l'utilisateur, inséré dans le HTML : rien ne doit y devenir du balisage, et ce
// qu'ISO-8859-1 ne sait pas coder passe en référence de caractère.
QString echappe(const QString& texte)
{
    QString r;
    r.reserve(texte.size());
    // Whole code points are needed: an emoji takes two UTF-16 units, and a reference to each half
    // would not give the character back. U+1F600 becomes one reference to 128512, and the euro
    // sign, U+20AC, one to 8364.
    const QVector<uint> points = texte.toUcs4();
    for (const uint c : points) {
        switch (c) {
        case '&':
            r += QLatin1String("&amp;");
            break;
        case '<':
            r += QLatin1String("&lt;");
            break;
        case '>':
            r += QLatin1String("&gt;");
            break;
        case '"':
            r += QLatin1String("&quot;");
            break;
        default:
            // An é (0xE9) passes unchanged, and so does a line feed, which copieRapport needs
            // afterwards to split the comment into paragraphs.
            if (c > 0xFF)
                r += QStringLiteral("&#%1;").arg(c);
            else
                r += QChar(static_cast<ushort>(c));
        }
    }
    return r;
}

// The cause ends the sentence, so each caller supplies its own final full stop.
QString texteErreurCopie(const QString& cible, const QString& cause)
{
    return QStringLiteral("Le rapport n'a pas été enregistré dans le fichier ") +
           QDir::toNativeSeparators(cible) + QStringLiteral(" : ") + cause;
}

} // namespace

DialogDiagTechnique::DialogDiagTechnique(QWidget* parent, const Configuration* configuration)
    : QDialog(parent), m_ui(new Ui::DialogDiagTechnique), m_configuration(configuration)
{
    // setupUi also connects the on_..._clicked slots by name, so renaming one of them or its
    // button breaks the link without a compile error.
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Consultation"));
    qDebug() << "dialogDiagTechnique";
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    m_ui->commentaire->viewport()->setCursor(Qt::IBeamCursor);
    // The handle is kept so that testTextEdit can cut this one connection and leave any others on
    // the editor alone.
    m_connexionCommentaire =
        connect(m_ui->commentaire, &QTextEdit::textChanged, this, &DialogDiagTechnique::testTextEdit);
}

// Defined here because QScopedPointer needs the complete Ui type to delete it, and the header only
// declares it.
DialogDiagTechnique::~DialogDiagTechnique() = default;

VueRapport* DialogDiagTechnique::vueRapport() const
{
    return m_ui->RapportWebView;
}

void DialogDiagTechnique::afficheRapport(const QString& html, const QString& chemin)
{
    qDebug() << ">DialogDiagTechnique::afficheRapport";
    m_ui->RapportWebView->setHtml(html);
    m_cheminRapport = chemin;
    qDebug() << "<DialogDiagTechnique::afficheRapport";
}

// Enforces the comment limit after the fact: 500 UTF-16 units stay as typed, while a paste that
// makes 501 is cut back.
void DialogDiagTechnique::testTextEdit()
{
    QTextEdit* editeur = m_ui->commentaire;
    if (editeur->toPlainText().size() <= LONGUEUR_MAX_COMMENTAIRE)
        return;
    // The cut changes the text and would call this slot again from inside itself, so the
    // connection is dropped first and a fresh handle stored afterwards.
    disconnect(m_connexionCommentaire);
    saisie::coupe(editeur, LONGUEUR_MAX_COMMENTAIRE);
    m_connexionCommentaire =
        connect(m_ui->commentaire, &QTextEdit::textChanged, this, &DialogDiagTechnique::testTextEdit);
}

DialogEnvoi* DialogDiagTechnique::dialogEnvoi() const
{
    return m_dialogEnvoi.data();
}

// The report is kept as a bare pointer and passed on to the sending window, so the caller must
// keep it alive as long as either may use it; the network result is copied.
void DialogDiagTechnique::setRapportAEnvoyer(const RapportTechnique* rapport, const QJsonObject& reseau)
{
    m_rapport = rapport;
    m_reseau = reseau;
}

void DialogDiagTechnique::on_pushButtonEnvoyer_clicked()
{
    qDebug() << ">DialogDiagTechnique::on_pushButtonEnvoyer_clicked";
    // The QPointer turns null by itself once the window is destroyed, so a non-null value means
    // one still exists and is brought forward instead of opening a second.
    if (m_dialogEnvoi) {
        m_dialogEnvoi->raise();
        m_dialogEnvoi->activateWindow();
        return;
    }
    // Une adresse https : le rapport part au service d'assistance. Sinon (une adresse électronique,
    // comme les configurations plus anciennes en ont), les consignes pour l'envoyer soi-même.
    if (m_rapport && m_configuration && m_configuration->envoiParLeService()) {
        m_dialogEnvoi = new DialogEnvoi(m_configuration, m_rapport, m_reseau, m_ui->numIncident->text(),
                                        m_ui->commentaire->toPlainText(), this);
        m_dialogEnvoi->setAttribute(Qt::WA_DeleteOnClose);
        // Runs for accept and reject alike. WA_DeleteOnClose defers the deletion to the event
        // loop, so m_dialogEnvoi is still valid here.
        connect(m_dialogEnvoi, &QDialog::finished, this, [this] {
            // Le ticket et le commentaire repris dans la fenêtre d'envoi reviennent dans celle-ci.
            m_ui->numIncident->setText(m_dialogEnvoi->ticket());
            m_ui->commentaire->setPlainText(m_dialogEnvoi->commentaire());
        });
        // open() returns at once, unlike exec(), which is why the fields come back through the
        // finished signal.
        m_dialogEnvoi->open();
        qDebug() << "<DialogDiagTechnique::on_pushButtonEnvoyer_clicked";
        return;
    }
    const QString courriel =
        m_configuration ? m_configuration->courrielSupport() : Configuration().courrielSupport();
    // The message is HTML, hence the escaping of the configured address.
    boites::apropos(
        this, QStringLiteral(" Envoi du Rapport Ardenza"),
        QStringLiteral("<p>Adresse d'envoi du rapport : ") + courriel.toHtmlEscaped() +
            QStringLiteral("<p>Dans cette version de l'outil, vous devez enregistrer le rapport, puis "
                           "insérer le fichier ainsi créé en pièce jointe d'un message électronique."));
    qDebug() << "<DialogDiagTechnique::on_pushButtonEnvoyer_clicked";
}

void DialogDiagTechnique::on_pushButtonEnregistrer_clicked()
{
    const trace::Portee portee("DialogDiagTechnique::on_pushButtonEnregistrer_clicked");
    // The user picks only a folder; the file name is made here, with the time to the second so
    // that successive saves stay apart.
    const QString nomFichier = QStringLiteral("Veskor_") +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                               QStringLiteral(".html");
    QFileDialog selecteur(this,
                          QStringLiteral("Sélection du répertoire de sauvegarde du rapport ") + nomFichier);
    // The isEmpty test matters: an empty path means the current directory to QDir, so a "Mes
    // documents" folder found there could be taken for the user's.
    const QString homePath = qEnvironmentVariable("HOMEPATH");
    const QDir mesDocuments(QDir(homePath).filePath(QStringLiteral("Mes documents")));
    selecteur.setDirectory(!homePath.isEmpty() && mesDocuments.exists() ? mesDocuments.absolutePath()
                                                                        : QDir::homePath());
    selecteur.setAcceptMode(QFileDialog::AcceptSave);
    selecteur.setFileMode(QFileDialog::Directory);
    selecteur.setOption(QFileDialog::ShowDirsOnly, true);
    selecteur.setLabelText(QFileDialog::LookIn, QStringLiteral("Rechercher dans"));
    selecteur.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du répertoire"));
    selecteur.setLabelText(QFileDialog::FileType, QStringLiteral("Type de fichier"));
    selecteur.setLabelText(QFileDialog::Accept, QStringLiteral("Sélectionner"));
    selecteur.setLabelText(QFileDialog::Reject, QStringLiteral("Quitter"));
    if (!boites::executeSelecteur(selecteur))
        return;
    const QStringList choix = selecteur.selectedFiles();
    if (choix.isEmpty() || choix.first().isEmpty())
        return;
    const QString cible = QDir::toNativeSeparators(QDir(choix.first()).filePath(nomFichier));
    // The fields are read only now, after the selector has closed. If no report was ever displayed
    // the path is empty and copieRapport returns an error text.
    const QString erreur =
        copieRapport(m_cheminRapport, cible, m_ui->numIncident->text(), m_ui->commentaire->toPlainText());
    if (erreur.isEmpty())
        boites::information(this, QLatin1String(TITRE_ENREGISTREMENT),
                            QStringLiteral("Le rapport ") + nomFichier +
                                QStringLiteral(" est enregistré dans le répertoire suivant : ") + cible +
                                QLatin1Char('.'));
    else
        boites::avertissement(this, QLatin1String(TITRE_ENREGISTREMENT), erreur);
}

// Streams the source line by line into a QSaveFile, so the target appears, or is replaced, only at
// commit; every earlier return leaves an existing file as it was.
QString DialogDiagTechnique::copieRapport(const QString& source, const QString& cible,
                                          const QString& numeroIncident, const QString& commentaire)
{
    qDebug().noquote() << ">DialogDiagTechnique::copieRapport" << source << cible;
    // Escaping must come before the line feeds are replaced, or the paragraph tags would be
    // escaped too. A comment of "a&b", line feed, "c" gives two paragraphs, "a&amp;b" and "c"; an
    // empty comment adds nothing, not even an empty paragraph.
    const QString blocCommentaire =
        commentaire.isEmpty()
            ? QString()
            : QStringLiteral("<P>") +
                  echappe(commentaire).replace(QLatin1Char('\n'), QLatin1String("</P><P>")) +
                  QStringLiteral("</P>");
    const QString blocIncident = numeroIncident.isEmpty()
                                     ? QString()
                                     : QStringLiteral("<P>") + QStringLiteral("N° incident : ") +
                                           echappe(numeroIncident) + QStringLiteral("</P>");

    // The source is opened before the target, so an unreadable report creates nothing on disk.
    QFile entree(source);
    if (source.isEmpty() || !entree.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString erreur = texteErreurCopie(cible, QStringLiteral("le rapport affiché (") +
                                                           QDir::toNativeSeparators(source) +
                                                           QStringLiteral(") ne peut pas être lu."));
        qDebug().noquote() << QLatin1Char('\t') + erreur;
        return erreur;
    }
    QSaveFile sortie(cible);
    if (!sortie.open(QIODevice::WriteOnly | QIODevice::Text)) {
        const QString erreur = texteErreurCopie(cible, QStringLiteral("il ne peut pas être créé (") +
                                                           sortie.errorString() + QStringLiteral(")."));
        qDebug().noquote() << QLatin1Char('\t') + erreur;
        return erreur;
    }
    // Le rendu écrit rapport.html en ISO-8859-1 : il est relu de même, quel que soit le codage du
    // système.
    QTextStream lecture(&entree);
    // ISO-8859-1 maps each byte to one character and back, so the report's text survives the round
    // trip. The inserted blocks fit as well, since echappe leaves nothing above 0xFF.
    lecture.setCodec(CODAGE);
    QTextStream ecriture(&sortie);
    ecriture.setCodec(CODAGE);
    bool insere = false;
    while (!lecture.atEnd()) {
        const QString ligne = lecture.readLine();
        ecriture << ligne;
        // The blocks follow the whole matching line, before its line feed, and the flag keeps
        // later headings from receiving them again. The match is case-sensitive.
        if (!insere && ligne.contains(QLatin1String("<h1>"))) {
            ecriture << blocIncident << blocCommentaire;
            insere = true;
        }
        // Chaque ligne garde sa fin : la copie reste indentée comme rapport.html.
        ecriture << QLatin1Char('\n');
    }
    // The stream has its own buffer: without this flush, the status test would miss late write
    // errors and commit could publish a file lacking its end.
    ecriture.flush();
    const bool lu = lecture.status() == QTextStream::Ok && entree.error() == QFileDevice::NoError;
    // Order matters: commit is evaluated last, so a failed read or write never replaces the
    // target. The uncommitted temporary file is discarded when sortie is destroyed.
    if (!lu || ecriture.status() != QTextStream::Ok || !sortie.commit()) {
        const QString erreur = texteErreurCopie(
            cible, lu ? QStringLiteral("l'écriture a échoué (") + sortie.errorString() + QStringLiteral(").")
                      : QStringLiteral("la lecture du rapport affiché a échoué."));
        qDebug().noquote() << QLatin1Char('\t') + erreur;
        return erreur;
    }
    qDebug() << "<DialogDiagTechnique::copieRapport";
    return QString();
}
