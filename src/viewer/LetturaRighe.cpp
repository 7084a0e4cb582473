/*
 * Sizes read blocks: bytes left in the file plus one, kept within 1 and massimo.
 */
#include "viewer/LetturaRighe.h"

namespace registrazioni {

qsizetype bloccoLettura(const QIODevice& file, qsizetype massimo)
{
    // For example, with 10 bytes left and massimo 65536, this gives 11.
    return qsizetype(std::clamp<qint64>(file.size() - file.pos() + 1, 1, massimo));
}

} // namespace registrazioni
