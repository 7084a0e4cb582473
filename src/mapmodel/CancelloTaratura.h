#pragma once
// Who a calibration may write. From its start to its stop (the close's stop
// included) a calibration is bound to the car it started on, and the line is
// watched meanwhile (ClsComm::AvviaSorveglianza), so that a cable pulled or
// moved shows as a silence. Every write of the calibration asks here first,
// through the gate every update write passes (service/CancelloEcu.h): a line
// unbroken since the car was last seen passes at once; after a silence the
// ECU on the line is looked at, and passes on the car's serial, or, where
// neither tells one, on the installer's answer to a question that names both
// sides (never asked during a close). Another car gets nothing.

#include "service/CancelloEcu.h"

#include <QString>

#include <optional>

class ClsComm;

enum class AccessoTaratura {
    Passa,    // the car the calibration started on
    Muta,     // nobody answers now: nothing can be written or decided
    AltraEcu, // another car, or one not shown to be it: nothing of the calibration goes to it
};

class CancelloTaratura {
public:
    CancelloTaratura() = default;
    ~CancelloTaratura();
    CancelloTaratura(const CancelloTaratura&) = delete;
    CancelloTaratura& operator=(const CancelloTaratura&) = delete;

    // At the start, before anything is saved or written: binds to the ECU on
    // the line, whose settings the program read on this connection (their
    // test data: comm.MemoDataCollaudo as it stands), and starts the watch.
    // AltraEcu when the ECU now tells another serial than those test data
    // (when they were read), or does not run its firmware; perche then says
    // so in the page's words.
    AccessoTaratura Lega(ClsComm& comm, QString* perche = nullptr);

    // Before a write. chiedi: the installer may be asked about an ECU that
    // tells no serial; auto: the settings in hand, as the question names them
    // (the car and its settings file). Sends and waits only after a silence.
    AccessoTaratura Verifica(ClsComm& comm, bool chiedi, const QString& auto_);

    // The line unbroken since the car was last seen (no request).
    bool Continua(const ClsComm& comm) const;

    bool Legato() const { return comm_ != nullptr; }
    // The serial the car told at the start ("" none).
    const QString& Matricola() const { return matricola_; }

    // The calibration no longer holds the car: the watch ends.
    void Sciogli();

private:
    AccessoTaratura Decidi(ClsComm& comm, bool chiedi, const QString& auto_);
    bool inVerifica_ = false;
    ClsComm* comm_ = nullptr;
    std::optional<ProvaEcu> prova_;
    QString matricola_;
};
