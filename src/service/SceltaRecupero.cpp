#include "service/SceltaRecupero.h"

#include "service/TestiPropri.h"

#include <algorithm>

namespace {

const QString Crlf = QStringLiteral("\r\n");

// The serial a record carries, as a row shows it.
QString MatricolaRecord(const RecordInSospeso& r)
{
    if (!r.matricola)
        return TestoPropri(TestoProprio::RecMatricolaIgnota);
    return r.matricola->isEmpty() ? TestoPropri(TestoProprio::AggSenzaMatricola) : MatricolaLeggibile(*r.matricola);
}

QString StatoFile(const RecordInSospeso& r)
{
    if (r.tipo == TipoRecord::Illeggibile)
        return TestoPropri(TestoProprio::RecRecordDanneggiato);
    return TestoPropri(r.stato == StatoCopie::Mancanti ? TestoProprio::RecFileMancante
                                                       : TestoProprio::RecFileDanneggiato);
}

PianoRecupero PianoDi(const RecordInSospeso& r, bool conCopie)
{
    PianoRecupero p;
    p.copie = conCopie ? r.percorso : QString();
    p.record = r.percorso;
    p.matricola = r.matricola;
    return p;
}

} // namespace

OffertaRecupero OffertaPerEcu(const RitrattoEcu& ecu, bool sana, const QList<RecordInSospeso>& records)
{
    OffertaRecupero o;
    const bool bootLoader = ecu.modo == RitrattoEcu::Modo::BootLoader;
    // Only a sound ECU or one that cannot run may be flashed.
    if (!sana && !bootLoader)
        return o;
    o.prosegue = sana;
    const QString chi = TestoPropri(TestoProprio::RecEcu).arg(DescriviEcu(ecu));

    // Only the records of the update and its recovery: an unfinished update's
    // settings, or what a car held before others were written into it; and,
    // shown as damaged, records that do not say what they stand for.
    QList<RecordInSospeso> candidati;
    for (const RecordInSospeso& r : records)
        if (r.tipo != TipoRecord::Taratura && (ecu.matricola.isEmpty() || r.DiMatricola(ecu.matricola))) {
            candidati.append(r);
            if (r.tipo == TipoRecord::Illeggibile) {
                candidati.last().stato = StatoCopie::Danneggiate;
                candidati.last().copie = {};
            }
        }

    // An update's own file before what a car held when others were written
    // into it (a copy taken during that update never comes first), damaged
    // records last; each group newest first, as the records come.
    auto gruppo = [](const RecordInSospeso& r) {
        return r.tipo == TipoRecord::Aggiornamento ? 0 : r.tipo == TipoRecord::PrimaDiUnRecupero ? 1 : 2;
    };
    std::stable_sort(candidati.begin(), candidati.end(),
                     [&](const RecordInSospeso& a, const RecordInSospeso& b) { return gruppo(a) < gruppo(b); });

    if (candidati.isEmpty()) {
        if (!bootLoader)
            return o;
        // Nothing saved could be its own: the factory settings, or nothing.
        o.forma = OffertaRecupero::Forma::Domanda;
        o.testo = TestoPropri(TestoProprio::RecProgrammazione) + Crlf + chi + Crlf + Crlf
            + TestoPropri(TestoProprio::RecFabbrica) + Crlf + Crlf + TestoPropri(TestoProprio::RecDomanda);
        o.voci.append(VoceRecupero{VoceRecupero::Azione::Recupero, PianoRecupero{}, {}});
        return o;
    }

    const QString motivo = bootLoader ? TestoPropri(TestoProprio::RecProgrammazione) + Crlf : QString();
    if (!ecu.matricola.isEmpty() && candidati.size() == 1) {
        // Its own record, named by its serial.
        const RecordInSospeso& r = candidati.first();
        o.forma = OffertaRecupero::Forma::Domanda;
        const TestoProprio intro = r.tipo == TipoRecord::PrimaDiUnRecupero ? TestoProprio::RecPrimaDiUnRecupero
            : r.tipo == TipoRecord::Illeggibile                            ? TestoProprio::RecTipoIlleggibile
                                                                           : TestoProprio::RecInSospeso;
        o.testo = motivo + TestoPropri(intro).arg(DataCopie(r.quando)) + Crlf + chi + Crlf + Crlf;
        if (r.stato == StatoCopie::Valide) {
            o.testo += TestoPropri(TestoProprio::RecCopieProprie)
                           .arg(MatricolaRecord(r), DataCopie(r.quando), NomeFileCopie(r.percorso))
                + Crlf + Crlf + TestoPropri(TestoProprio::RecOpzioniProprie);
            o.voci.append(VoceRecupero{VoceRecupero::Azione::Recupero, PianoDi(r, true), {}});
            o.voci.append(VoceRecupero{VoceRecupero::Azione::ChiudiRecord, PianoDi(r, false), {}});
        } else {
            const TestoProprio stato = r.tipo == TipoRecord::Illeggibile ? TestoProprio::RecCopieTipoIlleggibile
                : r.stato == StatoCopie::Mancanti                        ? TestoProprio::RecCopieMancanti
                                                                         : TestoProprio::RecCopieDanneggiate;
            o.testo += TestoPropri(stato).arg(NomeFileCopie(r.percorso), DataCopie(r.quando))
                + Crlf + Crlf + TestoPropri(TestoProprio::RecDomandaChiudi);
            o.voci.append(VoceRecupero{VoceRecupero::Azione::ChiudiRecord, PianoDi(r, false), {}});
        }
        return o;
    }

    // Every record that could be its own, newest first, to pick from.
    o.forma = OffertaRecupero::Forma::Scelta;
    o.testo = motivo + chi + Crlf + Crlf + TestoPropri(TestoProprio::RecSceltaIntro) + Crlf
        + TestoPropri(sana ? TestoProprio::RecAnnullaProsegue : TestoProprio::RecAnnullaFine);
    for (const RecordInSospeso& r : candidati) {
        // Settings a car held before others replaced them are named as such.
        const QString file = NomeFileCopie(r.percorso)
            + (r.tipo == TipoRecord::PrimaDiUnRecupero ? TestoPropri(TestoProprio::RecVocePrimaDiUnRecupero)
                                                       : QString());
        if (r.stato == StatoCopie::Valide) {
            o.voci.append(VoceRecupero{VoceRecupero::Azione::Recupero, PianoDi(r, true),
                                       TestoPropri(TestoProprio::RecVoceCopie)
                                           .arg(file, DataCopie(r.quando), MatricolaRecord(r))});
            // A car that runs may also close a record it will never need.
            if (!bootLoader)
                o.voci.append(VoceRecupero{VoceRecupero::Azione::ChiudiRecord, PianoDi(r, false),
                                           TestoPropri(TestoProprio::RecVoceChiudiCopie)
                                               .arg(file, DataCopie(r.quando), MatricolaRecord(r))});
        } else if (bootLoader) {
            o.voci.append(VoceRecupero{VoceRecupero::Azione::Recupero, PianoDi(r, false),
                                       TestoPropri(TestoProprio::RecVoceFabbricaRecord)
                                           .arg(file, DataCopie(r.quando), MatricolaRecord(r), StatoFile(r))});
        } else {
            o.voci.append(VoceRecupero{VoceRecupero::Azione::ChiudiRecord, PianoDi(r, false),
                                       TestoPropri(TestoProprio::RecVoceChiudi)
                                           .arg(file, DataCopie(r.quando), MatricolaRecord(r), StatoFile(r))});
        }
    }
    if (bootLoader)
        o.voci.append(VoceRecupero{VoceRecupero::Azione::Recupero, PianoRecupero{},
                                   TestoPropri(TestoProprio::RecVoceFabbrica)});
    return o;
}
