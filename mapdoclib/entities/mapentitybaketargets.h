// The I/O nodes of a document's world by the target names their connections aim at, kept over one step of a bake,
// so that each prefab collapsed finds the connections fired at its name without walking the whole world.
#pragma once

#include <plinth0/utlvector.h>

class CMapEntityIONode;
class CMapNode;
class CMapWorld;

class CBakeConnectionTargets
{
public:
	// For the given world, on this thread, until destroyed; the one opened last is the one asked.
	explicit CBakeConnectionTargets(CMapWorld* world);
	~CBakeConnectionTargets();
	CBakeConnectionTargets(const CBakeConnectionTargets&) = delete;
	CBakeConnectionTargets& operator=(const CBakeConnectionTargets&) = delete;

	static CBakeConnectionTargets* Active();

	// The I/O nodes of the world itself (not of the worlds below it, not the world) that may have a connection aimed
	// at the name (any letter case), each once, in the order they became known; false when that is not known here
	// (another world, a '*' in the name, a connection renamed to that name since the step began): walk the world.
	bool CollectAimedAt(CMapWorld* world, const char* name, CUtlVector<CMapEntityIONode*>* out);

	// The node was given a connection aimed at that name.
	void NoteConnection(const CMapEntityIONode* node, const char* targetName);
	// The nodes joined a world (they are taken with every connection they have now).
	void NoteNodes(const CUtlVector<CMapNode*>& nodes);
	// A connection now aims at that name, its node unknown.
	void NoteRenamed(const char* targetName);
	// Something not told here may have changed the world: walk it again when next asked.
	void Forget();

	struct Impl_t;

private:
	CBakeConnectionTargets* m_pPrevious;
	Impl_t* m_pImpl;
};
