#include "application.h"

#include "configuration.h"
#include "diagnosticbuilder.h"
#include "traductions.h"
#include "updatemanager.h"

#include <QIcon>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), m_configuration(new Configuration),
      m_diagnosticBuilder(new DiagnosticBuilder(this, m_configuration)),
      m_updateManager(new UpdateManager(this, m_configuration))
{
    traductions::installe();
    setWindowIcon(QIcon(QStringLiteral(":/ressources/veskor.png")));
    // Le nom de l'entrée du menu des applications (veskor.desktop), pour que le bureau associe
    // les fenêtres à son icône.
    setDesktopFileName(QStringLiteral("veskor"));
}

Application::~Application()
{
    // Le moteur et le gestionnaire partent avec l'application ; la configuration leur survit.
    delete m_diagnosticBuilder;
    delete m_updateManager;
    delete m_configuration;
}
