#pragma once
// The firmware check's last word on an ECU it accepted after a break of the
// line: whether it is the car whose values the program holds, by the gate of
// the everyday writes (service/CancelloScritture.h). The same car keeps what
// waits for it; another gets nothing of it, and what was dropped is named
// once its first reads are over (core/EcuDelleScritture.h). Where only the
// installer can tell (neither side tells a serial), the installer is asked,
// and only when something waits: the question watches the line, and its Yes
// holds only when the line stayed unbroken while it was open.

#include "service/CancelloEcu.h"

#include <QMap>
#include <QtGlobal>

#include <cstdint>
#include <optional>

class ClsComm;

class DecisioneEcu {
public:
    // What the check read of the ECU on the line, and the line's silence
    // count right after (it stays until the next check reads again).
    void Esaminata(const RitrattoEcu& ecu, uint32_t silenzi) { esaminata_ = ProvaEcu{ecu, silenzi}; }
    // The line broke: whatever answers next is weighed before any write.
    void LineaInterrotta();
    // Weighs the ECU on the line against the car of the values, from what
    // the check last read of it (the firmware update's and the recovery's
    // own gates hold that ECU through their breaks of the line). chiedi: a question may be shown (never at a close, where
    // only the line or a serial can tell). True when it is the car of the
    // values; false when it is another car (what waited is dropped), or when
    // nothing could be decided (the line broke while the question was open:
    // EcuDaDecidere stays, and the next acceptance decides).
    bool Decidi(ClsComm& comm, bool chiedi);
    // How the car of the values was last shown to be on the line (none
    // before the first ECU).
    const std::optional<ProvaEcu>& Valori() const { return valori_; }
    // How the car that had the number ecu (EcuDeiValori) was last shown to
    // be on the line; none for a number never given in this run.
    std::optional<ProvaEcu> ProvaDi(quint64 ecu) const;
    // Whether the ECU on the line, as the check last read it, is the car
    // that had the number ecu, by the gate of the writes without a question:
    // the car of the values itself, or one whose serial, or a line unbroken
    // since, shows it.
    bool SullaLinea(quint64 ecu) const;

private:
    std::optional<ProvaEcu> valori_;
    std::optional<ProvaEcu> esaminata_;
    QMap<quint64, ProvaEcu> auto_; // every car given a number, as last shown
};
