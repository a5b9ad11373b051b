#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace plateforme {
class ProcessusSonde;
}

// Les appels aux bibliothèques de la suite et au gestionnaire de cartes à puce passent par
// veskor-sonde, un petit programme à côté de veskor : une bibliothèque qui plante, se bloque ou
// termine le processus ne fait tomber que la sonde, et sa vérification devient un constat.
//
// Protocole, sur l'entrée et la sortie standard de la sonde, en trames : longueur de la charge
// (4 octets, gros-boutiste), type (1 octet), charge. Le programme envoie des demandes ('D' : nom de
// la vérification et entrée) ; la sonde annonce qu'elle est prête ('P'), relaie ses lignes de trace
// ('T', UTF-8) dans l'ordre, puis rend la sortie de la vérification ('R') ou un refus ('X').
namespace sonde {

constexpr char TRAME_PRETE = 'P';
constexpr char TRAME_DEMANDE = 'D';
constexpr char TRAME_TRACE = 'T';
constexpr char TRAME_RESULTAT = 'R';
constexpr char TRAME_REFUS = 'X';
// Une trame plus grosse est un protocole rompu.
constexpr quint32 TAILLE_TRAME_MAX = 16u * 1024 * 1024;
constexpr char VERSION_PROTOCOLE[] = "veskor-sonde 1";
// Les entrées et sorties des vérifications sont écrites avec QDataStream dans cette version.
constexpr QDataStream::Version VERSION_FLUX = QDataStream::Qt_5_15;

QByteArray trame(char type, const QByteArray& charge);

// Découpe les trames complètes au début de `tampon` (qui garde le reste). Faux quand une trame
// annonce une taille hors limite.
struct Trame {
    char type = 0;
    QByteArray charge;
};
bool extraitTrames(QByteArray& tampon, QList<Trame>& trames);

// Ce que la sonde a rendu d'une vérification, ou ce qui l'en a empêchée.
struct Resultat {
    enum Issue {
        Reussie,
        Plantage,     // arrêt brutal (signal, exception non gérée, abort)
        Sortie,       // le processus s'est terminé de lui-même
        Silence,      // pas de réponse dans la limite
        CanalFerme,   // sortie fermée, processus encore là
        Refusee,      // la sonde ne connaît pas cette vérification
        Indisponible, // la sonde n'a pas pu démarrer
    };
    Issue issue = Indisponible;
    QByteArray sortie;
    int code = 0; // code de sortie, ou numéro de signal ou d'exception
    bool reussie() const { return issue == Reussie; }
};

// Le texte d'une vérification que la sonde n'a pas menée à bien, au nom de la bibliothèque en cause.
QString messageDefaut(const QString& bibliotheque, const Resultat& resultat, int limiteMs);

// Au tout début de main, avant l'objet application et tout autre fil : lance veskor-sonde d'à côté du
// programme, pour que son démarrage recouvre celui du programme. La première session ouverte sur ce même
// programme le prend ; sinon il finit avec le programme.
void lanceEnAvance();

// La sonde du diagnostic en cours, dans le fil qui l'a ouverte : démarrée à l'ouverture (son
// démarrage recouvre les premières vérifications) ou prise à lanceEnAvance, gardée pour toutes les
// vérifications, redémarrée seulement après un défaut, arrêtée à la fermeture.
class Session {
public:
    // `programme` : chemin absolu de veskor-sonde ; `limiteMs` : attente maximale d'une vérification.
    Session(const QString& programme, int limiteMs);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // La session ouverte dans ce fil, ou nulle : les vérifications s'exécutent alors ici.
    static Session* courante();
    // veskor-sonde à côté du programme en cours (jamais ailleurs), ou vide quand il n'y est pas.
    static QString programmeAuCoteDuProgramme();

    int limiteMs() const { return m_limiteMs; }
    // Exécute la vérification dans la sonde. Quand la sonde n'a jamais pu démarrer, l'issue est
    // Indisponible : l'appelant fait alors la vérification lui-même. `attentePermiseMs` s'ajoute à la
    // limite pour une vérification qui attend d'elle-même (les lecteurs occupés).
    Resultat execute(const QString& verification, const QByteArray& entree, int attentePermiseMs = 0);

private:
    bool demarre();
    void arrete();
    bool attendTrames(QList<Trame>& trames, qint64 echeance);
    Resultat defaut(const QString& verification);

    QString m_programme;
    int m_limiteMs;
    std::unique_ptr<plateforme::ProcessusSonde> m_processus;
    QByteArray m_tampon;
    bool m_prete = false;
    bool m_inutilisable = false;
    bool m_canalFerme = false;
    Session* m_precedente;
};

// ---------------------------------------------------------------- côté sonde

// Ce que la sonde garde d'une vérification à l'autre (une bibliothèque restée chargée).
class Objets {
public:
    template <class T> T* objet(const QString& cle) const
    {
        const auto i = m_objets.find(cle);
        return i == m_objets.end() ? nullptr : static_cast<T*>(i->get());
    }
    template <class T> T* garde(const QString& cle, std::unique_ptr<T> objet)
    {
        T* p = objet.get();
        m_objets[cle] = std::shared_ptr<void>(objet.release(), [](void* o) { delete static_cast<T*>(o); });
        return p;
    }
    void oublie(const QString& cle) { m_objets.remove(cle); }
    void vide() { m_objets.clear(); }

private:
    QHash<QString, std::shared_ptr<void>> m_objets;
};

using Traitement = std::function<void(Objets& objets, QDataStream& entree, QDataStream& sortie)>;
struct Verification {
    QString nom;
    Traitement traitement;
};

// La boucle de la sonde : lit les demandes sur `canalEntree`, exécute les vérifications connues,
// écrit ses trames sur `canalSortie`, et rend la main à la fin de l'entrée. Les messages de Qt
// (la trace) deviennent des trames de trace pendant la boucle.
int serveur(int canalEntree, int canalSortie, const QList<Verification>& verifications);

} // namespace sonde
