// The proxy node: its stored settings, the candidate pick for previews and placement, the requirement test and the
// preview instance with the expansion of proxies inside what it shows.
#include <mapdoclib/instances/mapproxy.h>

#include "../instances/transformedangles.h"
#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapproxyinstance.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>
#include <plinth0/uniformrandomstream.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/toolrendercontext.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapProxy, CMapProxy, CMapNode, 0)

const CMapClassInfo& CMapProxy::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapProxy", "CMapNode", &CreateMapNodeOfType<CMapProxy>);
	// The static's initializer sets the display name once, on the first call; the comma expression
	// merely gives it a value.
	static const bool s_bNamed = (s_Info.SetDisplayName("Proxy"), true);
	(void)s_bNamed;
	return s_Info;
}

// Registers the function and not the info object, which is built when the function is first
// called.
static CMapClassRegistration s_MapProxyRegistration(&CMapProxy::GetClassInfo);

bool CMapProxy::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapProxy") == 0;
}

CMapProxy::~CMapProxy()
{
	// Counterpart of the Init call in ConstructProxyAttributes.
	m_TileRequirements.Destroy();
}

void CMapProxy::OnConstruction()
{
	CMapNode::OnConstruction();
	ConstructProxyAttributes();
}

// Ties the attributes to member variables, so that a SetValue by name shows up in the members the
// rest of the class reads.
void CMapProxy::ConstructProxyAttributes()
{
	m_pRootPreviewAttribute = AddExternalAttribute("rootPreviewInstance", AT_ELEMENT, &m_hRootPreviewInstance);
	if (m_pRootPreviewAttribute)
	{
		m_pRootPreviewAttribute->SetElementTypeSymbol(CMapProxyInstance::GetStaticTypeSymbol());
		// A copied proxy must not take over the handle of the original's preview.
		m_pRootPreviewAttribute->AddFlag(FATTRIB_NEVERCOPY);
	}
	m_hRootPreviewInstance = DMELEMENT_HANDLE_INVALID;

	m_ProxyName = g_pDataModel->GetSymbol("");
	// With probability 1 and removable set, a new proxy has a pick chance of 1 until someone
	// lowers the probability.
	m_flProbability = 1.0f;
	m_bShowPreview = true;
	m_bContentsDeform = true;
	m_bAlwaysOrientUp = false;
	m_bConditional = false;
	m_bRemovable = true;
	AddExternalAttribute("proxyName", AT_STRING, &m_ProxyName);
	AddExternalAttribute("probability", AT_FLOAT, &m_flProbability);
	AddExternalAttribute("showPreview", AT_BOOL, &m_bShowPreview);
	AddExternalAttribute("contentsDeform", AT_BOOL, &m_bContentsDeform);
	AddExternalAttribute("alwaysOrientUp", AT_BOOL, &m_bAlwaysOrientUp);
	AddExternalAttribute("conditional", AT_BOOL, &m_bConditional);
	AddExternalAttribute("removable", AT_BOOL, &m_bRemovable);
	// The same target flag selects the queries that MatchesRequirements tests against this set.
	m_TileRequirements.Init(this, "tile requirements", 0, TILE_PROPERTY_TARGET_REQUIREMENTS);
}

CMapProxyInstance* CMapProxy::GetRootPreviewInstance() const
{
	return m_hRootPreviewInstance == DMELEMENT_HANDLE_INVALID
		? nullptr
		: g_pDataModel->GetElement<CMapProxyInstance>(m_hRootPreviewInstance);
}

void CMapProxy::SetRootPreviewInstance(CMapProxyInstance* instance)
{
	const DmElementHandle_t handle = instance ? instance->GetHandle() : DMELEMENT_HANDLE_INVALID;
	// Going through the attribute lets the data model see the change. The member is written
	// directly only if the attribute could not be made.
	if (m_pRootPreviewAttribute)
		m_pRootPreviewAttribute->SetValue(handle);
	else
		m_hRootPreviewInstance = handle;
}

