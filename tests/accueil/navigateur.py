#!/usr/bin/python3
"""Les pages du guichet du support dans un vrai navigateur : Chromium, piloté par son WebDriver.

Le service tourne pour de vrai (scripts/accueil-essai.sh : PostgreSQL jetable, TLS par une autorité
d'essai), les rapports y arrivent par un vrai client HTTPS (celui de Python), et Chromium fait
confiance à l'autorité d'essai par la base NSS de son propre profil, jamais en ignorant les erreurs de
certificat. Une seule base, un seul service et un seul navigateur pour tout le fichier.

Variables : VESKOR_CONSTRUCTION (la construction), VESKOR_SOURCES (les sources).
"""
import json
import os
import shutil
import ssl
import subprocess
import tempfile
import unittest
import urllib.parse
import urllib.request
from datetime import datetime, timedelta, timezone

CONSTRUCTION = os.environ.get("VESKOR_CONSTRUCTION", "")
SOURCES = os.environ.get("VESKOR_SOURCES", "")
SCRIPT = os.path.join(SOURCES, "scripts", "accueil-essai.sh")
FABRIQUE = os.path.join(CONSTRUCTION, "tests", "outils", "fabrique-envoi")
PROGRAMME = os.path.join(CONSTRUCTION, "accueil", "veskor-accueil")
MOT_DE_PASSE = "le mot de passe du guichet"
ANOMALIE = "Le module NKB de MRQ 1.40.10 ne répond pas."


def manque():
    """Ce qui manque pour l'essai, ou None."""
    for programme in ("/usr/bin/chromium", "/usr/bin/chromedriver", "/usr/bin/certutil"):
        if not os.path.exists(programme):
            return programme + " manque (scripts/installer-dependances.sh)"
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "python3-selenium manque (scripts/installer-dependances.sh)"
    return None


