/*
 * Closes the link whenever a successful USB device count differs from the remembered one; since
 * the remembered count starts at 0, the first non-zero count closes it too.
 */
#include "mainwindow/OsservatoreUsb.h"

#include "link/ClsComm.h"
#include "link/PortDriver.h"

int32_t NumDispositiviUsbVisti = 0;

void ControllaDispositiviUsb(ClsComm& comm)
{
    int32_t numero = 0;
    if (ContaDispositiviUsb(numero) != 0)
        return;
    if (numero == NumDispositiviUsbVisti)
        return;
    NumDispositiviUsbVisti = numero;
    comm.ComState = ComChiuso;
}
