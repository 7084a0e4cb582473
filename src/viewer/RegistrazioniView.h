#pragma once
// Recordings the viewer reads and writes, free of any window:
// - the kind of a file (traffic log, text sample file, neither) and the two
//   scale constants in a traffic log's header (TipoRegistrazioneView.h);
// - the decoding of one live-data reply, all four injection groups
//   (DecodificaView.h);
// - a traffic log read in windows of at most 3,000,000 bytes, each holding
//   whole lines, every live-data reply of the window giving one sample
//   (FinestreLogView.h);
// - the text sample file, one "|"-separated sample per line (LogTestoView.h);
// - the cleaning of a saved traffic log (runs of lines with the same tag keep
//   only their last line) and the copy that saves a shown recording
//   (PuliziaSalvataggioView.h).

#include "viewer/DecodificaView.h"
#include "viewer/FinestreLogView.h"
#include "viewer/LogTestoView.h"
#include "viewer/PassoCaricamento.h"
#include "viewer/PuliziaSalvataggioView.h"
#include "viewer/TipoRegistrazioneView.h"
