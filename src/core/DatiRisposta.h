#pragma once
// The data part of a reply frame, as the decoders of the data model take it
// from a whole reply (the frame itself is the link's: link/Frames.h).

#include <QByteArray>

// Reply data: from byte 6 up to, not including, the last byte (the
// checksum); empty when the reply has 5 bytes or fewer.
QByteArray GetDatiMsg(const QByteArray& risposta);