// Settings ---------------------------------------------------------------------------------------------------------

void CMapProxy::SetProxyName(const char* name)
{
	if (!name)
		name = "";
	// The comparison is case-sensitive, so a change of case counts as a new name. An equal name
	// neither writes the value nor posts the event.
	if (strcmp(name, GetProxyName()) == 0)
		return;
	SetValue("proxyName", name);
	CMapDoc* doc = GetMapDoc();
	if (doc)
	{
		EventMapNodeDescriptionChanged_t event;
		event.m_pNode = this;
		doc->PostEvent(event);
	}
}

void CMapProxy::SetProbability(float probability)
{
	// The negated test also catches NaN, which fails every comparison. So -0.5 and NaN become 0,
	// and 1.7 becomes 1.
	if (!(probability >= 0.0f))
		probability = 0.0f;
	else if (probability > 1.0f)
		probability = 1.0f;
	SetValue("probability", probability);
}

// Stores the flag and nothing more. A preview appears or goes away at the next UpdatePreview.
void CMapProxy::SetShowPreview(bool show)
{
	SetValue("showPreview", show);
}

void CMapProxy::SetContentsDeform(bool deform)
{
	SetValue("contentsDeform", deform);
}

void CMapProxy::SetAlwaysOrientUp(bool up)
{
	SetValue("alwaysOrientUp", up);
}

void CMapProxy::SetRemovable(bool removable)
{
	SetValue("removable", removable);
}

namespace
{
// Binds the node's render data afresh, its helpers left as they are.
void RefreshProxyRenderRegistration(CMapNode* node)
{
	CToolRenderable& binding = node->GetToolRenderable();
	binding.Unbind();
	// A node that should not register stays unbound after the call above.
	if (node->ShouldRegisterRenderables())
		binding.SetVisible(node->IsVisible());
	node->MarkRenderDirty(1);
}
} // namespace

void CMapProxy::AnnounceAttributeListChanged()
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	RefreshProxyRenderRegistration(this);
	// The event points at this local array, so a listener must not hold on to the pointer after
	// this method has returned.
	CMapNode* const nodes[1] = {this};
	EventMapNodeAttributeListChanged_t event;
	event.m_pNodes = nodes;
	event.m_nCount = 1;
	doc->PostEvent(event);
}

void CMapProxy::SetConditional(bool conditional)
{
	if (conditional == m_bConditional)
		return;
	// The value is stored before the announcement, so that listeners already read the new state.
	SetValue("conditional", conditional);
	AnnounceAttributeListChanged();
}

void CMapProxy::FormatDescription(const char* title, CUtlString* out) const
{
	if (!out)
		return;
	*out = title ? title : "";
	const char* name = GetProxyName();
	// An unnamed proxy shows the title alone.
	if (*name)
	{
		// Z_snprintf is bounded by the buffer size, so a very long name is cut in the description.
		char buffer[300];
		Z_snprintf(buffer, sizeof(buffer), " <%s>", name);
		out->Append(buffer);
	}
}

// The returned pointer refers to a buffer in the node, which the next call overwrites. The text is
// copied there because the local string ends with the method.
const char* CMapProxy::GetDescription() const
{
	CUtlString text;
	FormatDescription("Proxy", &text);
	std::snprintf(m_szDescription, sizeof(m_szDescription), "%s", text.Get());
	return m_szDescription;
}

// Choice -----------------------------------------------------------------------------------------------------------

void CMapProxy::GetCandidates(CUtlVector<CMapNode*>* nodes, CUtlVector<float>* weights)
{
	if (nodes)
		nodes->RemoveAll();
	if (weights)
		weights->RemoveAll();
}

float CMapProxy::GetPickChance(int32 applyProbability) const
{
	// The stored probability counts for a removable proxy when applyProbability is exactly 1. With
	// 0.25 that gives 0.25, while a proxy that isn't removable gets 1 and so isn't left out by
	// chance.
	return (applyProbability == 1 && m_bRemovable) ? m_flProbability : 1.0f;
}

