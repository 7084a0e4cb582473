#pragma once
// A question whose Yes writes into the ECU is asked about the car whose
// values the pages show (EcuDeiValori, core/EcuDelleScritture.h), and its Yes
// writes only into that car. While the box is open the program goes on: the
// cable may go to another car, which is taken up with the box still open. A
// Yes given then was meant for the car before: it writes nothing into the
// car now on the line, and what it would have written is named as dropped,
// as every write made for another car is. The same holds for a choice that
// leads to a write (the configuration file's dialog) and for a row of
// questions (Reset All's): the car is taken as the first opens and weighed
// after the last.
//
// Every box with Yes before a write made for the car of the values goes
// through this one helper. The questions that name the ECU on the line
// itself (is this the same car, the firmware update's and the recovery's,
// the calibration's) are answered for the car the gate weighs
// (service/CancelloScritture.h), not for the car of the values.

#include "util/MessageService.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class DomandaPerEcu {
public:
    // What a question asked while the program held no car's values
    // (EcuDeiValori 0, the pages showing their defaults) is for.
    enum class SenzaEcu {
        PerNessuna, // an edit of the values shown: the first car drops it
        PerLaPrima, // a configuration file: it goes into the first car
    };

    // The car of the values as the question (or the choice leading to it)
    // opens.
    explicit DomandaPerEcu(SenzaEcu senza = SenzaEcu::PerNessuna);

    // Shows a box through MostraMessaggio (its default answer starts
    // nothing), then restarts the link's reply deadline: the time in the box
    // does not count against a pending reply.
    MsgResult Chiedi(const QString& testo, const QString& titolo, MsgIcon icona,
                     MsgButtons pulsanti = MsgButtons::YesNo) const;

    // The car of the values is still the one asked about.
    bool PerEcuChiesta() const;

    // Whether an answer that writes (scelta) may write now: true when it was
    // given and the car of the values is still the one asked about. Given
    // for a car no longer on the line, scarta keeps what it would have
    // written for the window to name as dropped, and the answer is false.
    bool Vale(bool scelta, const std::function<void()>& scarta) const;

    // One Yes/No question: Chiedi, then Vale of its Yes.
    bool Si(const QString& testo, const QString& titolo, MsgIcon icona, const std::function<void()>& scarta) const;

private:
    quint64 ecu_;
    SenzaEcu senza_;
};
