// DAG nodes and joints: parents and override parents, world placement computed by walking up, placements written
// back into the local transform, and the operators and channels that drive a node.
#include <movieobjects/dmedag.h>

#include <movieobjects/dmechannel.h>
#include <movieobjects/dmetransform.h>

#include "dmegathering.h"
#include "dmereferrers.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <mathlib/vmatrix.h>
#include <plinth0/logging.h>

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

IMPLEMENT_ELEMENT_FACTORY_LIST(DmeDag, CDmeDag, CDmElement, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeJoint, CDmeJoint, CDmeDag, 1)
DEFINE_DME_ELEMENT_CLASS(CDmeDag)
DEFINE_DME_ELEMENT_CLASS(CDmeJoint)

CDmeDag::~CDmeDag()
{
	DmeReleaseMemberAttributes(this);
}

void CDmeDag::OnConstruction()
{
	CDmAttribute* pTransform =
		AddMemberAttribute(this, "transform", AT_ELEMENT, &m_hTransform, FATTRIB_MUSTCOPY, "DmeTransform");
	AddMemberAttribute(this, "shape", AT_ELEMENT, &m_hShape, 0, "DmeShape");
	AddMemberAttribute(this, "visible", AT_BOOL, &m_bVisible, FATTRIB_HAS_CALLBACK);
	AddMemberAttribute(this, "children", AT_ELEMENT_ARRAY, &m_Children, 0, "DmeDag");
	AddMemberAttribute(this, "disableOverride", AT_BOOL, &m_bDisableOverride, FATTRIB_DONTSAVE);
	if (pTransform && !g_pDataModel->IsUnserializing())
		pTransform->SetValue(g_pDataModel->CreateElement("DmeTransform", nullptr, GetFileId()));
}

void CDmeDag::OnEvaluated()
{
	if (CDmAttribute* pOverride = FindAttribute("overrideParent"))
		pOverride->AddFlag(FATTRIB_NEVERCOPY);
}

// --- Plain access --------------------------------------------------------------------------------------------------

CDmeTransform* CDmeDag::GetTransform() const
{
	return g_pDataModel->GetElement<CDmeTransform>(m_hTransform);
}

