#pragma once

#include "app/operationwindow.h"

#include <memory>

namespace Ui {
class TForm11;
}
namespace vanterel {
class ArchiveReader;
}

// Uncrypt archive: scans an archive, then extracts its members one by one into files that
// the user names.
class TForm11 : public vanterel::gui::OperationWindow {
public:
    explicit TForm11(QWidget *menu);
    ~TForm11() override;

    void Button1Click(); // the password gate
    void Button2Click(); // "Назад"
    void Button3Click(); // "Расшифровать": the scan
    void Button4Click(); // "Продолжить": extract member DELTA
    void BitBtn2Click();

private:
    std::unique_ptr<Ui::TForm11> ui;
    std::unique_ptr<vanterel::ArchiveReader> m_reader; // holds the boundary table
    int DELTA = 1;
    bool LYN = true;
    QString PATHTO;
};

extern TForm11 *Form11;
