#pragma once
// The Mod chart's frame (FrmMod): one paint handler draws the grid, the
// reference line, the model's segments and point labels, the live trail and,
// in the expert view, the correction curve and the calibration's idle point,
// all from GraficoModello. Only the areas GraficoModello reports are
// repainted. A click on a point label, and the tool tips, go by position.

#include <QFrame>

#include <array>
#include <functional>

class EditorModello;
class GraficoModello;

class VistaGraficoModello : public QFrame {
    Q_OBJECT
public:
    VistaGraficoModello(GraficoModello& grafico, const EditorModello& editor, QWidget* parent = nullptr);

    // A click on point label i.
    std::function<void(int)> clickPunto;
    // The frame, too small for the chart so far, has grown to hold it.
    std::function<void()> spazioTrovato;
    // Paint runs so far (for the tests and the benchmark).
    int Dipinture = 0;
    // Areas asked to repaint so far.
    int Invalidazioni = 0;

    // Repaints the point labels whose colour differs from the last painted.
    void AggiornaColoriPunti();
    // The model (segments and point labels) drawn grey: it is not the
    // connected ECU's yet.
    void ImpostaAttesa(bool attesa);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(class QMouseEvent* e) override;
    void resizeEvent(class QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    GraficoModello& grafico_;
    const EditorModello& editor_;
    std::array<quint32, 6> coloriDipinti_{};
    bool attesa_ = false;
};
