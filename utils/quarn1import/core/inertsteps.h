// Steps of the import that belong to later subsystems (material, texture, particle and scene conversion, tool
// materials). Until those land, each is a no-op that reports success or an empty result, so the driver runs its
// full course; each is replaced by the real step when its subsystem arrives.
#pragma once

// The texture bookkeeping and the unknown-settings report are real steps of the importer library.
#include <quarn1importlib/texturebookkeeping.h>
#include <quarn1importlib/texturesettings.h>

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

void RebuildScenesZCDListFile();
