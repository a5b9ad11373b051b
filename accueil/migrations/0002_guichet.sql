-- Le guichet du support : les comptes, leurs sessions, les jetons de l'API et les échecs de
-- connexion (qui ralentissent les essais suivants, pour toutes les instances du service).

CREATE TABLE comptes (
    id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    nom text NOT NULL,
    -- crypto_pwhash_str de libsodium (argon2id), paramètres compris.
    empreinte text NOT NULL,
    cree_le timestamptz NOT NULL DEFAULT now(),
    derniere_connexion timestamptz
);
CREATE UNIQUE INDEX comptes_nom ON comptes (lower(nom));

-- Le cookie porte le jeton ; la base n'en garde que l'empreinte (SHA-256).
CREATE TABLE sessions (
    empreinte bytea PRIMARY KEY,
    compte_id integer NOT NULL REFERENCES comptes (id) ON DELETE CASCADE,
    csrf text NOT NULL,
    creee_le timestamptz NOT NULL DEFAULT now(),
    vue_le timestamptz NOT NULL DEFAULT now(),
    expire_le timestamptz NOT NULL
);
CREATE INDEX sessions_expire ON sessions (expire_le);

CREATE TABLE jetons_api (
    id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    nom text NOT NULL,
    empreinte bytea NOT NULL UNIQUE,
    cree_le timestamptz NOT NULL DEFAULT now(),
    dernier_usage timestamptz
);

-- Une ligne par nom de compte et par adresse ('compte:<nom>', 'adresse:<ip>').
CREATE TABLE echecs_connexion (
    cle text PRIMARY KEY,
    nombre integer NOT NULL,
    dernier timestamptz NOT NULL,
    bloque_jusqua timestamptz NOT NULL
);
