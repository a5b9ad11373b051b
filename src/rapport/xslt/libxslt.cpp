// Les feuilles XSLT 1.0 transformées par libxslt.
#include "xslt1.h"

#include <QDebug>
#include <QTextCodec>
#include <QXmlStreamWriter>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Aucune entité externe n'est lue.
xmlParserInputPtr aucuneEntiteExterne(const char*, const char*, xmlParserCtxtPtr)
{
    // A null input makes libxml2 go on without the entity, so a DTD or entity named by a sheet or
    // a document adds nothing to the parsed tree.
    return nullptr;
}

// Both sides of the lookup are built here: the parameter handed to the sheet and the comparison in
// chargeDocument(). They must match byte for byte; a nom of "reseau" gives
// "veskor-document:reseau".
QByteArray adresseDe(const xslt1::Document& d)
{
    return QByteArrayLiteral("veskor-document:") + d.nom;
}

// Le seul chargeur de documents : ni fichier ni adresse réseau nommés par la feuille, seulement les
// documents donnés à la transformation.
xmlDocPtr chargeDocument(const xmlChar* uri, xmlDictPtr, int, void* contexte, xsltLoadType type)
{
    // xsl:import and xsl:include arrive with another load type and are refused. The test also
    // protects the cast below, since for a stylesheet load libxslt passes the stylesheet as the
    // context, not a transformation context.
    if (type != XSLT_LOAD_DOCUMENT || contexte == nullptr || uri == nullptr)
        return nullptr;
    // Les documents de la transformation, posés par transforme().
    const auto* documents =
        static_cast<const QList<xslt1::Document>*>(static_cast<xsltTransformContextPtr>(contexte)->_private);
    if (documents == nullptr)
        return nullptr;
    const QByteArray adresse(reinterpret_cast<const char*>(uri));
    // With duplicate names the first document wins. Each match is parsed afresh from memory, its
    // own declaration settling the encoding, and the returned tree then belongs to libxslt. An
    // unknown address gives null.
    for (const xslt1::Document& d : *documents) {
        if (adresseDe(d) == adresse)
            return xmlReadMemory(d.xml.constData(), d.xml.size(), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_HUGE);
    }
    return nullptr;
}

// These loaders are global to the process, so they apply to all use of libxml2 and libxslt in it.
// call_once makes concurrent first callers wait until both are installed.
void initialise()
{
    static std::once_flag fait;
    std::call_once(fait, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(aucuneEntiteExterne);
        xsltSetLoaderFunc(chargeDocument);
    });
}

// Les messages de libxml2 et de libxslt, ligne par ligne, dans la trace.
struct Messages {
    // Holds a line still being received, because the libraries may deliver one message in several
    // calls: "error : " then "bad\n" gives a single trace line.
    QByteArray tampon;
    void ajoute(const char* format, va_list arguments)
    {
        // One fragment contributes at most 1023 bytes, the last place being kept for the
        // terminating zero.
        char ligne[1024];
        std::vsnprintf(ligne, sizeof ligne, format, arguments);
        tampon += ligne;
        int fin;
        // A fragment may close several lines at once, so the buffer is emptied up to its last
        // newline and the remainder waits for the next call.
        while ((fin = tampon.indexOf('\n')) >= 0) {
            qWarning().noquote() << QString::fromUtf8(tampon.left(fin));
            tampon.remove(0, fin + 1);
        }
    }
    // A last message that came without a newline is written here.
    ~Messages()
    {
        if (!tampon.isEmpty())
            qWarning().noquote() << QString::fromUtf8(tampon);
    }
};

void recoitMessage(void* contexte, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    static_cast<Messages*>(contexte)->ajoute(format, arguments);
    va_end(arguments);
}

// Les gestionnaires de messages de libxml2 sont propres au fil : posés le temps d'un appel.
class MessagesDuFil {
public:
    // The libraries keep the raw pointer m, so the Messages object must outlive this one.
    explicit MessagesDuFil(Messages* m)
    {
        xmlSetGenericErrorFunc(m, recoitMessage);
        xsltSetGenericErrorFunc(m, recoitMessage);
    }
    ~MessagesDuFil()
    {
        // Null arguments put back the default handlers of the libraries, not whichever ones were
        // set before.
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xsltSetGenericErrorFunc(nullptr, nullptr);
    }
};