// All queries aimed at requirements have to match, and the first that doesn't ends the test. A
// null configuration, or one without such queries, passes.
bool CMapProxy::MatchesRequirements(const TileFaceConfiguration_t* configuration) const
{
	if (!configuration)
		return true;
	for (const TilePropertyQuery_t& query : configuration->m_Queries)
	{
		if (!(query.m_nTargetTypeFlags & TILE_PROPERTY_TARGET_REQUIREMENTS))
			continue;
		// The configuration's rotation and mirroring go into the test, so requirements are
		// compared as the placement is turned.
		if (!m_TileRequirements.MatchesProperty(configuration->m_nRotation, configuration->m_bMirrored,
				query.m_pszName, query.m_nComponentTypeFlags, query.m_pszValues))
			return false;
	}
	return true;
}

namespace
{
// Candidates as ids for the chooser: each node stands by the index of its first entry, so that a node listed several
// times is one current entry.
void ProxyCandidateIds(const CUtlVector<CMapNode*>& nodes, CUtlVector<int32>* ids)
{
	ids->SetCount(nodes.Count());
	for (int32 i = 0; i < nodes.Count(); ++i)
	{
		// For nodes A, B, A the ids are 0, 1, 0.
		int32 first = i;
		for (int32 j = 0; j < i; ++j)
		{
			if (nodes[j] == nodes[i])
			{
				first = j;
				break;
			}
		}
		(*ids)[i] = first;
	}
}

// Weights missing from a candidate list count as 1.
void ProxyEvenWeights(int32 count, CUtlVector<float>* weights)
{
	// Weights that are already present stay as they are, including extra ones beyond the count.
	while (weights->Count() < count)
		weights->AddToTail(1.0f);
}
} // namespace

// Picks a node for a preview, with the current choice given as a pointer. Null means nothing is to
// be shown: no pick was asked for, the requirements failed, there are no candidates or the picker
// chose none.
CMapNode* CMapProxy::ChooseContents(int32 pickMode, int32 applyProbability,
	const TileFaceConfiguration_t* requirements, CMapNode* current)
{
	if (pickMode == kProxyPickNone)
		return nullptr;
	// Requirements count for a conditional proxy when the caller supplies a configuration.
	// UpdatePreview passes null and so shows contents regardless of them.
	if (requirements && m_bConditional && !MatchesRequirements(requirements))
		return nullptr;
	CUtlVector<CMapNode*> nodes;
	CUtlVector<float> weights;
	GetCandidates(&nodes, &weights);
	if (nodes.Count() == 0)
		return nullptr;
	ProxyEvenWeights(nodes.Count(), &weights);
	CUtlVector<int32> ids;
	ProxyCandidateIds(nodes, &ids);
	// Stays -1 when there is no current node or when it is no longer among the candidates.
	int32 currentId = -1;
	for (int32 i = 0; i < nodes.Count(); ++i)
	{
		if (current && nodes[i] == current)
		{
			currentId = ids[i];
			break;
		}
	}
	const int32 index = PickIdIndex(ids.Base(), weights.Base(), nodes.Count(), pickMode,
		GetPickChance(applyProbability), currentId);
	return index >= 0 && index < nodes.Count() ? nodes[index] : nullptr;
}