void CDmeDag::SetTransform(CDmeTransform* pTransform)
{
	SetValue("transform", pTransform ? pTransform->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

CDmElement* CDmeDag::GetShape() const
{
	return g_pDataModel->GetElement(m_hShape);
}

void CDmeDag::SetShape(CDmElement* pShape)
{
	SetValue("shape", pShape ? pShape->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

void CDmeDag::SetVisible(bool visible)
{
	SetValue("visible", visible);
}

void CDmeDag::SetDisableOverride(bool disable)
{
	SetValue("disableOverride", disable);
}

CDmeDag* CDmeDag::GetChild(int index) const
{
	if (index < 0 || index >= m_Children.Count())
		return nullptr;
	return g_pDataModel->GetElement<CDmeDag>(m_Children[index]);
}

void CDmeDag::AddChild(CDmeDag* pChild)
{
	if (!pChild)
		return;
	CDmArrayRef<DmElementHandle_t> children(this, "children");
	children.AddToTail(pChild->GetHandle());
}

// --- Parents -------------------------------------------------------------------------------------------------------

CDmeDag* CDmeDag::GetParent() const
{
	CDmeDag* pParent = nullptr;
	const CUtlSymbolLarge children = g_pDataModel->FindSymbol("children");
	ForEachReferrer(this, [&](CDmAttribute* pRef) {
		if (pRef->GetNameSymbol() == children)
			pParent = dynamic_cast<CDmeDag*>(pRef->GetOwner());
		return pParent == nullptr;
	});
	return pParent;
}

namespace
{
// "overrideParent" read as an element (another type prints the data model's typed-read message and counts as
// empty); only a node counts.
CDmeDag* ReadOverrideParent(const CDmElement* pNode)
{
	const CDmAttribute* pAttr = pNode->FindAttribute("overrideParent");
	if (!pAttr)
		return nullptr;
	if (pAttr->GetType() != AT_ELEMENT)
	{
		pAttr->GetValue<DmElementHandle_t>(); // the typed-read message
		return nullptr;
	}
	return g_pDataModel->GetElement<CDmeDag>(pAttr->GetValue<DmElementHandle_t>());
}

bool ReadOverrideFlag(const CDmElement* pNode, const char* name)
{
	const CDmAttribute* pAttr = pNode->FindAttribute(name);
	return pAttr && pAttr->GetValue<bool>();
}
} // namespace

CDmeDag* CDmeDag::GetOverrideParent() const
{
	return ReadOverrideParent(this);
}

namespace
{
// The override parent when it is in force for the flag, else the regular parent (asked for once by the caller).
CDmeDag* ChooseParent(const CDmeDag* pNode, bool bDisableOverride, const char* flag, CDmeDag* pParent)
{
	if (!bDisableOverride && ReadOverrideFlag(pNode, flag))
		if (CDmeDag* pOverride = ReadOverrideParent(pNode))
			return pOverride;
	return pParent;
}
} // namespace

CDmeDag* CDmeDag::GetPositionParent() const
{
	return ChooseParent(this, m_bDisableOverride, "overridePos", GetParent());
}

CDmeDag* CDmeDag::GetRotationParent() const
{
	return ChooseParent(this, m_bDisableOverride, "overrideRot", GetParent());
}

// --- World placement -----------------------------------------------------------------------------------------------

namespace
{
// One world query: the nodes whose world matrix is being computed (a node met again closes a loop of parents and
// counts as the identity) and those already computed (a node reached through both its position and its rotation
// parent is computed once, so chains of split override parents stay linear). Short walks look nodes up in the two
// lists; once a walk grows past a few nodes the lists are indexed, so a deep chain costs its depth, not its square.
struct DagWalk_t
{
	static constexpr int LINEAR_LIMIT = 64;

	bool IsInProgress(const CDmeDag* pNode) const
	{
		if (m_InProgress.Count() <= LINEAR_LIMIT)
			return m_InProgress.HasElement(pNode);
		return m_InProgressIndex.count(pNode) != 0;
	}
	void Enter(const CDmeDag* pNode)
	{
		m_InProgress.AddToTail(pNode);
		if (m_InProgress.Count() == LINEAR_LIMIT + 1)
			m_InProgressIndex.insert(m_InProgress.begin(), m_InProgress.end());
		else if (m_InProgress.Count() > LINEAR_LIMIT + 1)
			m_InProgressIndex.insert(pNode);
	}
	// Nodes leave in the reverse order they entered.
	void Leave(const CDmeDag* pNode, const matrix3x4_t& world)
	{
		if (m_InProgress.Count() > LINEAR_LIMIT)
			m_InProgressIndex.erase(pNode);
		if (m_InProgress.Count() == LINEAR_LIMIT + 1)
			m_InProgressIndex.clear();
		m_InProgress.RemoveMultipleFromTail(1);
		m_Done.AddToTail({pNode, world});
		if (m_Done.Count() == LINEAR_LIMIT + 1)
			for (int i = 0; i < m_Done.Count(); ++i)
				m_DoneIndex.emplace(m_Done[i].first, i);
		else if (m_Done.Count() > LINEAR_LIMIT + 1)
			m_DoneIndex.emplace(pNode, m_Done.Count() - 1);
	}
	const matrix3x4_t* FindDone(const CDmeDag* pNode) const
	{
		if (m_Done.Count() <= LINEAR_LIMIT)
		{
			for (const auto& done : m_Done)
				if (done.first == pNode)
					return &done.second;
			return nullptr;
		}
		const auto found = m_DoneIndex.find(pNode);
		return found != m_DoneIndex.end() ? &m_Done[found->second].second : nullptr;
	}

	CUtlVector<const CDmeDag*> m_InProgress;
	CUtlVector<std::pair<const CDmeDag*, matrix3x4_t>> m_Done;
	// A node met again while in progress was taken as the identity: what was placed through it holds for this walk
	// only.
	bool m_bLoopCut = false;
	std::unordered_set<const CDmeDag*> m_InProgressIndex;
	std::unordered_map<const CDmeDag*, int> m_DoneIndex;
};

// The placements of one query, by a stack of nodes instead of a call per parent: a node's world matrix waits on its
// rotation parent's and then, when that is another node, its position parent's. A node is placed as
// W(rotation parent) x local, its translation then taken from W(position parent) applied to the local one.
class CPlacement
{
public:
	explicit CPlacement(DagWalk_t& walk) : m_Walk(walk) { m_Frames.swap(SpareFrames()); }
	~CPlacement()
	{
		// Queries are many and mostly shallow: a small stack is kept for the next one instead of allocated anew.
		m_Frames.clear();
		if (m_Frames.capacity() <= KEPT_FRAMES)
			SpareFrames().swap(m_Frames);
	}
	CPlacement(const CPlacement&) = delete;
	CPlacement& operator=(const CPlacement&) = delete;

	void WorldOf(const CDmeDag* pNode, matrix3x4_t& out)
	{
		if (Begin(pNode, true))
			Run();
		out = m_Result;
	}
	// The local matrix placed under the node's parents; the node is already entered in the walk and stays so.
	void PlaceUnderParents(const CDmeDag* pNode, const matrix3x4_t& local, matrix3x4_t& out)
	{
		Push(pNode, local, false);
		Run();
		out = m_Result;
	}

private:
	enum class Wait_t
	{
		RotationParent,
		PositionParent,
	};
	struct Frame_t
	{
		const CDmeDag* m_pNode;
		const CDmeDag* m_pRotParent;
		const CDmeDag* m_pPosParent;
		bool m_bLeave;
		Wait_t m_Wait;
		matrix3x4_t m_Local;
		matrix3x4_t m_World;
	};

	// A node met again while in progress closes a loop of parents and counts as the identity; one placed before
	// in this query is taken as it was. False when the result is there at once, true when a frame was pushed.
	bool Begin(const CDmeDag* pNode, bool bLeave)
	{
		if (!pNode)
		{
			SetIdentityMatrix3x4(m_Result);
			return false;
		}
		if (m_Walk.IsInProgress(pNode))
		{
			m_Walk.m_bLoopCut = true;
			SetIdentityMatrix3x4(m_Result);
			return false;
		}
		if (const matrix3x4_t* pDone = m_Walk.FindDone(pNode))
		{
			m_Result = *pDone;
			return false;
		}
		m_Walk.Enter(pNode);
		matrix3x4_t local;
		pNode->GetLocalMatrix(local);
		Push(pNode, local, bLeave);
		return true;
	}
	void Push(const CDmeDag* pNode, const matrix3x4_t& local, bool bLeave)
	{
		CDmeDag* pParent = pNode->GetParent();
		const bool bDisable = pNode->IsOverrideDisabled();
		Frame_t frame;
		frame.m_pNode = pNode;
		frame.m_pPosParent = ChooseParent(pNode, bDisable, "overridePos", pParent);
		frame.m_pRotParent = ChooseParent(pNode, bDisable, "overrideRot", pParent);
		frame.m_bLeave = bLeave;
		frame.m_Wait = Wait_t::RotationParent;
		frame.m_Local = local;
		m_Frames.push_back(frame);
		// The rotation parent is asked for first; its result (there at once or from its own frame) resumes this one.
		m_bPending = true;
	}
	void Run()
	{
		while (!m_Frames.empty())
		{
			Frame_t& frame = m_Frames.back();
			if (m_bPending)
			{
				// Ask for what the top frame waits on.
				m_bPending = false;
				const CDmeDag* pAsked = frame.m_Wait == Wait_t::RotationParent ? frame.m_pRotParent : frame.m_pPosParent;
				if (Begin(pAsked, true))
					continue;
			}
			// m_Result answers the top frame.
			if (frame.m_Wait == Wait_t::RotationParent)
			{
				ConcatMatrices3x4(m_Result, frame.m_Local, frame.m_World);
				if (frame.m_pPosParent != frame.m_pRotParent)
				{
					frame.m_Wait = Wait_t::PositionParent;
					m_bPending = true;
					continue;
				}
			}
			else
				frame.m_World.SetColumn(3, Matrix3x4TransformPoint(m_Result, frame.m_Local.GetOrigin()));
			if (frame.m_bLeave)
				m_Walk.Leave(frame.m_pNode, frame.m_World);
			m_Result = frame.m_World;
			m_Frames.pop_back();
		}
	}

	static constexpr size_t KEPT_FRAMES = 64;
	static std::vector<Frame_t>& SpareFrames()
	{
		thread_local std::vector<Frame_t> s_Spare;
		return s_Spare;
	}

	DagWalk_t& m_Walk;
	std::vector<Frame_t> m_Frames;
	matrix3x4_t m_Result;
	// Set when the top frame has yet to ask for the parent it waits on.
	bool m_bPending = false;
};

void WorldOf(const CDmeDag* pNode, DagWalk_t& walk, matrix3x4_t& out)
{
	CPlacement(walk).WorldOf(pNode, out);
}

matrix3x4_t WorldMatrixOf(const CDmeDag* pNode)
{
	DagWalk_t walk;
	matrix3x4_t out;
	WorldOf(pNode, walk, out);
	return out;
}

// inverse(parentWorld) * world; affine inverse (rotation with a uniform scale), as placements are.
void Unplace(const CDmeDag* pParent, const matrix3x4_t& world, matrix3x4_t& out)
{
	matrix3x4_t inverse;
	InvertAffineMatrix3x4(WorldMatrixOf(pParent), inverse);
	ConcatMatrices3x4(inverse, world, out);
}
} // namespace

void CDmeDag::GetLocalMatrix(matrix3x4_t& out) const
{
	if (const CDmeTransform* pTransform = GetTransform())
		pTransform->GetTransform(out);
	else
		SetIdentityMatrix3x4(out);
}

void CDmeDag::GetWorldMatrix(matrix3x4_t& out) const
{
	DagWalk_t walk;
	WorldOf(this, walk, out);
}

void CDmeDag::LocalToWorldMatrix(const matrix3x4_t& local, matrix3x4_t& out) const
{
	DagWalk_t walk;
	walk.Enter(this);
	CPlacement(walk).PlaceUnderParents(this, local, out);
}

void CDmeDag::WorldToLocalMatrix(const matrix3x4_t& world, matrix3x4_t& out) const
{
	const CDmeDag* pPosParent = GetPositionParent();
	const CDmeDag* pRotParent = GetRotationParent();
	Unplace(pRotParent, world, out);
	if (pPosParent != pRotParent)
	{
		matrix3x4_t byPosition;
		Unplace(pPosParent, world, byPosition);
		out.SetColumn(3, byPosition.GetOrigin());
	}
}

void CDmeDag::GetRotationParentWorldMatrix(matrix3x4_t& out) const
{
	out = WorldMatrixOf(GetRotationParent());
}

// The walk a cache keeps: its finished nodes are the kept matrices.
struct CDmeDagWorldCache::Walk_t : DagWalk_t
{
};

namespace
{
// The parent world matrix of a node; worldOf(node, out) places the single parent of the usual cases (no override, or
// one override parent for both position and rotation). Split override parents are placed by walks of their own.
template <typename WorldOf_t>
void ParentWorldOf(const CDmeDag* pNode, const WorldOf_t& worldOf, matrix3x4_t& out)
{
	const CDmeDag* pParent = pNode->GetParent();
	const CDmeDag* pOverride = pNode->IsOverrideDisabled() ? nullptr : ReadOverrideParent(pNode);
	if (!pOverride)
	{
		worldOf(pParent, out);
		return;
	}
	const bool bPos = ReadOverrideFlag(pNode, "overridePos");
	const bool bRot = ReadOverrideFlag(pNode, "overrideRot");
	if (bPos && bRot)
	{
		worldOf(pOverride, out);
		return;
	}
	Warning("CDmeDag::GetParentWorldMatrix called on a dag that has different rotation and translation override "
			"parents - result will be incorrect!\n");
	const matrix3x4_t parentWorld = WorldMatrixOf(pParent);
	const matrix3x4_t overrideWorld = WorldMatrixOf(pOverride);
	if (bPos)
	{
		const CDmeTransform* pTransform = pNode->GetTransform();
		if (!pTransform)
		{
			out = parentWorld;
			return;
		}
		const Vector p = pTransform->GetPosition();
		Quaternion q = pTransform->GetOrientation();
		matrix3x4_t unit;
		SplitMatrixScale(parentWorld, unit);
		const Quaternion r = Matrix3x4ToQuaternion(unit);
		const Quaternion sum(r.x + q.x, r.y + q.y, r.z + q.z, r.w + q.w);
		const Quaternion diff(r.x - q.x, r.y - q.y, r.z - q.z, r.w - q.w);
		if (QuaternionDot(sum, sum) < QuaternionDot(diff, diff))
			q = -q;
		const Quaternion w = QuaternionMultiply(r, q);
		const Vector t = overrideWorld.GetOrigin() + p;
		matrix3x4_t target, local, localInverse;
		QuaternionOriginToMatrix(w, t, target);
		QuaternionOriginToMatrix(q, p, local);
		InvertAffineMatrix3x4(local, localInverse);
		ConcatMatrices3x4(target, localInverse, out);
		return;
	}
	if (bRot)
	{
		matrix3x4_t unit;
		SplitMatrixScale(overrideWorld, unit);
		QuaternionOriginToMatrix(Matrix3x4ToQuaternion(unit), parentWorld.GetOrigin(), out);
		return;
	}
	out = parentWorld;
}
} // namespace

CDmeDagWorldCache::CDmeDagWorldCache() : m_pWalk(new Walk_t) {}

CDmeDagWorldCache::~CDmeDagWorldCache()
{
	delete m_pWalk;
}

void CDmeDagWorldCache::Forget(const CDmeDag* pNode)
{
	// Whatever was placed through a node was placed in a walk that placed the node too, so nothing kept depends on a
	// node that is not kept itself. A transform may place several nodes: any of them kept counts.
	bool bKept = m_pWalk->FindDone(pNode) != nullptr;
	if (!bKept && pNode)
	{
		const CDmeTransform* pTransform = pNode->GetTransform();
		ForEachReferrer(pTransform, [&](CDmAttribute* pRef) {
			const CDmeDag* pOther = dynamic_cast<const CDmeDag*>(pRef->GetOwner());
			bKept = pOther && pOther->GetTransform() == pTransform && m_pWalk->FindDone(pOther);
			return !bKept;
		});
	}
	if (bKept)
	{
		delete m_pWalk;
		m_pWalk = new Walk_t;
	}
}

void CDmeDag::GetParentWorldMatrix(matrix3x4_t& out) const
{
	ParentWorldOf(this, [](const CDmeDag* pParent, matrix3x4_t& world) { world = WorldMatrixOf(pParent); }, out);
}

void CDmeDag::GetParentWorldMatrix(matrix3x4_t& out, CDmeDagWorldCache& cache) const
{
	ParentWorldOf(
		this,
		[&cache](const CDmeDag* pParent, matrix3x4_t& world) {
			WorldOf(pParent, *cache.m_pWalk, world);
			if (cache.m_pWalk->m_bLoopCut)
			{
				// Matrices placed through a cut loop depend on where the walk began: none is kept, and this one is
				// placed by a walk of its own.
				delete cache.m_pWalk;
				cache.m_pWalk = new CDmeDagWorldCache::Walk_t;
				world = WorldMatrixOf(pParent);
			}
		},
		out);
}

void CDmeDag::GetWorldPosition(Vector& out) const
{
	out = WorldMatrixOf(this).GetOrigin();
}

void CDmeDag::GetWorldOrientation(Quaternion& out) const
{
	matrix3x4_t unit;
	SplitMatrixScale(WorldMatrixOf(this), unit);
	Matrix3x4ToQuaternionStore(unit, out);
}

void CDmeDag::SetWorldMatrix(const matrix3x4_t& world)
{
	matrix3x4_t local;
	WorldToLocalMatrix(world, local);
	if (CDmeTransform* pTransform = GetTransform())
		pTransform->SetTransform(local);
}

void CDmeDag::SetWorldPosition(const Vector& position)
{
	CDmeTransform* pTransform = GetTransform();
	if (!pTransform)
		return;
	matrix3x4_t world = WorldMatrixOf(this);
	world.SetColumn(3, position);
	matrix3x4_t local;
	WorldToLocalMatrix(world, local);
	pTransform->SetPosition(local.GetOrigin());
}

void CDmeDag::SetWorldOrientation(const Quaternion& orientation)
{
	CDmeTransform* pTransform = GetTransform();
	if (!pTransform)
		return;
	matrix3x4_t world;
	QuaternionOriginToMatrix(orientation, WorldMatrixOf(this).GetOrigin(), world);
	matrix3x4_t local, unit;
	WorldToLocalMatrix(world, local);
	SplitMatrixScale(local, unit);
	Quaternion rotation;
	Matrix3x4ToQuaternionStore(unit, rotation);
	pTransform->SetOrientation(rotation);
}

// --- Driving operators and channels --------------------------------------------------------------------------------

void CDmeDag::GatherOperators(CUtlVector<CDmeOperator*>& operators)
{
	DmeGatherNodeOperators(this, operators);
}

void CDmeDag::FindTransformChannels(CUtlVector<CDmeChannel*>& channels)
{
	FindReferencingChannels(channels, GetTransform());
	CUtlVector<CDmElement*> slaves;
	DmeConstraintSlavesOf(this, slaves);
	for (CDmElement* pSlave : slaves)
		FindReferencingChannels(channels, pSlave);
}

CDmElement* CDmeDag::FindTransformControl()
{
	CUtlVector<CDmeChannel*> channels;
	FindTransformChannels(channels);
	for (CDmeChannel* pChannel : channels)
	{
		CDmElement* pFrom = pChannel->GetFromElement();
		if (IsElementOfType(pFrom, "DmeTransformControl"))
			return pFrom;
	}
	return nullptr;
}

void GetAxisRotationMatrix(bool bFlag, matrix3x4_t& out)
{
	VMatrix m;
	if (bFlag)
	{
		VMatrixRotationAboutAxis(m, Vector(0.0f, 0.0f, 1.0f), 90.0f);
	}
	else
	{
		VMatrix aboutX, aboutY;
		VMatrixRotationAboutAxis(aboutX, Vector(1.0f, 0.0f, 0.0f), 90.0f);
		VMatrixRotationAboutAxis(aboutY, Vector(0.0f, 1.0f, 0.0f), 90.0f);
		MatrixMultiply(aboutX, aboutY, m);
	}
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			out[r][c] = m[r][c];
}