// These deleters call the library's own release functions, which lets transforme() return at any
// stage without freeing by hand.
struct LibereDoc {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
struct LibereFeuille {
    void operator()(xsltStylesheetPtr f) const { xsltFreeStylesheet(f); }
};
struct LibereContexte {
    void operator()(xsltTransformContextPtr c) const { xsltFreeTransformContext(c); }
};
struct LibereSecurite {
    void operator()(xsltSecurityPrefsPtr s) const { xsltFreeSecurityPrefs(s); }
};

// QString::fromUtf8 ôterait une espace insécable de largeur nulle (U+FEFF) en tête du texte.
QString texte(const xmlChar* t)
{
    if (t == nullptr)
        return QString();
    const char* c = reinterpret_cast<const char*>(t);
    // U+FEFF is EF BB BF in UTF-8, so only a text starting with EF needs the slower path; other
    // characters starting with that byte decode correctly there too.
    if (static_cast<unsigned char>(c[0]) != 0xEF)
        return QString::fromUtf8(c);
    QTextCodec::ConverterState etat(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForMib(106)->toUnicode(c, static_cast<int>(std::strlen(c)), &etat);
}

// L'arbre résultat écrit comme QXmlQuery::evaluateTo(QString*) le sérialise.
void ecrit(QXmlStreamWriter& redacteur, xmlNodePtr noeud)
{
    // Siblings are handled by the loop and children by recursion, so the call depth follows the
    // depth of the tree and not its width.
    for (; noeud != nullptr; noeud = noeud->next) {
        switch (noeud->type) {
        case XML_ELEMENT_NODE:
            // name is the local name, so prefixes and namespace declarations do not reach the
            // output.
            redacteur.writeStartElement(texte(noeud->name));
            for (xmlAttrPtr a = noeud->properties; a != nullptr; a = a->next) {
                // The string is newly allocated and must be released with xmlFree(). texte() turns
                // a null value into an empty one.
                xmlChar* valeur = xmlNodeListGetString(noeud->doc, a->children, 1);
                redacteur.writeAttribute(texte(a->name), texte(valeur));
                xmlFree(valeur);
            }
            ecrit(redacteur, noeud->children);
            redacteur.writeEndElement();
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            // Even an empty writeCharacters() would close the start tag, giving <a></a> in place
            // of <a/>.
            if (noeud->content != nullptr && noeud->content[0] != 0)
                redacteur.writeCharacters(texte(noeud->content));
            break;
        case XML_COMMENT_NODE:
            redacteur.writeComment(texte(noeud->content));
            break;
        default:
            break;
        }
    }
}

} // namespace

bool xslt1::disponible()
{
    return true;
}

// Each stage has to succeed before the next: compile the sheet, parse the document, create the
// context, apply. A return before the apply step leaves sortie untouched.
bool xslt1::transforme(const QString& feuille, const QByteArray& document, const QList<Document>& documents,
                       QString* sortie)
{
    initialise();
    // Declared before pose so that it is destroyed after it: the handlers are withdrawn while
    // their target still exists.
    Messages messages;
    const MessagesDuFil pose(&messages);

    // La feuille est déjà du texte : son codage déclaré ne compte plus.
    const QByteArray octetsFeuille = feuille.toUtf8();
    xmlDocPtr docFeuille = xmlReadMemory(octetsFeuille.constData(), octetsFeuille.size(), nullptr, "UTF-8",
                                         XSLT_PARSE_OPTIONS | XML_PARSE_NONET);
    if (docFeuille == nullptr)
        return false;
    // Compilée, la feuille possède son document ; refusée, elle le laisse.
    std::unique_ptr<xsltStylesheet, LibereFeuille> style(xsltParseStylesheetDoc(docFeuille));
    if (!style) {
        xmlFreeDoc(docFeuille);
        return false;
    }
    // libxslt can return a sheet and still have counted errors in it; releasing the sheet also
    // frees docFeuille.
    if (style->errors != 0)
        return false;
    // Unlike the sheet, this is the raw text of the file, so no encoding is imposed and its XML
    // declaration decides.
    std::unique_ptr<xmlDoc, LibereDoc> source(xmlReadMemory(document.constData(), document.size(), nullptr,
                                                            nullptr, XML_PARSE_NONET | XML_PARSE_HUGE));
    if (!source)
        return false;

    // Declared before contexte, which refers to it, so that it is released after it.
    std::unique_ptr<xsltSecurityPrefs, LibereSecurite> securite(xsltNewSecurityPrefs());
    // Les lectures passent toutes par chargeDocument ; aucune écriture.
    for (xsltSecurityOption o :
         {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(securite.get(), o, xsltSecurityForbid);
    std::unique_ptr<xsltTransformContext, LibereContexte> contexte(
        xsltNewTransformContext(style.get(), source.get()));
    if (!contexte)
        return false;
    // _private is left to the application by libxslt; chargeDocument() reads the list back from it
    // as const. The list must stay alive until the transformation ends.
    contexte->_private = const_cast<QList<Document>*>(&documents);
    xsltSetCtxtSecurityPrefs(securite.get(), contexte.get());

    // Les paramètres sont des expressions XPath : chaque adresse y est une chaîne entre apostrophes.
    QList<QByteArray> valeurs;
    // Holds bare pointers into documents and valeurs, so both must stay unchanged until
    // xsltApplyStylesheetUser() returns.
    std::vector<const char*> parametres;
    for (const Document& d : documents)
        valeurs << QByteArray("'") + adresseDe(d) + "'";
    // Names and values alternate and a null ends the array: one document "reseau" gives "reseau",
    // "'veskor-document:reseau'", null.
    for (int i = 0; i < documents.size(); ++i) {
        parametres.push_back(documents.at(i).nom.constData());
        parametres.push_back(valeurs.at(i).constData());
    }
    parametres.push_back(nullptr);
    std::unique_ptr<xmlDoc, LibereDoc> resultat(xsltApplyStylesheetUser(
        style.get(), source.get(), parametres.data(), nullptr, nullptr, contexte.get()));
    // A result tree can exist without success, for instance after an xsl:message with
    // terminate="yes"; it is then written to sortie although false is returned.
    const bool reussi = resultat && contexte->state == XSLT_STATE_OK;
    if (resultat) {
        QXmlStreamWriter redacteur(sortie);
        redacteur.setAutoFormatting(true);
        redacteur.setAutoFormattingIndent(4);
        ecrit(redacteur, resultat->children);
    }
    return reussi;
}
