// Outils des tests des fenêtres : un poste complet (Zerna, Korvel, Tessaro KPC et un navigateur),
// un moteur dont le diagnostic est écrit par le test, un gestionnaire de réseau sans réseau, un
// serveur HTTP de mise à jour sur la boucle locale, la capture des fenêtres.
#pragma once

#include "diagnosticbuilder.h"
#include "produit.h"
#include "updatemanager.h"

#include <QApplication>
#include <QByteArray>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QSemaphore>
#include <QString>
#include <QTcpServer>
#include <QWidget>

#include <functional>
#include <type_traits>

// Programme d'un test des fenêtres : des fenêtres fermées qui ne quittent rien.
#define VESKOR_TEST_IHM_MAIN(Classe)                                                                         \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        QApplication application(argc, argv);                                                                \
        application.setAttribute(Qt::AA_Use96Dpi, true);                                                     \
        QApplication::setQuitOnLastWindowClosed(false);                                                      \
        Classe test;                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

class MainDialog;
class PosteDeTravail;
class QTcpSocket;

namespace outilsihm {

// Zerna complet (stand-ins zerclw32.dll et zerinw32.dll, fichiers PE, serveur lancé), Tessaro KPC
// complet (module PKCS#11 de remplacement), l'exécutable de Korvel lancé, un navigateur par défaut
// lisible et un port série COM1 ; le serveur d'accès local lui-même est lancé par le test.
// Rend vide, ou ce qui n'a pas pu être posé.
QString installePosteComplet(PosteDeTravail& poste);
// Réponse du serveur d'accès local de ce poste.
QByteArray reponseKorvel();
// Ce qui manque à la construction pour un poste complet (stand-ins), vide sinon.
QString simulateursManquants();

// L'objet nommé `nom` du formulaire de `fenetre` elle-même, pas d'une de ses fenêtres filles (leurs
// formulaires réutilisent des noms comme "horizontalLayout").
template <typename T> T* enfantDe(const QWidget* fenetre, const QString& nom)
{
    for (T* e : fenetre->findChildren<T*>(nom)) {
        const QWidget* proprietaire = nullptr;
        if constexpr (std::is_base_of_v<QLayout, T>)
            proprietaire = e->parentWidget();
        else
            proprietaire = e;
        if (proprietaire && proprietaire->window() == fenetre)
            return e;
    }
    return nullptr;
}

// Les lignes de la boîte de synthèse : le texte de chaque libellé, et ce qu'il affiche.
QStringList libellesSynthese(const MainDialog* fenetre);
QStringList textesSynthese(const MainDialog* fenetre);
// Adresse du premier lien d'un texte riche, vide sans lien.
QString premierLien(const QString& html);
// La fenêtre est de nouveau visible et aucun diagnostic n'est en cours.
bool attendFinDiagnostic(const MainDialog* fenetre, int attenteMs = 120000);

// Enregistre l'image de `fenetre` sous <construction>/captures/<nom>.png ; rend le chemin.
QString capture(QWidget* fenetre, const QString& nom);

// Un produit dont le test fixe l'état, la version et le commentaire.
class ProduitFactice : public Produit {
public:
    ProduitFactice(const QString& nom, const QString& description, int etat,
                   const QString& version = QString(), const QString& commentaire = QString());
};

// Un moteur dont le diagnostic remplit ses listes par la fonction donnée, sur son propre fil, puis
// annonce et fait ses douze étapes ; il peut s'arrêter avant la dernière jusqu'à ce que le test
// la libère.
class ConstructeurFactice : public DiagnosticBuilder {
    Q_OBJECT
public:
    using Remplissage = std::function<void(ConstructeurFactice&)>;
    explicit ConstructeurFactice(Remplissage remplissage = Remplissage());
    ~ConstructeurFactice() override;

    void setRemplissage(Remplissage remplissage) { m_remplissage = std::move(remplissage); }
    // Le prochain diagnostic attend `libereDerniereEtape()` avant sa douzième étape.
    void retientDerniereEtape(bool retient) { m_retient = retient; }
    void libereDerniereEtape() { m_derniere.release(); }
    int lancements() const { return m_lancements.loadAcquire(); }

signals:
    // Émis sur le fil du moteur quand il attend la libération de sa dernière étape.
    void derniereEtapeRetenue();

protected:
    void run() override;

private:
    void vide();

    Remplissage m_remplissage;
    bool m_retient = false;
    QSemaphore m_derniere;
    QAtomicInt m_lancements;
};

// Un test du réseau sans réseau : il annonce son étape puis donne `code` (tout de suite, à la
// boucle d'événements suivante, ou quand le test le demande).
class ReseauFactice : public UpdateManager {
    Q_OBJECT
public:
    enum class Reponse { Immediate, Differee, Retenue };
    explicit ReseauFactice(int code = 2, Reponse reponse = Reponse::Differee);

    void diagnosticReseau() override;
    // Donne le résultat retenu.
    void repond();
    int tests() const { return m_tests; }

private:
    int m_code;
    Reponse m_reponse;
    int m_tests = 0;
};

// Serveur HTTP du fichier de version, sur 127.0.0.1 et un port libre ; sans contenu (nul), il
// répond 404.
class ServeurMiseAJour : public QObject {
    Q_OBJECT
public:
    explicit ServeurMiseAJour(const QByteArray& version);
    bool ecoute() const { return m_serveur.isListening(); }
    // Adresse à mettre dans [MAJ] url.
    QString url() const;
    // Les réponses attendent `libere()`.
    void retient(bool r) { m_retenu = r; }
    void libere();
    int requetes() const { return m_requetes; }

private:
    void connexion();
    void lit(QTcpSocket* socket);
    void repond(QTcpSocket* socket);

    QTcpServer m_serveur;
    QByteArray m_version;
    bool m_retenu = false;
    int m_requetes = 0;
    QList<QPointer<QTcpSocket>> m_enAttente;
};

} // namespace outilsihm
