#include "mainwindow/PagineMain.h"
#include "requests/CorrectionTableEcu.h"

#include <cmath>

quint8 ResizeInCorso = 0;

void PagineMain::CheckTab()
{
    if (CheckTabInCorso) {
        // A page change or a resize while a page is prepared (the Modeling
        // page's redraw lets events in): the page current then is prepared
        // again after this one, for the size the window has then.
        CheckTabRimandato = true;
        rimandatoFuoriResize_ = rimandatoFuoriResize_ || ResizeInCorso == 0;
        s_.CursorePredefinito();
        return;
    }
    CheckTabInCorso = true;
    bool resize = ResizeInCorso != 0;
    for (;;) {
        PreparaPagina(resize);
        if (!CheckTabRimandato)
            break;
        // Only a change of page reads and redraws the model again.
        resize = !rimandatoFuoriResize_;
        CheckTabRimandato = false;
        rimandatoFuoriResize_ = false;
    }
    CheckTabInCorso = false;
    s_.CursorePredefinito();
}

void PagineMain::PreparaPagina(bool resize)
{
    s_.Clessidra();
    const int t = s_.TabCorrente();
    const RettangoloTwip sst = s_.GeometriaSst();
    const AltezzaPagina a =
        AltezzaPerPagina(t, AltezzaBaseSstMain, sst.Height, s_.AltezzaFrmParametri(), s_.AltezzaEsterna(), resize);
    auto applica = [&] {
        if (a.cambiaAltezza) {
            RettangoloTwip r = s_.GeometriaSst();
            r.Height = a.altezza;
            s_.ImpostaGeometriaSst(r);
        }
        if (a.cambiaPannello)
            s_.MostraPannello(a.pannelloVisibile);
    };
    switch (t) {
    case TabTaratura:
        s_.Fuoco(QStringLiteral("CmdCalStart"));
        applica();
        s_.DisponiTabTaratura();
        break;
    case TabModello:
        s_.Fuoco(QStringLiteral("TxtXPos_0"));
        applica();
        // A resize moves the points at once: the animation (events running)
        // is for a page being opened.
        s_.DisponiTabModello(!resize);
        if (!resize && s_.StatoTaratura() == 0) {
            s_.Clessidra();
            if (s_.ComState() != 8) {
                s_.LeggiTabellaCorrezione();
                s_.PlottaLineaRifMod();
            }
            s_.PlottaMatricePuntiMod(true);
            s_.AggiornaStatoPuntoMod();
            s_.DeselezionaPuntiMod();
            s_.CursorePredefinito();
        }
        s_.MostraFrmMod();
        break;
    case TabMappa:
        applica();
        s_.DisponiTabMappa();
        s_.Fuoco(QStringLiteral("CmdMapRead"));
        s_.MostraFrmMap();
        break;
    case TabGenerale:
        s_.Fuoco(QStringLiteral("TxtInjTimePet_0"));
        applica();
        break;
    case TabConfigurazione:
        s_.CambiaCilindri();
        applica();
        s_.Fuoco(QStringLiteral("CmdTpyGLS"));
        break;
    default:
        break;
    }
}

void PagineMain::SelezionaTab(int t)
{
    s_.ScegliTab(t);
    CheckTab();
}

void PagineMain::DisponiBarraStato()
{
    s_.ImpostaBarraStato(CalcolaBarraStato(s_.LarghezzaEsterna(), s_.LarghezzaInterna(), s_.AltezzaInterna()));
}

void PagineMain::Ridimensiona()
{
    if (ResizeInCorso == 1) {
        // A resize while one is laid out: laid out after it, for the size
        // the window has then (the last size wins).
        ResizeRimandato = true;
        return;
    }
    ResizeInCorso = 1;
    do {
        ResizeRimandato = false;
        DisponiPerDimensione();
    } while (ResizeRimandato);
    ResizeInCorso = 0;
}

void PagineMain::DisponiPerDimensione()
{
    if (s_.Minimizzata())
        return;
    // The tab control stays shown: hidden, it would pass its new size on to
    // its pages only when shown again, after they were laid out.
    s_.MostraPannello(false);
    const RettangoloTwip sst = GeometriaSstMain(s_.LarghezzaInterna(), s_.AltezzaInterna());
    // A window too small for the layout keeps the sizes it had.
    if (sst.Width > 0 && sst.Height > 0) {
        s_.ImpostaGeometriaSst(sst);
        AltezzaBaseSstMain = std::nearbyint(s_.GeometriaSst().Height);
        // The height above the panel, as a chart page leaves it; the page
        // shown then takes its own (the General page grows over the panel).
        RettangoloTwip r = s_.GeometriaSst();
        r.Height = AltezzaBaseSstMain - s_.AltezzaFrmParametri();
        s_.ImpostaGeometriaSst(r);
    }
    DisponiBarraStato();
    const GeometriaBarraStato barra =
        CalcolaBarraStato(s_.LarghezzaEsterna(), s_.LarghezzaInterna(), s_.AltezzaInterna());
    s_.ImpostaPannello(CalcolaPannello(s_.GeometriaSst(), barra.CmdBarBack.Top, s_.AltezzaCmdParametri(),
                                       s_.AltezzaFrmParametri()));
    // The page shown is laid out for the new size; the other chart pages
    // are laid out when they are selected.
    SelezionaTab(s_.TabCorrente());
    s_.DisponiPannelloParametri();
    if (PaginaConPannello(s_.TabCorrente()))
        s_.MostraPannello(true);
}
