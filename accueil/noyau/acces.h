#pragma once

#include "base.h"

#include <QString>

// L'accès au guichet du support : les comptes (mots de passe en argon2id, par libsodium), leurs
// sessions, les jetons de l'API et les échecs de connexion, qui font attendre les essais suivants.
// Tout est dans la base : plusieurs instances du service partagent sessions et attentes.
class Acces {
public:
    static constexpr int LONGUEUR_MIN_MOT_DE_PASSE = 12;
    static constexpr int LONGUEUR_MAX_MOT_DE_PASSE = 1024;
    // À partir du troisième échec (par nom de compte ou par adresse, en un quart d'heure), l'essai
    // suivant attend 1 s, puis 2, 4... jusqu'à 5 min.
    static constexpr int ECHECS_AVANT_ATTENTE = 3;
    static constexpr int ATTENTE_MAX_S = 300;
    static constexpr int SESSION_MAX_H = 12;
    static constexpr int SESSION_INACTIVE_MIN = 120;

    explicit Acces(Base& base);

    // Le nom d'un compte ou d'un jeton : "" quand il convient, sinon la phrase.
    static QString nomInvalide(const QString& nom);
    static QString motDePasseInvalide(const QString& motDePasse);

    // Crée le compte, ou remplace son mot de passe (ses sessions sont alors fermées).
    Base::Resultat ajouteCompte(const QString& nom, const QString& motDePasse, bool& remplace);
    Base::Resultat retireCompte(const QString& nom, bool& trouve);
    // Un jeton neuf pour `nom`, rendu une seule fois ; la base n'en garde que l'empreinte.
    Base::Resultat ajouteJeton(const QString& nom, QString& jeton);
    Base::Resultat retireJetons(const QString& nom, qint64& retires);

    struct Connexion {
        enum class Issue { Ouverte, Refusee, Attente, Base };
        Issue issue = Issue::Refusee;
        int attente = 0; // en secondes, pour Attente
        QString jeton;   // de la session ouverte
        QString message; // l'erreur de la base
    };
    Connexion connecte(const QString& nom, const QString& motDePasse, const QString& adresse);

    struct Session {
        bool valide = false;
        int compte = 0;
        QString nom;
        QString csrf;
    };
    // La session d'un jeton de cookie ; elle compte comme vue.
    Base::Resultat session(const QString& jeton, Session& session);
    Base::Resultat ferme(const QString& jeton);
    // Un jeton de l'API : `nom` est celui donné à sa création, vide quand il n'est pas valide.
    Base::Resultat jetonApi(const QString& jeton, QString& nom);

    // Un jeton aléatoire de 32 octets en base64url (43 caractères).
    static QString jetonAleatoire();
    static constexpr int LONGUEUR_JETON = 43;

private:
    Base& m_base;
};
