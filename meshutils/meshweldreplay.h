// A weld by distance repeated from a recording (not part of the public interface). A map's brushes are built one
// by one into fresh meshes whose records, before the weld, are the same for every brush of one layout: the weld then
// takes the same steps on each, and only the values differ. A layout met again is recorded: the weld runs on a copy
// of the mesh whose corner, edge and face values are replaced by tags, which tells what every value ends as (a copy
// of which element, or the default); that weld and later ones of the layout write the records it left, move the
// values as the tags say, make the same edit-record calls and write the positions as the weld does. Anything the
// recording cannot vouch for (a pair joined by an edge, a pair left to a later sweep, a value that is not a copy, a
// record naming a list of another mesh) leaves the weld to the general path.
#pragma once

#include <meshutils/polygonmesh.h>

namespace MeshWeldReplay
{
// A group of the weld: its members from nFirst on, the first being the representative.
struct Group_t
{
	int m_nFirst;
	int m_nSize;
};

// The weld's first sweep of its candidates (the live vertices listed, in order) by their groups (members and their
// positions as the grouping read them), when a recording of the layout can make it: true with *pResult and
// *pOutVertices as MergeVerticesWithinDistance leaves them. False, with nothing changed, when the general path must
// make it. The mesh's caller has checked the weld's own terms (averaging, no inserted edges, positions the only vertex
// values, no refresh waiting).
bool WeldFromRecording(CPolygonMesh& mesh, const VertexHandle_t* pCandidates, int nCandidates, float flDistance,
                       const VertexHandle_t* pMembers, const Vector* pMemberPositions, const Group_t* pGroups, int nGroups,
                       PolygonMeshStreamId_t positionId, int* pResult, PolygonMeshHandleList_t* pOutVertices);

// One edit-record call of a recorded weld.
struct EditCall_t
{
	enum Kind_t : uint8
	{
		MARK_CHANGED,
		SET_ORIGIN,
		REMOVED
	};
	Kind_t m_nKind;
	uint8 m_nRecentEntry; // the record's recent entry the face's calls read (marks and removals)
	FaceHandle_t m_hFace;
	FaceHandle_t m_hOther;
	uint32 m_nMask;
};

// A member welded into its group (whose position the group's sum takes at that point).
struct Welded_t
{
	int m_nGroup;
	int m_nMember;
};

// What a recording run notes on its thread: the edit-record calls, the members welded in their order, and pairs
// the recording cannot follow (joined by an edge, or welded in a later sweep).
struct Recording_t
{
	CUtlVector<EditCall_t> m_EditCalls;
	CUtlVector<Welded_t> m_Welded;
	int m_nIrregular = 0;
};
extern constinit thread_local Recording_t* t_pRecording;

inline void NoteEditCall(EditCall_t::Kind_t nKind, int nRecentEntry, const FaceHandle_t& hFace, const FaceHandle_t& hOther,
                         uint32 nMask)
{
	if (Recording_t* p = t_pRecording)
		p->m_EditCalls.AddToTail(EditCall_t{nKind, uint8(nRecentEntry), hFace, hOther, nMask});
}
inline void NoteIrregularPair()
{
	if (Recording_t* p = t_pRecording)
		++p->m_nIrregular;
}
inline void NoteWelded(int nSweep, int nGroup, int nMember)
{
	if (Recording_t* p = t_pRecording)
	{
		if (nSweep == 0)
			p->m_Welded.AddToTail(Welded_t{nGroup, nMember});
		else
			++p->m_nIrregular;
	}
}

// For the tests that hold the repeated weld against the general one: switches it off or on, counts the welds it
// made and the layouts it recorded, and forgets the recordings, on the calling thread.
void SetEnabled(bool bEnabled);
int64 GetReplayCount();
int64 GetRecordingCount();
void ForgetRecordings();
} // namespace MeshWeldReplay