class Guichet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        raison = manque()
        if raison:
            raise unittest.SkipTest(raison)
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        cls.dossier = tempfile.mkdtemp(prefix="veskor-navigateur-")
        cls.essai = os.path.join(cls.dossier, "essai")
        sortie = subprocess.run(["bash", SCRIPT, "demarre", cls.essai, "--construction", CONSTRUCTION],
                                check=True, capture_output=True, text=True).stdout
        valeurs = dict(ligne.split("=", 1) for ligne in sortie.splitlines() if "=" in ligne)
        cls.url = valeurs["VESKOR_ACCUEIL_URL"]
        cls.autorite = valeurs["VESKOR_ACCUEIL_AC"]
        cls.configuration = valeurs["VESKOR_ACCUEIL_CONFIG"]
        subprocess.run([PROGRAMME, "--config", cls.configuration, "compte-ajoute", "agent"],
                       input=MOT_DE_PASSE + "\n", check=True, capture_output=True, text=True)

        # Les rapports, envoyés comme un poste les envoie.
        cls.contexte = ssl.create_default_context(cafile=cls.autorite)
        maintenant = datetime.now(timezone.utc).replace(microsecond=0)
        cls.recus = [
            cls.envoie("--poste", "poste-a", "--ticket", "INC-5001", "--date", (maintenant - timedelta(days=2)).isoformat()),
            cls.envoie("--poste", "poste-a", "--ticket", "INC-5002", "--commentaire", "Le lecteur reste muet.",
                       "--anomalie", ANOMALIE, "--produit", "Zerna=5.20", "--produit", "MRQ=1.40.10=1",
                       "--date", (maintenant - timedelta(days=1)).isoformat()),
            cls.envoie("--poste", "poste-b", "--ticket", "INC-6001", "--anomalie", ANOMALIE,
                       "--produit", "MRQ=1.40.10=1", "--date", maintenant.isoformat()),
            cls.envoie("--poste", "poste-c", "--ticket", "<script>alert('ticket')</script>",
                       "--commentaire", "<b>gras</b> ' OR 1=1 --"),
        ]

        # Le navigateur ne fait confiance qu'à l'autorité d'essai, posée dans la base NSS de son profil.
        cls.maison = os.path.join(cls.dossier, "maison")
        nss = os.path.join(cls.maison, ".pki", "nssdb")
        os.makedirs(nss)
        subprocess.run(["certutil", "-d", "sql:" + nss, "-N", "--empty-password"], check=True)
        subprocess.run(["certutil", "-d", "sql:" + nss, "-A", "-t", "C,,", "-n", "Autorite d'essai Veskor",
                        "-i", cls.autorite], check=True)
        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--user-data-dir=" + os.path.join(cls.dossier, "profil")):
            options.add_argument(argument)
        options.binary_location = "/usr/bin/chromium"
        environnement = dict(os.environ, HOME=cls.maison)
        cls.navigateur = webdriver.Chrome(service=Service("/usr/bin/chromedriver", env=environnement),
                                          options=options)
        cls.navigateur.set_page_load_timeout(60)

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "navigateur"):
            cls.navigateur.quit()
        if hasattr(cls, "essai"):
            subprocess.run(["bash", SCRIPT, "arrete", cls.essai], check=False)
        if hasattr(cls, "dossier"):
            shutil.rmtree(cls.dossier, ignore_errors=True)

    @classmethod
    def envoie(cls, *arguments):
        corps = subprocess.run([FABRIQUE, *arguments], check=True, capture_output=True).stdout
        requete = urllib.request.Request(cls.url + "/api/v1/rapports", data=corps, method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(requete, context=cls.contexte, timeout=60) as reponse:
            assert reponse.status == 201, reponse.status
            return json.load(reponse)["recu"]

    # Les outils des essais.
    def va(self, chemin):
        self.navigateur.get(self.url + chemin)

    def element(self, selecteur):
        from selenium.webdriver.common.by import By
        return self.navigateur.find_element(By.CSS_SELECTOR, selecteur)

    def elements(self, selecteur):
        from selenium.webdriver.common.by import By
        return self.navigateur.find_elements(By.CSS_SELECTOR, selecteur)

    def chemin(self):
        return urllib.parse.urlsplit(self.navigateur.current_url).path

    def attend(self, condition, quoi):
        """Attend qu'une page chargée remplisse la condition (un clic ne l'attend pas toujours)."""
        from selenium.webdriver.support.ui import WebDriverWait
        WebDriverWait(self.navigateur, 30).until(
            lambda n: n.execute_script("return document.readyState") == "complete" and condition(), quoi)

    def clique(self, element, chemin, requete=None):
        """Clique un lien ou un bouton, puis attend la page qu'il ouvre."""
        element.click()
        self.attend(lambda: self.chemin() == chemin and
                    (requete is None or requete in urllib.parse.urlsplit(self.navigateur.current_url).query),
                    chemin)

    def connecte(self, nom="agent", mot_de_passe=MOT_DE_PASSE):
        self.element("#nom").send_keys(nom)
        self.element("#motdepasse").send_keys(mot_de_passe)
        bouton = self.element("#connexion")
        bouton.click()
        # La page suivante : une autre page, ou la connexion refusée (son message).
        self.attend(lambda: self.chemin() != "/connexion" or self.elements("#erreur"), "connexion")

    def deconnecte(self):
        if self.elements("#deconnexion"):
            self.clique(self.element("#deconnexion"), "/connexion")

    def tearDown(self):
        self.deconnecte()

    # Les essais.
    def test_page_sans_session_vers_la_connexion(self):
        for chemin in ("/", "/flotte", "/postes/poste-a", "/rapports/" + self.recus[0]):
            self.va(chemin)
            self.assertEqual(self.chemin(), "/connexion", chemin)
            self.assertTrue(self.element("#formulaire-connexion").is_displayed())

    def test_mauvais_mot_de_passe(self):
        self.va("/")
        self.connecte(mot_de_passe="pas le bon")
        self.assertEqual(self.chemin(), "/connexion")
        self.assertEqual(self.element("#erreur").text, "Nom ou mot de passe faux.")
        self.va("/")
        self.assertEqual(self.chemin(), "/connexion")

    def test_parcours_du_support(self):
        # Connexion depuis une page demandée : on y revient.
        self.va("/flotte")
        self.connecte()
        self.assertEqual(self.chemin(), "/flotte")
        self.assertEqual(self.element("#utilisateur").text, "agent")

        # Recherche par ticket.
        self.clique(self.element("#lien-rapports"), "/")
        self.assertEqual(len(self.elements("#resultats tbody tr")), len(self.recus))
        self.element("#ticket").send_keys("inc-5002")
        self.clique(self.element("#chercher"), "/", "ticket=inc-5002")
        lignes = self.elements("#resultats tbody tr")
        self.assertEqual(len(lignes), 1)
        cellules = lignes[0].find_elements("css selector", "td")
        self.assertEqual(cellules[1].text, "poste-a")
        self.assertEqual(cellules[2].text, "INC-5002")
        self.assertEqual(cellules[3].text, "rouge")
        self.assertEqual(cellules[4].text, ANOMALIE)

        # Le rapport, rendu par la feuille du programme, avec le bandeau du guichet.
        self.clique(cellules[5].find_element("css selector", "a"), "/rapports/" + self.recus[1])
        self.assertEqual(self.element("#bandeau h1").text, "Rapport " + self.recus[1])
        self.assertEqual(self.element("#ticket").text, "INC-5002")
        self.assertEqual(self.element("#commentaire").text, "Le lecteur reste muet.")
        self.assertIn(ANOMALIE, self.element("#synthese").find_element("xpath", "..").text)
        self.assertTrue(self.element("#telecharger-xml").get_attribute("href").endswith("/rapport.xml"))

        # L'historique du poste, chaque rapport avec ce qui a changé depuis le précédent.
        self.clique(self.element("#poste a"), "/postes/poste-a")
        rapports = self.elements(".rapport-poste")
        self.assertEqual(len(rapports), 2)
        changements = [li.text for li in rapports[0].find_elements("css selector", "ul.changements li")]
        self.assertIn("Anomalie apparue : " + ANOMALIE, changements)
        self.assertIn("La synthèse est passée du vert au rouge.", changements)
        self.assertIn("MRQ : version 1.40.10 (aucune auparavant)", changements)
        self.assertEqual(rapports[1].find_element("css selector", ".changements").text,
                         "Premier rapport reçu de ce poste.")

        # La flotte : l'anomalie de deux postes, nouvelle sur sept jours.
        self.clique(self.element("#lien-flotte"), "/flotte")
        ligne = [tr for tr in self.elements("#flotte-7 table.par-message tbody tr")
                 if tr.find_elements("css selector", "td")[0].text == ANOMALIE][0]
        cellules = [td.text for td in ligne.find_elements("css selector", "td")]
        self.assertEqual(cellules[1:], ["2", "2", "0", "nouvelle"])
        self.assertIn("4 rapport(s) de 3 poste(s), dont 2 rouge(s).", self.element("#flotte-7 .bilan").text)
        self.assertTrue(self.element("#csv-30-version").get_attribute("href").endswith("/flotte.csv?jours=30&par=version"))

        # Déconnexion : les pages redemandent la connexion.
        self.clique(self.element("#deconnexion"), "/connexion")
        self.va("/")
        self.assertEqual(self.chemin(), "/connexion")

    def test_textes_du_poste_montres_comme_texte(self):
        self.va("/")
        self.connecte()
        self.element("#ticket").send_keys("<script>alert('ticket')</script>")
        self.clique(self.element("#chercher"), "/", "ticket=")
        lignes = self.elements("#resultats tbody tr")
        self.assertEqual(len(lignes), 1)
        self.assertEqual(lignes[0].find_elements("css selector", "td")[2].text, "<script>alert('ticket')</script>")
        self.clique(lignes[0].find_elements("css selector", "td a")[-1], "/rapports/" + self.recus[3])
        self.assertEqual(self.element("#ticket").text, "<script>alert('ticket')</script>")
        self.assertEqual(self.element("#commentaire").text, "<b>gras</b> ' OR 1=1 --")
        self.assertEqual(self.elements("#commentaire b"), [])
        # Aucun script ne s'est exécuté : pas de boîte d'alerte ouverte.
        self.assertEqual(self.navigateur.execute_script("return document.querySelectorAll('script').length"), 0)

    def test_session_expiree(self):
        self.va("/")
        self.connecte()
        self.assertEqual(self.chemin(), "/")
        subprocess.run(["bash", SCRIPT, "sql", self.essai, "UPDATE sessions SET expire_le = now() - interval '1 second'"],
                       check=True, capture_output=True)
        self.va("/flotte")
        self.assertEqual(self.chemin(), "/connexion")


if __name__ == "__main__":
    unittest.main(verbosity=2)
