#include "mainwindow/PagineMain.h"

#include <cmath>

quint8 ResizeInCorso = 0;

void PagineMain::CheckTab()
{
    if (!CheckTabInCorso) {
        CheckTabInCorso = true;
        s_.Clessidra();
        const int t = s_.TabCorrente();
        const bool resize = ResizeInCorso != 0;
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
            s_.DisponiTabModello();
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
        CheckTabInCorso = false;
    }
    s_.CursorePredefinito();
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
    if (ResizeInCorso == 1)
        return;
    ResizeInCorso = 1;
    if (!s_.Minimizzata()) {
        s_.MostraSst(false);
        s_.MostraPannello(false);
        const RettangoloTwip sst = GeometriaSstMain(s_.LarghezzaInterna(), s_.AltezzaInterna());
        // A window too small for the layout keeps the sizes it had.
        if (sst.Width > 0 && sst.Height > 0) {
            s_.ImpostaGeometriaSst(sst);
            AltezzaBaseSstMain = std::nearbyint(s_.GeometriaSst().Height);
            if (PaginaConPannello(s_.TabCorrente())) {
                RettangoloTwip r = s_.GeometriaSst();
                r.Height = AltezzaBaseSstMain - s_.AltezzaFrmParametri();
                s_.ImpostaGeometriaSst(r);
            }
        }
        DisponiBarraStato();
        const GeometriaBarraStato barra =
            CalcolaBarraStato(s_.LarghezzaEsterna(), s_.LarghezzaInterna(), s_.AltezzaInterna());
        s_.ImpostaPannello(CalcolaPannello(s_.GeometriaSst(), barra.CmdBarBack.Top, s_.AltezzaCmdParametri(),
                                           s_.AltezzaFrmParametri()));
        // Every chart page is laid out for the new size, whichever is shown.
        const int t = s_.TabCorrente();
        for (int pagina : {int(TabModello), int(TabMappa), int(TabTaratura), t})
            SelezionaTab(pagina);
        s_.MostraSst(true);
        s_.DisponiPannelloParametri();
        if (PaginaConPannello(s_.TabCorrente()))
            s_.MostraPannello(true);
    }
    ResizeInCorso = 0;
}
