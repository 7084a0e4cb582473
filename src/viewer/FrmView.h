#pragma once
// The signal viewer. The main window fills the eight channel names and shows
// it modally with its main scheduler stopped; the viewer may change K_gm and
// K_Lambda, which the caller restores after it closed.

#include <QDialog>

#include <array>
#include <functional>

class QLabel;

// The viewer's channel names, filled by the caller before it shows it.
extern std::array<QString, 8> NomiCanaliView;

class FrmView : public QDialog {
    Q_OBJECT
public:
    explicit FrmView(QWidget* owner);

    std::array<QLabel*, 8> LblCanale{};
};

// Brings the viewer to the front and runs it modally, owned by `owner`.
// Replaceable (tests install their own); an empty function restores the
// default.
void MostraFrmView(QWidget* owner);
void setMostraFrmView(std::function<void(QWidget*)> f);
