#pragma once

#include <QApplication>

class Configuration;
class DiagnosticBuilder;
class UpdateManager;

// L'objet application : il possède la configuration, le moteur du diagnostic et le gestionnaire
// de mise à jour pour toute la vie du programme.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    Configuration* configuration() const { return m_configuration; }
    DiagnosticBuilder* diagnosticBuilder() const { return m_diagnosticBuilder; }
    UpdateManager* updateManager() const { return m_updateManager; }

private:
    Configuration* m_configuration;
    DiagnosticBuilder* m_diagnosticBuilder;
    UpdateManager* m_updateManager;
};
