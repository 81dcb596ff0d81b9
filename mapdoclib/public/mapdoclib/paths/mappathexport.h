// The per-node value lists that paths (and the cables built on them) write as compile keys: header-less KV3 text,
// one array element per control-point node.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CGameDataVariable;
class CMapPathNode;
class CUtlString;

// Each node's "color_tint" as three floats byte / 255 (subtype vector); false and nothing written when every colour
// is exactly white.
bool FormatPathNodeColors(const CUtlVector<CMapPathNode*>& nodes, CUtlString* out);
// Each node's "radius_scale" (0 for a node without the key) as a float; false and nothing written when every value
// is 1.
bool FormatPathNodeRadiusScales(const CUtlVector<CMapPathNode*>& nodes, CUtlString* out);
// One value per node of the variable's key, typed by the variable; false (and out emptied) when no node has a
// non-empty value for it.
bool FormatPathNodeKeyValues(const CUtlVector<CMapPathNode*>& nodes, const CGameDataVariable* variable, CUtlString* out);