// Picks a node for a placed tile, where the earlier choice is known by its stored id and name
// token instead of a pointer. Returns the picked node's id, 0 for nothing, or
// kProxyRequirementsFailed, so a caller can tell a failed requirement from an empty pick.
int32 CMapProxy::ChooseForPlacement(int32 pickMode, int32 applyProbability,
	const TileFaceConfiguration_t* requirements, int32 previousId, uint32 previousToken, CMapNode** chosen)
{
	// Cleared first, so that each early return below leaves the caller with null.
	if (chosen)
		*chosen = nullptr;
	if (pickMode == kProxyPickNone)
	{
		// A proxy that can't be removed has to show something, so a request for no pick turns into
		// keeping the current one.
		if (m_bRemovable)
			return 0;
		pickMode = TILE_PICK_KEEP_CURRENT;
	}
	if (requirements && m_bConditional && !MatchesRequirements(requirements))
		return kProxyRequirementsFailed;
	// Nothing was chosen before if token and id are both 0, or if the token is the one for an
	// empty choice. A token of 0 with id 12 still names an earlier node.
	const bool previousWasNothing = (previousToken == 0 && previousId == 0) ||
		previousToken == static_cast<uint32>(kTileEmptyChoiceToken);
	// An earlier empty choice is kept as such, so a recheck doesn't make contents appear in a spot
	// that was left empty.
	if (pickMode == TILE_PICK_KEEP_CURRENT && m_bRemovable && previousWasNothing)
		return 0;

	CUtlVector<CMapNode*> nodes;
	CUtlVector<float> weights;
	GetCandidates(&nodes, &weights);
	ProxyEvenWeights(nodes.Count(), &weights);
	CMapNode* picked = nullptr;
	// The name is tried before the id, so a named choice is found again even if its node id has
	// changed. A hit skips weights and chance.
	if (pickMode == TILE_PICK_KEEP_CURRENT && previousToken != 0)
	{
		for (CMapNode* node : nodes)
		{
			const char* name = node ? node->GetName() : nullptr;
			// Nodes without a name can't be found this way and are left to the id comparison
			// below.
			if (name && *name && MakeStringToken(name).GetHashCode() == previousToken)
			{
				picked = node;
				break;
			}
		}
	}
	if (!picked && nodes.Count() > 0)
	{
		// These are node ids, unlike the list positions in ChooseContents, because previousId is
		// compared with them. A null entry gets -1.
		CUtlVector<int32> ids;
		ids.SetCount(nodes.Count());
		for (int32 i = 0; i < nodes.Count(); ++i)
			ids[i] = nodes[i] ? nodes[i]->GetNodeID() : -1;
		const int32 index = PickIdIndex(ids.Base(), weights.Base(), nodes.Count(), pickMode,
			GetPickChance(applyProbability), previousId);
		if (index >= 0 && index < nodes.Count())
			picked = nodes[index];
	}
	if (!picked)
		return 0;
	if (chosen)
		*chosen = picked;
	return picked->GetNodeID();
}

// Preview ----------------------------------------------------------------------------------------------------------

CMapProxyInstance* CMapProxy::FindPreviewInstance() const
{
	// Looks at direct children alone and returns the first instance found, so previews nested in
	// the contents aren't mistaken for this proxy's own.
	for (int32 i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (child && child->IsKindOfMapClass("CMapProxyInstance"))
			return static_cast<CMapProxyInstance*>(child);
	}
	return nullptr;
}

namespace
{
// A proxy instance in the proxy's document, added under parent and pointing back at the proxy.
CMapProxyInstance* CreateProxyPreviewInstance(CMapProxy* proxy, CMapNode* parent, bool recordUndo)
{
	CMapDoc* doc = proxy->GetMapDoc();
	if (!doc)
		return nullptr;
	CMapNode* node = CreateMapNodeOfType<CMapProxyInstance>(doc->GetFileId(), "proxy preview", __FILE__, __LINE__);
	auto* instance = node && node->IsKindOfMapClass("CMapProxyInstance") ? static_cast<CMapProxyInstance*>(node)
																		  : nullptr;
	if (!instance)
		return nullptr;
	doc->AddObject(instance, parent);
	instance->SetSourceProxy(proxy);
	if (recordUndo)
		GetActiveHistory()->MarkCreated(instance, 1);
	return instance;
}

// How many preview instances one expansion has made, and whether reaching the limit was reported.
struct ProxyExpansionBudget_t
{
	const CMapNode* m_pContentsRoot = nullptr;
	int32 m_nMade = 0;
	bool m_bReported = false;
};

void ExpandProxiesAtDepth(CMapNode* node, CMapNode* contentsRoot, CMapInstance* parentInstance, bool recordUndo,
	int32 pickMode, int32 applyProbability, const TileFaceConfiguration_t* requirements, int32 depth,
	ProxyExpansionBudget_t* budget);
} // namespace

