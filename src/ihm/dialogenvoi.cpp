/*
 * Previews the masked report, stores it in an outbox, sends it and shows the outcome. A click on
 * send goes through prepare, depose and envoie; the sender then reports back through resultat for
 * each item and fini at the end. m_enCours marks the time between the two and decides whether the
 * close button and Escape stop the transfer or close the window. m_idCourant tells this report's
 * result from those of older reports sent along with it.
 */
#include "dialogenvoi.h"
#include "ui_dialogenvoi.h"

#include "chemins.h"
#include "configuration.h"
#include "rapporttechnique.h"
#include "saisie.h"
#include "trace.h"
#include "vuerapport.h"

#include <QDebug>
#include <QPushButton>

namespace {

// Contains accents, so it has to be read with fromUtf8.
const char TEXTE_GARDE[] = "Le rapport est gardé et sera proposé au prochain envoi.";

// Case matters in the format: MM is the month, mm the minutes.
QString dateCourte(const QDateTime& date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy à HH:mm"));
}

} // namespace

// m_expediteur is built from m_boite, so m_boite must stay declared first in the class. The report
// and the configuration are bare pointers that must outlive the window. The mask is built once and
// serves both preview and sending, so both use the same identity.
DialogEnvoi::DialogEnvoi(const Configuration* configuration, const RapportTechnique* rapport,
                         const QJsonObject& reseau, const QString& ticket, const QString& commentaire,
                         QWidget* parent)
    : QDialog(parent), m_ui(new Ui::DialogEnvoi), m_configuration(configuration), m_rapport(rapport),
      m_reseau(reseau), m_masque(masquage::Identite::duPoste()), m_boite(repertoireLog()),
      m_expediteur(configuration, m_boite)
{
    qDebug() << ">DialogEnvoi::DialogEnvoi";
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    m_ui->numIncident->setText(envoirapport::ticketPropre(ticket));
    // Filled before textChanged is connected, so left() applies the limit to this first text.
    m_ui->commentaire->setPlainText(commentaire.left(envoirapport::LONGUEUR_MAX_COMMENTAIRE));
    connect(m_ui->commentaire, &QTextEdit::textChanged, this,
            [this] { saisie::coupe(m_ui->commentaire, envoirapport::LONGUEUR_MAX_COMMENTAIRE); });
    // Des textes venus d'ailleurs (le serveur, sa réponse) : jamais lus comme du HTML.
    for (QLabel* l : {m_ui->labelApercu, m_ui->labelMasquage, m_ui->labelResultat})
        l->setTextFormat(Qt::PlainText);
    m_ui->labelApercu->setText(QStringLiteral("Ce qui part du poste vers l'assistance (%1), tel qu'elle le lira :")
                                   .arg(configuration ? configuration->serveur() : QString()));
    m_ui->barreProgression->hide();
    connect(m_ui->caseJournaux, &QCheckBox::toggled, this, &DialogEnvoi::prepareApercu);
    // A total of zero or less is skipped, which avoids a division by zero and leaves the bar in
    // its busy state. 512 bytes out of 2048 set it to 25.
    connect(&m_expediteur, &Expediteur::progression, this, [this](qint64 envoyes, qint64 total) {
        if (total > 0) {
            m_ui->barreProgression->setMaximum(100);
            m_ui->barreProgression->setValue(static_cast<int>(envoyes * 100 / total));
        }
    });
    connect(&m_expediteur, &Expediteur::resultat, this, &DialogEnvoi::resultat);
    connect(&m_expediteur, &Expediteur::fini, this, &DialogEnvoi::fini);
    // Called by hand the first time, since toggled fires only when the box changes.
    prepareApercu();
    afficheEnAttente();
    qDebug() << "<DialogEnvoi::DialogEnvoi";
}

DialogEnvoi::~DialogEnvoi() = default;

QString DialogEnvoi::ticket() const
{
    return m_ui->numIncident->text();
}

QString DialogEnvoi::commentaire() const
{
    return m_ui->commentaire->toPlainText();
}

bool DialogEnvoi::envoiEnCours() const
{
    return m_enCours;
}

// Runs the same prepare and mask as the real sending, but without ticket or comment, so typing in
// those fields needs no refresh. Without a report the preview is left untouched.
void DialogEnvoi::prepareApercu()
{
    const trace::Portee portee("DialogEnvoi::prepareApercu");
    if (!m_rapport)
        return;
    envoirapport::Demande demande;
    demande.joindreJournaux = m_ui->caseJournaux->isChecked();
    demande.reseau = m_reseau;
    const envoirapport::Colis colis = envoirapport::prepare(*m_rapport, demande, m_masque);
    QString erreur;
    const QString html = envoirapport::apercu(colis, erreur);
    if (erreur.isEmpty()) {
        m_ui->apercu->setHtml(html);
    } else {
        // Sans rendu, l'aperçu montre le rapport lui-même : c'est lui qui part.
        m_ui->apercu->setPlainText(erreur + QStringLiteral("\n\n") + colis.rapport->texteRapportXml());
    }
    m_ui->labelMasquage->setText(QStringLiteral("Données personnelles masquées avant l'envoi : ") +
                                 colis.bilan.texte() +
                                 (colis.bilan.total() > 0 ? QStringLiteral(" (surlignées dans l'aperçu).")
                                                          : QStringLiteral(".")));
}

