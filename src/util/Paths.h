#pragma once
// The installation root and the paths below it.

#include <QString>

// The installation root: the parent of the folder that holds the program
// (the program lives in <root>/BIN). Set once at start-up; tests point it at
// their own copy of the tree.
extern QString PathRoot;

// A path below the installation root, given with '/' separators, for instance
// PercorsoRoot("LNG/ConfigScale.ini"). The file name keeps its case.
QString PercorsoRoot(const QString& relativo);

// A path in the program's own folder (<root>/BIN), for the few files that live
// beside the program.
QString PercorsoProgramma(const QString& nomeFile);