// Brings the preview in line with m_bShowPreview. An existing preview that should be shown is left
// alone, so repeated calls don't pick new contents.
void CMapProxy::UpdatePreview(bool recordUndo)
{
	CMapProxyInstance* preview = FindPreviewInstance();
	CMapDoc* doc = GetMapDoc();
	if (doc && m_bShowPreview && !preview)
	{
		// Probability is not applied here, so chance does not leave the preview of a removable
		// proxy empty.
		CMapNode* target = ChooseContents(TILE_PICK_RANDOM_OTHER, 0, nullptr, nullptr);
		if (target)
			preview = CreateProxyPreviewInstance(this, this, recordUndo);
		// If there is nothing to show, showPreview is switched off in the else branch, and later
		// calls don't try again until it is set.
		if (preview)
		{
			preview->SetTarget(target);
			// Origin and angles have to be set before the expansion, which places nested previews
			// relative to this instance's local matrix.
			preview->SetOrigin(GetOrigin());
			preview->SetAngles(GetAngles());
			ExpandProxiesInContents(target, target, preview, recordUndo, TILE_PICK_RANDOM_OTHER, 0, nullptr);
			preview->SetSelected(GetSelectionState());
			preview->SetDetailLevel(GetDetailLevel());
		}
		else
			SetShowPreview(false);
	}
	if (!m_bShowPreview && preview)
		RemovePreview();
}

void CMapProxy::RemovePreview()
{
	CMapDoc* doc = GetMapDoc();
	CMapProxyInstance* preview = FindPreviewInstance();
	// The removal is always recorded for undo, whereas creating a preview records it on request.
	if (doc && preview)
		doc->RemoveObject(preview, MAPDOC_REMOVE_RECORD_UNDO);
}

