// The instance node: class identity, construction, the target (kept reference and linked node), validity, children,
// transforms, copying, saving and the display switches.
#include <mapdoclib/instances/mapinstance.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/instances/mapinstancecontentmarks.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <unordered_set>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapInstance, CMapInstance, CMapEntityIONode, 0)

namespace
{
// The handle of a node that is a map node element, else the invalid handle.
DmElementHandle_t MapNodeHandle(const CDmElement* element)
{
	return element && element->IsA(CMapNode::GetStaticTypeSymbol()) ? element->GetHandle()
																	  : DMELEMENT_HANDLE_INVALID;
}

CMapNode* ResolveMapNode(DmElementHandle_t handle)
{
	return handle == DMELEMENT_HANDLE_INVALID ? nullptr : g_pDataModel->GetElement<CMapNode>(handle);
}

// Tells every descendant of target that the instance's visibility changed, once per target in one change: a nested
// instance tells its own contents, which can lie inside the outer contents as well (see ForEachTargetNode), and told
// again from every walk that reached them, a chain of maps heard twice as often per level.
void TellContentsOfVisibilityChange(CMapNode* target, CMapNode* instance)
{
	// The record lives on the stack of the outermost call and only a plain pointer is thread-local: a document
	// destroyed at exit, after the thread's own objects, still tells its instances' contents.
	struct Walked_t
	{
		const CMapNode* m_pInstance;
		std::unordered_set<const CMapNode*> m_Targets;
	};
	thread_local Walked_t* t_pWalked = nullptr;
	Walked_t own{instance, {}};
	const bool outermost = !t_pWalked;
	if (outermost)
		t_pWalked = &own;
	// Only the change in progress is shared; another instance's change told meanwhile walks on its own.
	const bool shared = t_pWalked->m_pInstance == instance;
	if (!shared || t_pWalked->m_Targets.insert(target).second)
	{
		CMapNodeIterator it;
		for (CMapNode* n = target->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
			n->OnInstanceVisibilityChanged(instance);
	}
	if (outermost)
		t_pWalked = nullptr;
}

// (target's local matrix) times (inverse of the instance's local matrix): moves a node from the instance's frame into
// the target's.
VMatrix InstanceToTargetMatrix(const CMapNode* instance, const CMapNode* target)
{
	matrix3x4_t targetLocal, instanceInverse, product;
	target->GetLocalMatrix(targetLocal);
	instance->GetInverseLocalMatrix(instanceInverse);
	ConcatMatrices3x4(targetLocal, instanceInverse, product);
	VMatrix m;
	VMatrixFromMatrix3x4(product, m);
	return m;
}

VMatrix TranslationMatrix(const Vector& offset)
{
	VMatrix m;
	SetIdentityVMatrix(m);
	m[0][3] = offset.x;
	m[1][3] = offset.y;
	m[2][3] = offset.z;
	return m;
}

void RecordModified(CMapNode* node)
{
	if (CHistory* history = GetActiveHistory())
		history->MarkModified(node, 1);
}
} // namespace

// --- Class identity and life cycle ---------------------------------------------------------------------------------

const CMapClassInfo& CMapInstance::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapInstance", "CMapEntityIONode", &CMapInstance::CreateNode);
	static const bool s_bNamed = (s_Info.SetDisplayName("Instance"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapInstanceRegistration(&CMapInstance::GetClassInfo);

CMapNode* CMapInstance::CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile, int creatingLine)
{
	return dynamic_cast<CMapInstance*>(
		CreateMapNodeElement(GetStaticTypeSymbol(), name, file, creatingFile, creatingLine));
}

bool CMapInstance::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapInstance") == 0 || Z_stricmp_fast(className, "CMapEntityIONode") == 0);
}

CMapInstance::~CMapInstance()
{
	if (!g_pDataModel)
		return;
	SetTargetReference(nullptr);
	if (m_hParentOverride != DMELEMENT_HANDLE_INVALID)
		RemoveElementReference(m_hParentOverride, DM_REFERENCE_WEAK);
	m_hParentOverride = DMELEMENT_HANDLE_INVALID;
}

void CMapInstance::OnConstruction()
{
	CMapEntityIONode::OnConstruction();
	ConstructInstanceAttributes();
}

void CMapInstance::ConstructInstanceAttributes()
{
	m_pTargetAttribute = AddExternalAttribute("target", AT_ELEMENT, &m_hTarget);
	if (m_pTargetAttribute)
	{
		m_pTargetAttribute->SetElementTypeSymbol(CMapNode::GetStaticTypeSymbol());
		// The target is shown, not owned: ownership walks must not follow it.
		m_pTargetAttribute->AddFlag(FATTRIB_NEVERCOPY);
	}
	m_hTarget = DMELEMENT_HANDLE_INVALID;
	m_pCachedTarget = nullptr;
	m_bShowContents = true;
	m_bDisplaySwitch2 = true;
	m_bDisplaySwitch3 = true;
	m_bActivated = false;
}

void CMapInstance::OnDestruction()
{
	LinkTargetNode(nullptr);
	ClearConnectionsAndClassPlugs();
	DestructNodeAttributes();
}

void CMapInstance::Resolve()
{
	CMapEntityIONode::Resolve();
	if (m_hTarget != DMELEMENT_HANDLE_INVALID && !g_pDataModel->GetElement(m_hTarget))
		SetTargetAttribute(DMELEMENT_HANDLE_INVALID);
}

// --- Target ----------------------------------------------------------------------------------------------------------

CMapNode* CMapInstance::GetTargetElement() const
{
	return ResolveMapNode(m_hTarget);
}

CMapNode* CMapInstance::GetTargetNode(int32 mode) const
{
	if (m_pCachedTarget || mode != 1)
		return m_pCachedTarget;
	return ResolveMapNode(m_hTargetReference);
}

void CMapInstance::SetTargetReference(CMapNode* node)
{
	const DmElementHandle_t handle = MapNodeHandle(node);
	if (handle == m_hTargetReference)
		return;
	if (m_hTargetReference != DMELEMENT_HANDLE_INVALID)
	{
		if (CMapNode* old = ResolveMapNode(m_hTargetReference))
		{
			CMapNode::RemoveTargetingInstance(old, this);
			old->InvalidateTargetCounts();
		}
		RemoveElementReference(m_hTargetReference, DM_REFERENCE_STRONG);
	}
	m_hTargetReference = handle;
	if (handle != DMELEMENT_HANDLE_INVALID)
	{
		AddElementReference(handle, DM_REFERENCE_STRONG);
		CMapNode::AddTargetingInstance(node, this, GetInstanceKind() == MAPINSTANCE_KIND_PROXY);
		node->InvalidateTargetCounts();
	}
}

void CMapInstance::SetTargetAttribute(DmElementHandle_t handle)
{
	if (m_pTargetAttribute)
		m_pTargetAttribute->SetValue(handle);
	else
		m_hTarget = handle;
}

void CMapInstance::SetTarget(CMapNode* node, bool force)
{
	SetTargetReference(node);
	CMapNode* referenced = ResolveMapNode(m_hTargetReference);
	CMapWorld* world = GetWorld();
	if ((!world && !force) || referenced == m_pCachedTarget || m_bActivated)
		return;

	CMapDoc* doc = GetMapDoc(false);
	if (referenced && doc)
	{
		if (CMapDoc* targetDoc = referenced->GetMapDoc(false))
		{
			CMapWorld* targetWorld = referenced->GetWorld();
			bool copy = false;
			if (targetDoc != doc)
				copy = true;
			else if (targetWorld && targetWorld != world && !AllowsTargetOutsideWorld())
			{
				// A node shown by several instances stays where it is; this instance shows a copy of it.
				if (CMapNode::GetTargetCount(referenced, MAPINSTANCE_KIND_ORDINARY) > 1)
					copy = true;
				else if (world)
					world->AddChild(referenced);
			}
			if (copy)
			{
				CMapNode* clone = CMapNode::CloneRecursive(referenced, 0, nullptr, nullptr, nullptr);
				if (clone)
				{
					doc->AddObject(clone, world);
					SetTargetReference(clone);
					if (CHistory* history = GetActiveHistory())
						history->MarkCreated(clone, 1);
				}
			}
		}
	}

	LinkTargetNode(ResolveMapNode(m_hTargetReference));
	MarkRenderDirty(1);
	if (doc)
	{
		if (m_pCachedTarget && m_pCachedTarget->GetMapDoc(false) == doc)
			doc->AddNodeToNotifyList(m_pCachedTarget);
		doc->NotifyInstanceTargetChanged();
	}
}

void CMapInstance::LinkTargetNode(CMapNode* node)
{
	CMapNode* old = ResolveMapNode(m_hTarget);
	if (node == m_pCachedTarget && node == old)
		return;

	// The ray-trace and physics marks wait for their readers (see QueueInstanceContentMarks): told here, each level
	// of a chain of nested instances would walk every level below it.
	auto markContents = [this] {
		MarkRenderDirty(1);
		QueueInstanceContentMarks(ResolveMapNode(m_hTarget));
	};
	markContents();

	// The places at which the node is seen need no comparing before and after: they follow from the tree and from
	// the instances recorded on each node, and an instance records itself on its target when its target reference
	// is set (SetTargetReference), not here. Linking changes neither, so no place of the node goes away; listing
	// them twice would cost every link as much as all the instances that already show the node.
	m_pCachedTarget = node;
	SetTargetAttribute(node ? node->GetHandle() : DMELEMENT_HANDLE_INVALID);
	if (old)
		old->InvalidateTargetCounts();
	if (node)
		node->InvalidateTargetCounts();

	if (old != node)
	{
		CMapDoc* doc = GetMapDocForScope();
		// The contents are seen through every path of the instance, each extended by the instance.
		CUtlVector<CMapInstancePath> paths;
		CMapNode::GetInstancePaths(this, &paths, 0);
		for (CMapInstancePath& path : paths)
		{
			if (path.Tail() != this)
				path.AddToTail(this);
		}
		if (old)
			old->UpdateInstancePathPresence(doc, paths, false);
		if (node)
			node->UpdateInstancePathPresence(doc, paths, true);
	}
	markContents();
}

void CMapInstance::ClearTarget()
{
	if (CMapNode* target = ResolveMapNode(m_hTarget))
		target->InvalidateTargetCounts();
	SetTargetAttribute(DMELEMENT_HANDLE_INVALID);
	SetTargetReference(nullptr);
	m_pCachedTarget = nullptr;
	m_bWarnedShowsItself = false;
	MarkRenderDirty(1);
}

void CMapInstance::SetParentOverride(CMapNode* node)
{
	const DmElementHandle_t handle = MapNodeHandle(node);
	if (handle == m_hParentOverride)
		return;
	if (m_hParentOverride != DMELEMENT_HANDLE_INVALID)
		RemoveElementReference(m_hParentOverride, DM_REFERENCE_WEAK);
	m_hParentOverride = handle;
	if (handle != DMELEMENT_HANDLE_INVALID)
		AddElementReference(handle, DM_REFERENCE_WEAK);
}

CMapNode* CMapInstance::GetParentOverride() const
{
	return ResolveMapNode(m_hParentOverride);
}

CMapNode* CMapInstance::GetParent() const
{
	if (CMapNode* parent = GetParentOverride())
		return parent;
	return CMapEntityIONode::GetParent();
}

bool CMapInstance::IsValid() const
{
	CMapNode* target = ResolveMapNode(m_hTarget);
	if (!target)
		return false;
	if (AllowsTargetOutsideWorld())
		return true;
	CMapWorld* world = GetWorld();
	if (target->GetWorld() != world)
		return false;
	if (GetInstanceKind() != MAPINSTANCE_KIND_ORDINARY)
		return true;
	// The target of a plain instance is a top-level node of its world.
	return world && target->GetParent() == world;
}

bool CMapInstance::AddChild(CMapNode* child)
{
	if (!m_pCachedTarget || !child)
		return false;
	// New objects placed in an instance become children of its target, moved into the target's frame.
	child->TransformAndPostUpdate(InstanceToTargetMatrix(this, m_pCachedTarget), 0x41);
	return m_pCachedTarget->AddChild(child);
}

void CMapInstance::GetOwnChildren(CUtlVector<CMapNode*>* out) const
{
	GetChildren(out);
}

void CMapInstance::OnAddedToWorld(CMapWorld* world)
{
	CMapEntityIONode::OnAddedToWorld(world);
	SetTarget(ResolveMapNode(m_hTargetReference), false);
	InvalidateRayTraceEnvironment();
	MarkRenderDirty(1);
}

void CMapInstance::OnRemovedFromWorld(CMapWorld* world)
{
	CMapEntityIONode::OnRemovedFromWorld(world);
	MarkRenderDirty(1);
	CMapNode* target = m_pCachedTarget;
	LinkTargetNode(nullptr);
	if (target)
	{
		target->InvalidateRayTraceEnvironment();
		CMapNodeIterator it;
		for (CMapNode* n = target->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
			n->InvalidateRayTraceEnvironment();
	}
}

void CMapInstance::RegisterRenderables(CMapDoc* doc)
{
	CMapEntityIONode::RegisterRenderables(doc);
	SetTarget(ResolveMapNode(m_hTargetReference), false);
}

void CMapInstance::UnregisterRenderables(CMapDoc* doc)
{
	CMapEntityIONode::UnregisterRenderables(doc);
	LinkTargetNode(nullptr);
}

// --- Display state ---------------------------------------------------------------------------------------------------

bool CMapInstance::IsShowingContents() const
{
	return IsVisible() && m_bShowContents;
}

void CMapInstance::SetShowContents(bool show)
{
	if (show == m_bShowContents)
		return;
	m_bShowContents = show;
	MarkBoundsDirty(false);
}

void CMapInstance::SetDisplaySwitch2(bool value)
{
	if (value == m_bDisplaySwitch2)
		return;
	m_bDisplaySwitch2 = value;
	MarkRenderDirty(1);
}

void CMapInstance::SetDisplaySwitch3(bool value)
{
	if (value == m_bDisplaySwitch3)
		return;
	m_bDisplaySwitch3 = value;
	MarkRenderDirty(1);
}

void CMapInstance::SetRenderColor(const Color& color)
{
	if (color == m_Tint)
		return;
	m_Tint = color;
	MarkRenderDirty(1);
}

void CMapInstance::SetVisPreviewExcluded(bool exclude)
{
	if (exclude == m_bVisExclude)
		return;
	m_bVisExclude = exclude;
	if (CMapDoc* doc = GetMapDoc(false))
		doc->RefreshNodeStateRecursive(this);
}

void CMapInstance::SetVisible(bool visible)
{
	const bool wasVisible = IsVisible();
	CMapEntityIONode::SetVisible(visible);
	if (wasVisible == IsVisible() || !m_pCachedTarget)
		return;
	TellContentsOfVisibilityChange(m_pCachedTarget, this);
}

void CMapInstance::OnInstanceVisibilityChanged(CMapNode* instance)
{
	CMapEntityIONode::OnInstanceVisibilityChanged(instance);
	// The contents of this instance are seen through the changed one as well.
	if (!m_pCachedTarget || !EnterContentWalk())
		return;
	TellContentsOfVisibilityChange(m_pCachedTarget, instance);
	LeaveContentWalk();
}

void CMapInstance::NotifyContentsOfTransform()
{
	if (!m_pCachedTarget)
		return;
	const bool interactive = GetTransformMode() != 0;
	m_pCachedTarget->OnInstanceTransformChanged(this, interactive);
	CMapNodeIterator it;
	for (CMapNode* n = m_pCachedTarget->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
		n->OnInstanceTransformChanged(this, interactive);
}

const char* CMapInstance::GetDescription() const
{
	if (!m_pCachedTarget)
		return "Instance";
	char text[64];
	std::snprintf(text, sizeof(text), "Instance (%i objects)", m_pCachedTarget->GetChildCount());
	m_Description = text;
	return m_Description.Get();
}

void CMapInstance::RefreshFromTarget()
{
	CMapEntityIONode::RefreshFromTarget();
	if (m_pCachedTarget && EnterContentWalk())
	{
		m_pCachedTarget->RefreshFromTarget();
		LeaveContentWalk();
	}
}

bool CMapInstance::CanMergeWith(CMapNode* other) const
{
	if (!other || !other->IsInstance() || !other->IsKindOfMapClass("CMapInstance"))
		return false;
	return static_cast<const CMapInstance*>(other)->m_pCachedTarget == m_pCachedTarget;
}

int32 CMapInstance::GetTransformCapabilities(bool /*severalNodes*/) const
{
	return 3;
}

// --- Transforms ------------------------------------------------------------------------------------------------------

void CMapInstance::SetOrigin(const Vector& origin)
{
	if (origin.x == GetOrigin().x && origin.y == GetOrigin().y && origin.z == GetOrigin().z)
		return;
	CMapEntityIONode::SetOrigin(origin);
	// The target follows an active instance; one that lies in its own target is moved once.
	if (m_bActivated && m_pCachedTarget && EnterContentWalk())
	{
		m_pCachedTarget->SetOrigin(origin);
		LeaveContentWalk();
	}
	NotifyContentsOfTransform();
}

void CMapInstance::SetAngles(const QAngle& angles)
{
	if (angles.x == GetAngles().x && angles.y == GetAngles().y && angles.z == GetAngles().z)
		return;
	CMapEntityIONode::SetAngles(angles);
	// The target follows an active instance; one that lies in its own target is moved once.
	if (m_bActivated && m_pCachedTarget && EnterContentWalk())
	{
		m_pCachedTarget->SetAngles(angles);
		LeaveContentWalk();
	}
	NotifyContentsOfTransform();
}

void CMapInstance::DoTransform(const VMatrix& m, int32 flags)
{
	// The instance moves and turns; it never takes a scale.
	Vector origin;
	VMatrixTransformPointProjective(m, GetOrigin(), origin);
	if (!(flags & 0x40))
	{
		SetOrigin(origin);
		return;
	}
	matrix3x4_t rotation;
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
			rotation[r][c] = m[r][c];
	}
	QAngle angles;
	ComputeTransformedAngles(angles, rotation, (flags & 0x08) != 0);
	if (!(flags & 0x08))
		SetOrigin(origin);
	SetAngles(angles);
}

void CMapInstance::DoTransformOperation(const MapTransformRequest_t& request)
{
	// The request carries the whole operation as its matrix.
	VMatrix m;
	VMatrixFromMatrix3x4(request.m_Matrix, m);
	DoTransform(m, int32(request.m_nFlags));
}

void CMapInstance::EndTransform()
{
	CMapEntityIONode::EndTransform();
	NotifyContentsOfTransform();
}

void CMapInstance::ApplyHelperOrigin(Vector& origin)
{
	// Moves the pivot: the instance goes to the point, its contents stay where they are in the world, and every other
	// instance of the same target moves by the same local offset so that its contents stay too.
	if (!m_pCachedTarget)
		return;
	const Vector d = origin - GetOrigin();
	matrix3x4_t inverseLocal;
	GetInverseLocalMatrix(inverseLocal);
	const Vector localOffset = Matrix3x4RotateVector(inverseLocal, d);

	matrix3x4_t local, targetInverse, toTarget, fromTarget;
	GetLocalMatrix(local);
	m_pCachedTarget->GetInverseLocalMatrix(targetInverse);
	ConcatMatrices3x4(local, targetInverse, toTarget);
	InvertAffineMatrix3x4(toTarget, fromTarget);
	const Vector contentOffset = -Matrix3x4RotateVector(fromTarget, d);

	CUtlVector<CMapNode*> children;
	m_pCachedTarget->GetChildren(&children);
	for (CMapNode* child : children)
	{
		if (!child)
			continue;
		RecordModified(child);
		child->TransformAndPostUpdate(TranslationMatrix(contentOffset), 1);
	}
	CUtlVector<CMapNode*> targeting;
	CMapNode::GetTargetingNodes(m_pCachedTarget, &targeting);
	for (CMapNode* node : targeting)
	{
		RecordModified(node);
		matrix3x4_t nodeLocal;
		node->GetLocalMatrix(nodeLocal);
		node->TransformAndPostUpdate(TranslationMatrix(Matrix3x4RotateVector(nodeLocal, localOffset)), 1);
	}
}

// --- Copy, save, load ------------------------------------------------------------------------------------------------

void CMapInstance::CopyFrom(CMapNode* other, int32 flags)
{
	const Vector origin = GetOrigin();
	const QAngle angles = GetAngles();
	if (other && other->IsKindOfMapClass("CMapInstance"))
	{
		auto* instance = static_cast<CMapInstance*>(other);
		SetTarget(ResolveMapNode(instance->m_hTargetReference), false);
		SetRenderColor(instance->m_Tint);
		m_bVisExclude = instance->m_bVisExclude;
	}
	CMapEntityIONode::CopyFrom(other, flags);
	const Vector& newOrigin = GetOrigin();
	const QAngle& newAngles = GetAngles();
	if (newOrigin.x != origin.x || newOrigin.y != origin.y || newOrigin.z != origin.z || newAngles.x != angles.x ||
		newAngles.y != angles.y || newAngles.z != angles.z)
	{
		NotifyContentsOfTransform();
	}
}

void CMapInstance::PreSaveToFile()
{
	CMapEntityIONode::PreSaveToFile();
	if (!SavesTargetReference())
		SetTargetAttribute(DMELEMENT_HANDLE_INVALID);
}

void CMapInstance::PostSaveToFile()
{
	CMapEntityIONode::PostSaveToFile();
	if (!SavesTargetReference())
		SetTargetAttribute(m_pCachedTarget ? m_pCachedTarget->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

void CMapInstance::PostLoadFromFile()
{
	CMapEntityIONode::PostLoadFromFile();
	LinkTargetNode(ResolveMapNode(m_hTarget));
	SetTargetReference(m_pCachedTarget);
}

void CMapInstance::AppendNodeIdPath(CMapNodeIdPath* path) const
{
	path->AddToTail(GetNodeID());
}

// --- Forwarding to the contents --------------------------------------------------------------------------------------

template <typename Fn>
bool CMapInstance::ForEachTargetNode(Fn fn) const
{
	// The targets whose contents the call in progress reached already. A nested instance forwards the call to its own
	// contents, and those can lie inside the outer contents too: a prefab's loaded world hangs below the world that
	// holds the prefab, so every deeper map of a chain lies below the outer one. Walked again per nested instance, a
	// chain of maps cost twice as much per level. Each forwarded call (each Fn) keeps its own record, held from its
	// outermost walk to the end of it; the walk itself runs on the document's thread, one per thread all the same. The
	// record lives on the stack of the outermost walk and only a plain pointer is thread-local: a document destroyed at
	// exit, after the thread's own objects, still walks.
	struct Walked_t
	{
		std::unordered_set<const CMapNode*> m_Targets;
	};
	thread_local Walked_t* t_pWalked = nullptr;

	CMapNode* target = ResolveMapNode(m_hTarget);
	if (!target || !EnterContentWalk())
		return false;
	Walked_t own;
	const bool outermost = !t_pWalked;
	if (outermost)
		t_pWalked = &own;
	if (t_pWalked->m_Targets.insert(target).second)
	{
		fn(target);
		CMapNodeIterator it;
		for (CMapNode* n = target->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
			fn(n);
	}
	if (outermost)
		t_pWalked = nullptr;
	LeaveContentWalk();
	return true;
}

void CMapInstance::InvalidateRayTraceEnvironment()
{
	ForEachTargetNode([](CMapNode* node) { node->InvalidateRayTraceEnvironment(); });
}

void CMapInstance::MarkRenderDirty(uint32 flags)
{
	// A mark stays pending until a scene view draws. Contents marked whole since then are not walked again: every
	// change at one level of a chain of nested instances would otherwise mark every level below it once more, the
	// square of the chain's depth to build or unload it.
	const uint64 epoch = GetToolRenderMarkEpoch();
	if (m_nContentsMarkEpoch != epoch || m_hContentsMarkTarget != m_hTarget)
	{
		const bool marked = ForEachTargetNode([](CMapNode* node) {
			for (CBaseHelper* helper : node->GetHelpers())
				helper->MarkRenderDirty(2);
			node->MarkRenderDirty(2);
		});
		m_nContentsMarkEpoch = marked ? epoch : 0;
		m_hContentsMarkTarget = m_hTarget;
	}
	CMapEntityIONode::MarkRenderDirty(flags);
}

void CMapInstance::NotifyDocumentChanged(int32 kind)
{
	ForEachTargetNode([kind](CMapNode* node) { node->NotifyDocumentChanged(kind); });
}
