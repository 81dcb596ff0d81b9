// Picking through instances: the query flags instances read, the instance path of a hit found inside an instance's
// contents, and the pick over a subtree.
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <toolrenderutils/hittestcontext.h>

class CMapInstancePath;
class CMapNodeIdPath;

// Query flags read or set by instances (HITTEST_FIRST_HIT_ONLY, 0x20, makes them stop after their first box hit).
enum : uint32
{
	HITTEST_PASS_THROUGH_INSTANCES = 0x10,
	HITTEST_SKIP_EMPTY_INSTANCES = 0x40,
	HITTEST_THROUGH_CLOSED_INSTANCE = 0x80,
	HITTEST_INCLUDE_HIDDEN_CONTENTS = 0x100,
};

// The instances on the record's path, outermost first.
void BuildHitInstancePath(const HitTestRecord_t& record, CMapInstancePath* out);

// Hit-tests a node and its subtree: an instance carries the query into its contents; any other node answers with
// its pick test against its box. A node shown by instances is reached only through them (shownByInstance).
void HitTestNodeRecursive(CMapNode* node, CHitTestContext* results, CHitTestContext* query,
	const CMapNodeIdPath& idPath, bool shownByInstance);
