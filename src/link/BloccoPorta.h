#pragma once
// The lock file by which serial programs keep off a port another one holds
// (LCK..<device> in the system's lock folder, see FileBloccoPorta). It is
// written as Qt's QLockFile writes it - the PID on the first line, then the
// program's name, the host name and the machine's id - so that Qt's serial
// port and the UUCP-style programs that read the PID alike honour it, and it
// is held with an flock as QLockFile holds it, so that no Qt program removes
// it as stale while we live.
//
// Unlike QLockFile it is not synced to disk: a lock in a volatile folder
// means nothing after a crash, and a stale one is taken over by its PID. The
// port driver takes it only once the device itself has opened, after looking
// (reading only) whether another program's lock stands, so that a port that
// does not open costs the lock folder nothing.

#include <QString>

class BloccoPorta {
public:
    BloccoPorta() = default;
    ~BloccoPorta() { Lascia(); }
    BloccoPorta(const BloccoPorta&) = delete;
    BloccoPorta& operator=(const BloccoPorta&) = delete;

    // True when a lock file stands at percorso for a program (this one
    // included: a port is opened once): its maker holds its flock, or it is
    // not stale as QLockFile judges a lock - stale when the program that made
    // it is gone (its PID runs no program or another one, or the machine was
    // booted since), or when it is older than the 30 s after which QLockFile
    // takes over a lock nobody holds. False when there is none.
    static bool Occupato(const QString& percorso);

    // Takes the lock at percorso, taking over a stale one. 0 when taken, else
    // the reason: EBUSY another program holds it, EACCES it cannot be made.
    int Prendi(const QString& percorso);
    // Removes the lock file, when held.
    void Lascia();
    bool Preso() const { return fd_ >= 0; }

    // What our lock file holds: the PID, the program's file name, the host
    // name, the machine's id and the boot's id, one a line.
    static QByteArray Contenuto();

private:
    QString percorso_;
    int fd_ = -1;
};
