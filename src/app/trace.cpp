#include "trace.h"

#include "chemins.h"
#include "constantes.h"
#include "plateforme.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutex>

#include <atomic>

namespace trace {

namespace {

const char NOM_FICHIER[] = "traceVeskor.txt";
std::atomic<bool> dansRepertoireCourant{false};
QMutex verrou;
thread_local bool dejaDansLeGestionnaire = false;
thread_local QStringList* captureDuFil = nullptr;
// Le fichier de trace, ouvert au premier message et gardé ouvert : le répertoire des journaux n'est
// résolu qu'une fois. Sans tampon, chaque ligne part vers le système dès son écriture, et reste dans
// le fichier même si le programme s'arrête brutalement juste après.
QFile* fichierOuvert = nullptr;
bool ouvertureTentee = false;

QByteArray encode(const QString& texte)
{
    return QByteArray::fromStdString(plateforme::versEncodageSysteme(texte.toStdString()));
}

// Sous le verrou.
void ferme()
{
    delete fichierOuvert;
    fichierOuvert = nullptr;
    ouvertureTentee = false;
}

// Sous le verrou : le fichier, ouvert à la première demande ; nul s'il ne peut pas l'être.
QFile* fichier()
{
    if (!ouvertureTentee) {
        ouvertureTentee = true;
        auto* f = new QFile(chemin());
        if (f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            fichierOuvert = f;
        else
            delete f;
    }
    return fichierOuvert;
}

void gestionnaire(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Résoudre le répertoire des journaux peut écrire une trace : pas de récursion.
    if (dejaDansLeGestionnaire)
        return;
    dejaDansLeGestionnaire = true;
    const QByteArray ligne = encode(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                                    QStringLiteral(": ") + message) +
                             QByteArray(plateforme::finDeLigne());
    {
        QMutexLocker l(&verrou);
        if (QFile* f = fichier())
            f->write(ligne);
    }
    dejaDansLeGestionnaire = false;
}

// Les captures passent devant le gestionnaire en place, quel qu'il soit (celui du fichier de trace, ou
// celui d'un test) : un message d'un fil qui capture est gardé, les autres lui sont transmis.
QMutex verrouChaine;
std::atomic<QtMessageHandler> suivant{nullptr};

void chaine(QtMsgType type, const QMessageLogContext& contexte, const QString& message)
{
    if (captureDuFil && !dejaDansLeGestionnaire) {
        captureDuFil->append(message);
        return;
    }
    if (const QtMessageHandler s = suivant.load())
        s(type, contexte, message);
}

} // namespace

QString chemin()
{
    if (dansRepertoireCourant)
        return QString::fromLatin1(NOM_FICHIER);
    const bool avant = dejaDansLeGestionnaire;
    dejaDansLeGestionnaire = true;
    const QString c = repertoireLog().absoluteFilePath(QString::fromLatin1(NOM_FICHIER));
    dejaDansLeGestionnaire = avant;
    return c;
}

void vide(bool repertoireCourant)
{
    QMutexLocker l(&verrou);
    ferme();
    dansRepertoireCourant = repertoireCourant;
    QFile::remove(chemin());
}

QtMessageHandler installe(bool repertoireCourant)
{
    {
        QMutexLocker l(&verrou);
        ferme();
        dansRepertoireCourant = repertoireCourant;
    }
    return qInstallMessageHandler(gestionnaire);
}

QString entreGuillemets(const QString& texte)
{
    // Une valeur venue du poste (nom de lecteur, de fichier) ne coupe pas la ligne de trace en deux.
    QString t = texte;
    t.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

Silence::Silence() : m_avant(dejaDansLeGestionnaire)
{
    dejaDansLeGestionnaire = true;
}

Silence::~Silence()
{
    dejaDansLeGestionnaire = m_avant;
}

Capture::Capture() : m_avant(captureDuFil)
{
    {
        QMutexLocker l(&verrouChaine);
        const QtMessageHandler avant = qInstallMessageHandler(chaine);
        if (avant != chaine)
            suivant = avant;
    }
    captureDuFil = &m_lignes;
}

Capture::~Capture()
{
    captureDuFil = m_avant;
}

void rejoue(const QStringList& lignes)
{
    for (const QString& l : lignes)
        qDebug().noquote() << l;
}

Portee::Portee(const char* nom) : m_nom(nom)
{
    qDebug().noquote().nospace() << '>' << m_nom;
}

Portee::~Portee()
{
    qDebug().noquote().nospace() << '<' << m_nom;
}

void banniere()
{
    qDebug() << "----------------------------------------";
    qDebug() << "DEBUT DES TRACES VESKOR version:" << veskor::VERSION_PROGRAMME;
    qDebug() << "----------------------------------------";
}

} // namespace trace