namespace
{
void ExpandProxiesAtDepth(CMapNode* node, CMapNode* contentsRoot, CMapInstance* parentInstance, bool recordUndo,
	int32 pickMode, int32 applyProbability, const TileFaceConfiguration_t* requirements, int32 depth,
	ProxyExpansionBudget_t* budget)
{
	// A proxy without a chosen target passes null down, and its branch ends here.
	if (!node || !contentsRoot)
		return;
	// Contents that lead back to their own proxy would make instances without end.
	if (depth >= kTileMaxPathDepth)
		return;
	// Plain children are walked with an explicit stack: the proxies below them expand at this same depth.
	CUtlVector<CMapNode*> stack;
	// Children are pushed last to first, so they are popped in their own order: A, B, C goes on as
	// C, B, A and A comes off first.
	for (int32 i = node->GetChildCount() - 1; i >= 0; --i)
		stack.AddToTail(node->GetChild(i));
	while (stack.Count() > 0)
	{
		CMapNode* child = stack.Tail();
		stack.RemoveMultipleFromTail(1);
		if (!child)
			continue;
		// A proxy's own children are not pushed. What it shows is reached through its chosen
		// target below.
		if (!child->IsKindOfMapClass("CMapProxy"))
		{
			for (int32 i = child->GetChildCount() - 1; i >= 0; --i)
				stack.AddToTail(child->GetChild(i));
			continue;
		}
		auto* proxy = static_cast<CMapProxy*>(child);
		// Contents whose proxies branch at every level would double the previews per level up to the depth limit.
		if (budget->m_nMade >= kTileMaxPreviewInstances)
		{
			if (!budget->m_bReported)
			{
				budget->m_bReported = true;
				Log_Warning(GetMapDocLogChannel(),
					"Proxy preview of '%s' (node %d): its proxies would show more than %d nodes; the rest are not shown\n",
					budget->m_pContentsRoot->GetName(), budget->m_pContentsRoot->GetNodeID(), kTileMaxPreviewInstances);
			}
			// Leaves this level only. Outer levels stop at their next proxy, quietly, since the
			// flag in the shared budget is already set.
			return;
		}
		// The instance goes under parentInstance and not under the proxy, so the contents being
		// shown are not altered.
		CMapProxyInstance* instance = CreateProxyPreviewInstance(proxy, parentInstance, recordUndo);
		if (!instance)
			continue;
		// Counts instances made, including those that end up without a target.
		++budget->m_nMade;
		matrix3x4_t parentMatrix, rootMatrix, rootInverse, proxyMatrix, temp, placed;
		// Without a parent instance, the contents are placed relative to the identity matrix.
		if (parentInstance)
			parentInstance->GetLocalMatrix(parentMatrix);
		else
			SetIdentityMatrix3x4(parentMatrix);
		contentsRoot->GetLocalMatrix(rootMatrix);
		InvertAffineMatrix3x4(rootMatrix, rootInverse);
		proxy->GetLocalMatrix(proxyMatrix);
		// The result is parent times inverse root times proxy: the proxy's place relative to its
		// contents root, moved to where the parent shows that root. Without rotation, a root at x
		// 10, a proxy at x 14 and a parent at x 100 give 100 - 10 + 14 = 104.
		ConcatMatrices3x4(parentMatrix, rootInverse, temp);
		ConcatMatrices3x4(temp, proxyMatrix, placed);
		CMapNode* target = proxy->ChooseContents(pickMode, applyProbability, requirements, instance->GetTargetNode());
		instance->SetTarget(target);
		// The last column of the matrix holds the position.
		instance->SetOrigin(Vector(placed[0][3], placed[1][3], placed[2][3]));
		instance->SetAngles(MatrixToAngles(placed));
		// The target becomes the new contents root and this instance the new parent, which is why
		// its origin and angles are set before going down.
		ExpandProxiesAtDepth(target, target, instance, recordUndo, pickMode, applyProbability, requirements,
			depth + 1, budget);
	}
}
} // namespace

void ExpandProxiesInContents(CMapNode* node, CMapNode* contentsRoot, CMapInstance* parentInstance, bool recordUndo,
	int32 pickMode, int32 applyProbability, const TileFaceConfiguration_t* requirements)
{
	// Each outside call starts a fresh budget, so several previews don't use up one another's
	// limit.
	ProxyExpansionBudget_t budget;
	budget.m_pContentsRoot = contentsRoot;
	ExpandProxiesAtDepth(
		node, contentsRoot, parentInstance, recordUndo, pickMode, applyProbability, requirements, 0, &budget);
}

// Node operations --------------------------------------------------------------------------------------------------

void CMapProxy::DoTransform(const VMatrix& m, int32 flags)
{
	ApplyTransformedAngles(this, m, flags);
	CMapNode::DoTransform(m, flags);
}

void CMapProxy::SetParent(CMapNode* newParent)
{
	// Read before the base call, which changes the parent.
	CMapNode* old = GetParent();
	CMapNode::SetParent(newParent);
	CMapDoc* doc = GetMapDoc();
	// Compares with the actual parent and not with newParent, so a call that changed nothing
	// doesn't rebind the render data.
	if (old != GetParent() && doc)
		RefreshProxyRenderRegistration(this);
}

void CMapProxy::OnRemovedFromWorld(CMapWorld* world)
{
	CMapProxyInstance* preview = FindPreviewInstance();
	if (preview && !preview->IsDescendantOf(this))
		RemovePreview();
	CMapNode::OnRemovedFromWorld(world);
}

void CMapProxy::RegisterRenderables(CMapDoc* doc)
{
	CMapNode::RegisterRenderables(doc);
	// No preview is built here; the node is handed to the document, and UpdatePreview is called
	// from PostLoadInDocument.
	if (doc)
		doc->DeferUntilLoaded(this);
}

