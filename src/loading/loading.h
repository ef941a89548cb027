// Loading the names of NAME2.DAT through the capitalization rules, and
// counting how often INDIV2.DAT and MARR2.DAT use each one.
#pragma once

#include "phase/phase.h"

namespace quillo {

// Phases 1 to 3. LoadNames first checks the three files (present, readable,
// a sound header, long enough) and ends the run with a message when one is
// not; nothing is created or changed in the data directory.
PhaseResult LoadNames(RunState& run);
PhaseResult CountIndividualUses(RunState& run);
PhaseResult CountMarriageUses(RunState& run);

}  // namespace quillo
