#pragma once
// The Expert page's rules, apart from its widgets: the items of its combo
// boxes, which item shows a record value, the lists of LNG/ConfigScale.ini,
// the two passwords, the work-hour caption, the injector sensitivity code and
// the bounds of the two timing boxes.
//
// Numbers in item texts are written and read in the system number format
// (NumeroSistema.h).

#include "util/LineFiles.h"

#include <QString>
#include <QStringList>

#include <optional>

// Fixed item lists.
QStringList VociMaxPowerSoh();  // 2000 to 6800 step 200 (rpm)
QStringList VociPressVolRef();  // 200 to 3000 step 50 (mbar)
QStringList VociTempVolRef();   // 30 to 80 step 2, then 100 and 120 (deg C)
QStringList VociBadBit();       // 0.6 to 3.0 step 0.1 (ms)
QStringList VociRpmHight();     // 600 to 1500 step 100
QStringList VociRpmLow();       // 500 to 1400 step 100
QStringList VociTypSensTemp();  // "10 Kohm", "4.7 Kohm"
QStringList VociTypSensMap();   // "5 bar", "1 bar", "Abs 4 bar"

// The first item, from the top, whose text read as a number is not below the
// value; -1 when there is none (items that are not numbers are passed over).
int PrimoNonSotto(const QStringList& voci, double valore);
// The same, but a value that no item reaches is appended as a new last item.
int PrimoNonSottoOAggiungi(QStringList& voci, double valore);

// The three lists of LNG/ConfigScale.ini for the pre-injection combos.
struct ListeExpert {
    QStringList TemperUnderPreInj; // "[CmbTemperUnderPreInj]", deg C
    QStringList ValuePreInj;       // "[CmbValuePreInj]", tenths of ms in the file, ms here
    QStringList DefTimeSovra;      // "[CmbDefTimeSovra]", s
};
// From the file's lines: a key whose list line exists and is not the last
// element gives its parts (an empty line none), else the defaults. A missing
// file gives three empty lists.
ListeExpert ListeComboExpert(const RigheConfigurazione& file);
// The same, read from LNG/ConfigScale.ini below the installation root.
ListeExpert ListeComboExpert();

// 0 locked, 1 or 2: the level that the typed text opens. An empty configured
// password opens nothing; when both are equal, level 1 wins.
int LivelloPassword(const QString& testo);

// The caption of the two counters: counter 2 first, each on its line.
QString TestoOreLavoro(const QString& testo1, const QString& testo2, double minuti1, double minuti2);

// The injector sensitivity code of an item of CmbBadBit (ms): 0.6 gives 1,
// 3.0 gives 25.
int BadBitDaVoce(double ms);

// A timing box's text as the value to store (rounded to whole ms): a number
// from 0 up to what the 16-bit field holds at K_Time_Inj; nothing otherwise.
std::optional<double> ValoreSoh(const QString& testo);
