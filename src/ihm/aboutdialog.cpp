#include "aboutdialog.h"
#include "ui_aboutdialog.h"

#include "constantes.h"

#include <QLayout>
#include <QPixmap>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), m_ui(new Ui::AboutDialog)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("A propos de Veskor"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->lab_logoHN->setPixmap(QPixmap(QStringLiteral(":/ressources/logo HN.bmp")));
    m_ui->lab_version->setText(QStringLiteral("Version : ") + QLatin1String(veskor::VERSION_PROGRAMME));
    connect(m_ui->OKButton, &QPushButton::clicked, this, &AboutDialog::close);
    // Avec de grandes polices, les textes à la ligne demandent plus de hauteur que le formulaire.
    const int hauteur = layout()->heightForWidth(width());
    if (hauteur > height())
        resize(width(), hauteur);
}

AboutDialog::~AboutDialog() = default;
