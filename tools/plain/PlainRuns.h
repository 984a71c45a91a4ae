#pragma once

#include "PlainEnds.h"

// The measured runs. Each prints one RESULT line in velk-lab's form and returns true when
// every byte arrived as sent.
bool runSerialToTcp(PlainEnds &ends, const PlainOptions &options);
bool runTcpToSerial(PlainEnds &ends, const PlainOptions &options);
bool runRoundTrip(PlainEnds &ends, const PlainOptions &options);
