#include "application.h"

#include "configuration.h"
#include "diagnosticbuilder.h"
#include "updatemanager.h"

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), m_configuration(new Configuration),
      m_diagnosticBuilder(new DiagnosticBuilder(this, m_configuration)),
      m_updateManager(new UpdateManager(this, m_configuration))
{
}

Application::~Application()
{
    // Le moteur et le gestionnaire partent avec l'application ; la configuration leur survit.
    delete m_diagnosticBuilder;
    delete m_updateManager;
    delete m_configuration;
}
