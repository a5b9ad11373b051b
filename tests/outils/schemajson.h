// Validation d'un document JSON par docs/rapport.schema.json, avec le validateur de Debian
// (python3-jsonschema, brouillon 2020-12).
#pragma once

#include "postedetravail.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>

namespace schemajson {

// "" quand le document suit le schéma ; sinon les erreurs du validateur.
inline QString valide(const QByteArray& json)
{
    QProcess p;
    // The schema path arrives as sys.argv[1]. check_schema() raises on an invalid schema, which
    // also ends Python with a non-zero code, so a broken schema is reported as a refusal too.
    p.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys\n"
                        "from jsonschema import Draft202012Validator\n"
                        "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                        "Draft202012Validator.check_schema(schema)\n"
                        "document = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                        "erreurs = [e.message for e in Draft202012Validator(schema).iter_errors(document)]\n"
                        "print('\\n'.join(erreurs))\n"
                        "sys.exit(1 if erreurs else 0)\n"),
         QDir(PosteDeTravail::sources()).filePath(QStringLiteral("docs/rapport.schema.json"))});
    if (!p.waitForStarted(PosteDeTravail::ATTENTE_MS))
        return QStringLiteral("python3 ne démarre pas");
    p.write(json);
    // The script reads its input up to end of file; without this close it would keep waiting until
    // the 60 s limit below.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return QStringLiteral("validateur trop long");
    // Validation messages are printed on standard output, while a Python exception such as a
    // missing module or unreadable JSON leaves its trace on standard error, so both are returned.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("refusé : ") +
               QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return QString();
}

} // namespace schemajson
