#pragma once

class Lab;
class QObject;

// The object that carries out the mode named in the lab's options; the lab owns it.
QObject *startRun(Lab &lab);