void DialogEnvoi::afficheEnAttente()
{
    // Passing the current id keeps this window's own report out of the list of older ones, even
    // when its sending failed.
    const QList<BoiteEnvoi::Envoi> attente = m_boite.enAttente(m_idCourant);
    m_ui->caseEnAttente->setVisible(!attente.isEmpty());
    if (attente.isEmpty())
        return;
    QStringList dates;
    for (const BoiteEnvoi::Envoi& e : qAsConst(attente))
        dates << dateCourte(e.date);
    // The separator repeats "du", so two dates A and B read "(du A, du B)".
    m_ui->caseEnAttente->setText(
        attente.size() == 1
            ? QStringLiteral("Envoyer aussi le rapport resté en attente (du %1)").arg(dates.first())
            : QStringLiteral("Envoyer aussi les %1 rapports restés en attente (du %2)")
                  .arg(attente.size())
                  .arg(dates.join(QStringLiteral(", du "))));
}

// The close button is never disabled: while the inputs are locked it is the way to stop the
// transfer.
void DialogEnvoi::saisieActive(bool active)
{
    m_ui->numIncident->setReadOnly(!active);
    m_ui->commentaire->setReadOnly(!active);
    m_ui->caseJournaux->setEnabled(active);
    m_ui->caseEnAttente->setEnabled(active);
    m_ui->pushButtonEnvoyer->setEnabled(active);
    m_ui->pushButtonFermer->setText(active ? QStringLiteral("Fermer") : QStringLiteral("Arrêter"));
}

void DialogEnvoi::on_pushButtonEnvoyer_clicked()
{
    const trace::Portee portee("DialogEnvoi::on_pushButtonEnvoyer_clicked");
    if (!m_rapport || m_enCours)
        return;
    envoirapport::Demande demande;
    demande.ticket = m_ui->numIncident->text();
    demande.commentaire = m_ui->commentaire->toPlainText();
    demande.joindreJournaux = m_ui->caseJournaux->isChecked();
    demande.reseau = m_reseau;
    // Prepared afresh rather than taken from the preview, because the ticket and comment go in
    // now.
    const envoirapport::Colis colis = envoirapport::prepare(*m_rapport, demande, m_masque);
    // Le rapport est d'abord déposé dans la boîte d'envoi : il n'en sort qu'une fois reçu.
    QString erreur;
    const BoiteEnvoi::Envoi envoi = m_boite.depose(colis.id, colis.corps, erreur);
    // An empty path means the deposit failed: nothing is sent and the inputs stay editable.
    if (envoi.chemin.isEmpty()) {
        m_ui->labelResultat->setText(erreur);
        return;
    }
    QList<BoiteEnvoi::Envoi> envois{envoi};
    // The visibility test ignores a tick left on the box after it was hidden.
    if (m_ui->caseEnAttente->isVisible() && m_ui->caseEnAttente->isChecked())
        envois << m_boite.enAttente(envoi.id);
    // This state has to be in place before envoie: resultat compares ids with m_idCourant, and the
    // results of an earlier attempt must not mix with the new ones.
    m_idCourant = envoi.id;
    m_resultat = ResultatEnvoi();
    m_autres.clear();
    m_ui->labelResultat->setText(QStringLiteral("Envoi en cours…"));
    // A maximum of 0 shows a busy bar until the first usable progress signal sets it to 100.
    m_ui->barreProgression->setMaximum(0);
    m_ui->barreProgression->setValue(0);
    m_ui->barreProgression->show();
    saisieActive(false);
    m_enCours = true;
    m_expediteur.envoie(envois);
}

// Rebuilds the whole label each time from m_resultat and m_autres, so this report's outcome stays
// above the others whatever order they arrive in.
void DialogEnvoi::resultat(const BoiteEnvoi::Envoi& envoi, const ResultatEnvoi& r)
{
    if (envoi.id == m_idCourant) {
        m_resultat = r;
    } else {
        m_autres << QStringLiteral("Rapport en attente du %1 : %2").arg(dateCourte(envoi.date), r.phrase);
    }
    QString texte = m_resultat.phrase;
    if (!m_resultat.phrase.isEmpty() && !m_resultat.reussi() && m_resultat.gardeEnAttente)
        texte += QLatin1Char(' ') + QString::fromUtf8(TEXTE_GARDE);
    // The box is locked during sending, so its state still tells whether the extracts were in the
    // rejected report.
    if (m_resultat.issue == ResultatEnvoi::Issue::TropGros && m_ui->caseJournaux->isChecked())
        texte += QStringLiteral(" Sans les extraits des fichiers journaux, il sera plus petit.");
    if (!m_autres.isEmpty())
        texte += QStringLiteral("\n") + m_autres.join(QLatin1Char('\n'));
    m_ui->labelResultat->setText(texte);
}

void DialogEnvoi::fini()
{
    m_enCours = false;
    m_ui->barreProgression->hide();
    // Must come before the next statement: it enables the send button unconditionally, which would
    // undo the block after a success.
    saisieActive(true);
    // Un rapport reçu n'est pas renvoyé par mégarde ; son reçu reste affiché.
    m_ui->pushButtonEnvoyer->setEnabled(!m_resultat.reussi());
    // Reads the outbox again, since reports received in this run have left it.
    afficheEnAttente();
    emit envoisFinis();
}

void DialogEnvoi::on_pushButtonFermer_clicked()
{
    // The first press only asks for the stop and keeps the window open; closing takes another
    // press once fini has cleared m_enCours.
    if (m_enCours) {
        m_expediteur.annule();
        return;
    }
    accept();
}

// QDialog also routes the title bar's close button through here; as the window stays visible, that
// close is refused during a transfer.
void DialogEnvoi::reject()
{
    // Échap pendant l'envoi l'arrête ; le rapport reste dans la boîte d'envoi.
    if (m_enCours) {
        m_expediteur.annule();
        return;
    }
    QDialog::reject();
}
