-- Les rapports reçus des postes, et pour les requêtes sur la flotte une ligne par anomalie et par
-- version de produit de chaque rapport.

CREATE TABLE postes (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    identifiant text NOT NULL UNIQUE,
    premier_rapport timestamptz NOT NULL,
    dernier_rapport timestamptz NOT NULL
);

-- Le numéro du reçu : R-<année>-<six chiffres>.
CREATE SEQUENCE numeros_recus AS integer MINVALUE 1 MAXVALUE 999999 CYCLE;

CREATE TABLE rapports (
    id uuid PRIMARY KEY,
    recu text NOT NULL UNIQUE CHECK (recu ~ '^R-[0-9]{4}-[0-9]{6}$'),
    poste_id bigint NOT NULL REFERENCES postes (id),
    recu_le timestamptz NOT NULL DEFAULT now(),
    -- Le début du diagnostic, tel que le résumé le date ; l'heure de réception sinon.
    date_diagnostic timestamptz NOT NULL,
    ticket text NOT NULL,
    commentaire text NOT NULL,
    version_programme text NOT NULL,
    couleur text NOT NULL CHECK (couleur IN ('verte', 'rouge')),
    nombre_anomalies integer NOT NULL,
    premiere_anomalie text,
    xml text NOT NULL,
    resume jsonb NOT NULL
);
CREATE INDEX rapports_recu_le ON rapports (recu_le DESC);
CREATE INDEX rapports_poste ON rapports (poste_id, date_diagnostic DESC);
CREATE INDEX rapports_ticket ON rapports (lower(ticket)) WHERE ticket <> '';

-- Chaque phrase d'anomalie et chaque couple (produit, version), une fois.
CREATE TABLE messages (
    id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    texte text NOT NULL,
    empreinte bytea NOT NULL UNIQUE
);
CREATE TABLE produits (
    id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    nom text NOT NULL,
    version text NOT NULL,
    empreinte bytea NOT NULL UNIQUE
);
CREATE INDEX produits_nom ON produits (nom, version);

-- Le poste et la date de réception y sont recopiés : les requêtes sur une période n'ont pas à
-- passer par les rapports.
CREATE TABLE anomalies (
    rapport_id uuid NOT NULL REFERENCES rapports (id) ON DELETE CASCADE,
    rang integer NOT NULL,
    message_id integer NOT NULL REFERENCES messages (id),
    poste_id bigint NOT NULL,
    recu_le timestamptz NOT NULL,
    PRIMARY KEY (rapport_id, rang)
);
CREATE INDEX anomalies_periode ON anomalies (recu_le, message_id, poste_id);
CREATE INDEX anomalies_message ON anomalies (message_id, recu_le);

CREATE TABLE versions (
    rapport_id uuid NOT NULL REFERENCES rapports (id) ON DELETE CASCADE,
    rang integer NOT NULL,
    produit_id integer NOT NULL REFERENCES produits (id),
    poste_id bigint NOT NULL,
    recu_le timestamptz NOT NULL,
    PRIMARY KEY (rapport_id, rang)
);
CREATE INDEX versions_produit ON versions (produit_id, recu_le);