void CMapProxy::PostLoadInDocument()
{
	CMapWorld* world = GetWorld();
	// Proxies in a managed world get no preview of their own from loading.
	if (world && !world->IsManagedWorld())
		UpdatePreview(true);
}

void CMapProxy::OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap)
{
	CMapNode::OnClone(clone, list, cloneMap);
	if (!clone || !clone->IsKindOfMapClass("CMapProxy"))
		return;
	CMapWorld* world = clone->GetWorld();
	// The clone needs its own preview, as the preview handle isn't copied. No undo step is
	// recorded for it here.
	if (world && !world->IsManagedWorld())
		static_cast<CMapProxy*>(clone)->UpdatePreview(false);
}

void CMapProxy::PostPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap)
{
	CMapNode::PostPaste(pasted, cloneMap);
	if (pasted && pasted->IsKindOfMapClass("CMapProxy"))
		static_cast<CMapProxy*>(pasted)->UpdatePreview(false);
}

// Writes the values directly instead of through the setters, so no description or attribute list
// event is posted from here. The preview handle is left out, and a source that isn't a proxy gets
// just the base copy.
void CMapProxy::CopyFrom(CMapNode* other, int32 flags)
{
	if (other && other != this && other->IsKindOfMapClass("CMapProxy"))
	{
		auto* proxy = static_cast<CMapProxy*>(other);
		SetValue("proxyName", proxy->GetProxyName());
		SetValue("probability", proxy->m_flProbability);
		SetValue("contentsDeform", proxy->m_bContentsDeform);
		SetValue("alwaysOrientUp", proxy->m_bAlwaysOrientUp);
		SetValue("conditional", proxy->m_bConditional);
		m_TileRequirements.CopyFrom(proxy->m_TileRequirements);
		SetValue("removable", proxy->m_bRemovable);
		SetValue("showPreview", proxy->m_bShowPreview);
	}
	CMapNode::CopyFrom(other, flags);
}

void CMapProxy::RebuildHelpers(bool flags)
{
	if (IsDeleted())
		return;
	CMapWorld* world = GetWorld();
	// Managed worlds show no helpers, just as they get no preview on load.
	if (!world || world->IsManagedWorld())
		return;
	CGameDataHelper helper;
	helper.m_Name = "editorModel";
	helper.m_Parameters.AddToTail(CUtlString("models/editor/proxy_helper.zmdl"));
	CreateHelperByName(&helper, flags ? 1 : 0);
	// The requirement helpers appear for conditional proxies alone, since ChooseContents and
	// ChooseForPlacement ignore the requirements of others.
	if (m_bConditional && GetMapDoc())
		m_TileRequirements.RebuildPropertyHelpers(flags ? 1 : 0);
}

// ITilePropertyNode ------------------------------------------------------------------------------------------------

CMapTileSet* CMapProxy::GetTileSet(int32 /*index*/)
{
	// Walks up the parents and returns the nearest enclosing tile set, or null when the proxy
	// isn't inside one. The index plays no part.
	for (CMapNode* node = GetParent(); node; node = node->GetParent())
	{
		if (node->IsKindOfMapClass("CMapTileSet"))
			return static_cast<CMapTileSet*>(node);
	}
	return nullptr;
}

CTilePropertySet* CMapProxy::GetTilePropertySet(int32 index)
{
	// A proxy has a single property set, so any index other than 0 gives null.
	return index == 0 ? &m_TileRequirements : nullptr;
}

CBaseHelper* CMapProxy::CreatePropertyHelper(int32 index, const CGameDataHelper* helper, int32 flags)
{
	return index == 0 ? CreateHelperByName(helper, flags) : nullptr;
}

void CMapProxy::GetBaseSize(Vec2D<float>* out)
{
	// A proxy has no footprint of its own and reports a zero size.
	if (out)
	{
		out->x = 0.0f;
		out->y = 0.0f;
	}
}
