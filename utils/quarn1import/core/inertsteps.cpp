/*
 * Defines the one import step that does nothing when called.
 */
#include "inertsteps.h"

void RebuildScenesZCDListFile() {}
