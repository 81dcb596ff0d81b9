// A count that moves whenever a selection set may have gained items of a node it did not hold (and whenever a stored
// set's contents or children change): an index of which sets hold which nodes, built at one count, still names every
// holder while the count stands, since items only leaving a set can make it name too many sets, never too few.
#pragma once

#include <plinth0/platform.h>

uint64 GetSelectionMembershipEpoch();
void NoteSelectionMembershipChanged();
