// The particle preview helper ("particle"): plays the effect named by one of the entity's keys, once per place the
// entity is seen, with control points bound to other entities or to fixed vectors named by further keys.
#pragma once

#include <mapdoclib/entities/basehelper.h>

class CMapNodeIdPath;

// The hash of a node-id path that keys the helper's effect instances (the empty path hashes to 0xb9fcfe96).
uint32 HashParticleInstancePath(const CMapNodeIdPath& path);
