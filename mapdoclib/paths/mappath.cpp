// The path entity: identity, settings and their attributes, node lookup, class metadata, invalidation and the
// deferred frame update, node creation and the description.
#include <mapdoclib/paths/mappath.h>

#include "pathkindnames.h"

#include "../entities/mapentityclass.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <cmath>
#include <cstdio>
#include <string>

// Holds a path's settings, finds and creates the nodes among its children, and gathers changes
// into one deferred update. Setters, child changes and node edits meet in InvalidatePath, which
// marks the path dirty and queues it with the document; FrameUpdateNode then brings helpers,
// exported vertex data and the description up to date. The order of the path is the order of its
// path node children, and the lookups here list them afresh rather than keep them. The entity
// class's metadata decides whether a loop is allowed, which interpolation is the default and which
// classes the nodes get.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapPath, CMapPath, CMapEntity, 0)

namespace
{
template <typename T>
using PathGetSet_t = CConcreteToolAttrGetSet<T, CMapPath>;

const char* const kDefaultPathNodeClass = "path_node_generic";

// "default_interpolation" texts and the types they select.
struct PathInterpolationName_t
{
	const char* m_pszName;
	int32 m_nType;
};
const PathInterpolationName_t s_PathInterpolationNames[] = {
	{"linear", PATH_INTERPOLATION_TYPE_LINEAR},
	{"spline", PATH_INTERPOLATION_TYPE_SPLINE},
	{"bezier", PATH_INTERPOLATION_TYPE_BEZIER},
};
} // namespace

// Identity ------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapPath::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapPath", "CMapEntity", &CreateMapNodeOfType<CMapPath>);
	// The comma expression makes the set-up calls part of a static's initialisation, so they run
	// once however often the info is asked for.
	static const bool s_bNamed = (s_Info.SetDisplayName("Path").AddNodeKind(10), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapPathRegistration(&CMapPath::GetClassInfo);

CMapPath* CMapPath::CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine)
{
	// Null when creation gives nothing or an element that is no CMapPath, so callers must check
	// the result.
	return dynamic_cast<CMapPath*>(CreateMapNodeElement(GetStaticTypeSymbol(), name, file, creatingFile, creatingLine));
}

CMapPath* CreateMapPath(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine)
{
	return CMapPath::CreateNode(file, name, creatingFile, creatingLine);
}

bool CMapPath::IsKindOfMapClass(const char* className) const
{
	return PathKindNameMatches("CMapPath", className, false);
}

bool CMapPath::IsKindOfMapClassByName(const char* className) const
{
	return PathKindNameMatches("CMapPath", className, true);
}

void CMapPath::OnConstruction()
{
	CMapEntity::OnConstruction();
	// The fields are written directly: the setters would invalidate a path that is still being
	// constructed.
	m_InterpolationType = PATH_INTERPOLATION_TYPE_SPLINE;
	m_bClosedLoop = false;
	m_flParticleSnapshotSpacing = 16.0f;
	m_bFrameUpdateQueued = false;
}

// Attributes ----------------------------------------------------------------------------------------------------------

IToolAttr_Table* CMapPath::GetClassToolAttrTable()
{
	return CMapEntity::GetClassToolAttrTable();
}

void CMapPath::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapPath(out);
}

void CMapPath::GetAttributeTable_CMapPath(CUtlVector<IBaseToolAttr*>* out)
{
	// One set of attributes serves all paths, which is why the accessors take the path as an
	// argument. Being static, the pointers handed out stay valid after the call.
	static PathGetSet_t<int32> s_Type(
		"interpolationType", [](CMapPath* p) { return p->GetInterpolationType(); },
		[](CMapPath* p, int32 v) { p->SetInterpolationType(v); });
	static PathGetSet_t<bool> s_Closed(
		"closedLoop", [](CMapPath* p) { return p->IsClosedLoop(); }, [](CMapPath* p, bool v) { p->SetClosedLoop(v); });
	static PathGetSet_t<float> s_Spacing(
		"particleSnapshotSpacing", [](CMapPath* p) { return p->GetParticleSnapshotSpacing(); },
		[](CMapPath* p, float v) { p->SetParticleSnapshotSpacing(v); });
	// Runs on the first call only; otherwise each request for the table would add the three
	// choices again.
	static const bool s_bSetUp = [] {
		s_Type.m_DisplayName = "Path Type";
		s_Type.AddChoice("Linear", PATH_INTERPOLATION_TYPE_LINEAR, "");
		s_Type.AddChoice("Spline", PATH_INTERPOLATION_TYPE_SPLINE, "");
		s_Type.AddChoice("Piecewise Bezier", PATH_INTERPOLATION_TYPE_BEZIER, "");
		s_Type.m_pfnIsHiddenByDefault = [](CMapPath* p) { return p->GetClassMetadataBool("hide_interpolation_type"); };
		s_Closed.m_DisplayName = "Closed Loop";
		s_Closed.m_pfnIsHiddenByDefault = [](CMapPath* p) { return !p->SupportsLoop(); };
		s_Spacing.m_DisplayName = "Particle Snapshot Spacing";
		// The range belongs to the attribute alone: SetParticleSnapshotSpacing takes any value it
		// is given.
		s_Spacing.SetFloatRange(1.0f, 100.0f, 0.0f);
		// Shown only for a generic path, one whose class name is empty.
		s_Spacing.m_pfnIsHiddenByDefault = [](CMapPath* p) { return *p->GetClassName() != '\0'; };
		return true;
	}();
	(void)s_bSetUp;
	IBaseToolAttr* all[] = {&s_Type, &s_Closed, &s_Spacing};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}

// Settings ------------------------------------------------------------------------------------------------------------

void CMapPath::SetInterpolationType(int32 type)
{
	if (type == m_InterpolationType)
		return;
	m_InterpolationType = type;
	// The nodes draw tangent handles only under a piecewise Bezier path.
	if (CMapDoc* doc = GetMapDoc())
	{
		CUtlVector<CMapPathNode*> nodes;
		GetPathNodes(&nodes);
		for (CMapPathNode* node : nodes)
		{
			// Off and on again, so that each node's registration is made anew under the type
			// already stored above.
			node->UnregisterRenderables(doc);
			node->RegisterRenderables(doc);
		}
	}
	InvalidatePath();
}

void CMapPath::SetClosedLoop(bool closed)
{
	if (closed == m_bClosedLoop)
		return;
	m_bClosedLoop = closed;
	InvalidatePath();
}

void CMapPath::SetParticleSnapshotSpacing(float spacing)
{
	if (spacing == m_flParticleSnapshotSpacing)
		return;
	m_flParticleSnapshotSpacing = spacing;
	// Only the exported samples depend on the spacing: a snapshot made of them follows at once.
	RefreshExportedVertexData();
}

// Never returns null: no class, no such key and a null text all give "", so callers may read the
// first character unchecked.
const char* CMapPath::GetClassMetadataString(const char* key) const
{
	const CGameDataClass* gameClass = GetClass();
	if (!gameClass)
		return "";
	KeyValues3* value = const_cast<KeyValues3&>(gameClass->GetMetaData()).FindMemberNoHint(key);
	const char* text = value ? value->GetString("") : "";
	return text ? text : "";
}

bool CMapPath::GetClassMetadataBool(const char* key) const
{
	return ClassMetadataBool(GetClass(), key);
}

bool CMapPath::SupportsLoop() const
{
	return GetClassMetadataBool("supports_loop");
}

bool CMapPath::IsEffectivelyClosed(int nodeCount) const
{
	// The flag alone does not close a path. With one node, 1 > 1 fails and the path stays open;
	// with a class that lacks supports_loop the flag is kept but has no effect. Callers rely on
	// the count test when they take the first or last node without checking for an empty list.
	return m_bClosedLoop && nodeCount > 1 && SupportsLoop();
}

// Nodes ---------------------------------------------------------------------------------------------------------------

void CMapPath::GetPathNodes(CUtlVector<CMapPathNode*>* out) const
{
	// Whatever the caller had in the list is dropped. Children of other classes are skipped, so an
	// index in this list is not a child index.
	out->RemoveAll();
	// The children lie apart in memory and are often cold: all of them are asked for at once, so that their reads
	// overlap instead of each waiting in the class checks below.
	for (const DmElementHandle_t handle : GetChildHandles())
		__builtin_prefetch(g_pDataModel->GetElement(handle));
	for (int i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (child && child->IsKindOfMapClass("CMapPathNode"))
			out->AddToTail(static_cast<CMapPathNode*>(child));
	}
}

int CMapPath::GetPathNodeIndex(const CMapPathNode* node) const
{
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	for (int i = 0; i < nodes.Count(); ++i)
	{
		if (nodes[i] == node)
			return i;
	}
	return -1;
}

CMapPathNode* CMapPath::GetNextPathNode(const CMapPathNode* node, bool wrap) const
{
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	const int index = GetPathNodeIndex(node);
	if (index >= 0 && index + 1 < nodes.Count())
		return nodes[index + 1];
	// Past the end: with three nodes and index 2, 2 + 1 < 3 fails, and a closed path goes on to
	// nodes[0].
	if (wrap && GetClass() && IsEffectivelyClosed(nodes.Count()))
		return nodes[0];
	return nullptr;
}

CMapPathNode* CMapPath::GetPreviousPathNode(const CMapPathNode* node, bool wrap) const
{
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	const int index = GetPathNodeIndex(node);
	if (index > 0)
		return nodes[index - 1];
	// Only the first node wraps to the tail; a node that is not on this path has index -1 and gets
	// null.
	if (index == 0 && wrap && GetClass() && IsEffectivelyClosed(nodes.Count()))
		return nodes.Tail();
	return nullptr;
}

// Needs a path that is in a document, and returns null without one. The new node goes after the
// last path node.
CMapPathNode* CMapPath::CreatePathNode(CMapPathNode* templateNode)
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return nullptr;
	CMapPathNode* node = CreateMapPathNode(GetFileId(), nullptr, "mapdoclib/mappath", 1567);
	if (!node)
		return nullptr;
	// Copied before the order key and the class are set, so that those set below replace whatever
	// the template brought along.
	if (templateNode)
		node->CopyFrom(templateNode, 0);

	// After the last path node: [k0 + 1], or [0] when there is none or its key is empty.
	CPathNodeOrderKey key{0};
	// Searched from the end, so the first path node met is the last one; other children behind it
	// do not matter.
	for (int i = GetChildCount() - 1; i >= 0; --i)
	{
		CMapNode* child = GetChild(i);
		if (child && child->IsKindOfMapClass("CMapPathNode"))
		{
			const CPathNodeOrderKey& last = static_cast<CMapPathNode*>(child)->GetOrderKey();
			if (!last.IsEmpty())
			{
				// Only the first element counts: after a last key of [3, 5] the new key is [4],
				// which sorts behind every key that starts with 3.
				CPathNodeOrderKey first{last.Element(0)};
				key = CPathNodeOrderKey::MakeKeyBetween(first, CPathNodeOrderKey());
			}
			break;
		}
	}
	// The key must be in place before the node joins the path, since OnChildAdded takes the
	// child's key into the bound.
	node->SetOrderKey(key);
	doc->AddObject(node, this);

	// Set after the node is added, so that it wins over the class OnChildAdded applies through
	// ApplyPathNodeClass. Without this metadata that class stays.
	const char* nodeClass = GetClassMetadataString("node_entity_class");
	if (*nodeClass)
		node->SetClassName(nodeClass, false);
	MarkRenderDirty(1);
	return node;
}

void CMapPath::ApplyPathNodeClass(CMapPathNode* node) const
{
	const char* wanted = GetClassMetadataString("path_node_class");
	if (!*wanted)
		wanted = kDefaultPathNodeClass;
	// A node that already has the class, in whatever case, is left alone, which spares it a
	// needless class change.
	if (Z_stricmp_fast(node->GetClassName(), wanted) != 0)
		node->SetClassName(wanted, false);
}

void CMapPath::OnPathNodeChanged(CMapPathNode* node)
{
	// Only the first path node moves the path: the children are looked at up to it, not listed, since a drag of a
	// whole path tells the path once per node.
	CMapPathNode* first = nullptr;
	for (int i = 0; i < GetChildCount() && !first; ++i)
	{
		CMapNode* child = GetChild(i);
		if (child && child->IsKindOfMapClass("CMapPathNode"))
			first = static_cast<CMapPathNode*>(child);
	}
	// The plain setter: the children must not move with the path origin.
	if (first && first == node)
		CMapNode::SetOrigin(node->GetOrigin());
	// Done for any node, not just the first: each one shapes the curve.
	InvalidatePath();
}

void CMapPath::InvalidatePath()
{
	NotifyDocumentChanged(2);
	MarkRenderDirty(1);
	// Many changes share one update: moving 50 nodes comes here 50 times but registers the path
	// once, until FrameUpdateNode clears the flag.
	if (m_bFrameUpdateQueued)
		return;
	if (CMapDoc* doc = GetMapDoc())
	{
		doc->RegisterFrameUpdateNode(this);
		// Set only once a document has taken the registration. A path without one stays unqueued,
		// so a later change can still register it.
		m_bFrameUpdateQueued = true;
	}
}

int32 CMapPath::FrameUpdateNode()
{
	if (m_bFrameUpdateQueued)
	{
		for (CBaseHelper* helper : GetHelpers())
			helper->OnPathUpdated();
		RefreshExportedVertexData();
		// The length in the description changed.
		EventMapNodeDescriptionChanged_t changed;
		changed.m_pNode = this;
		DispatchNodeEvent(changed);
	}
	// Cleared only after the updates, so an InvalidatePath call made from within them does not
	// register the path a second time.
	m_bFrameUpdateQueued = false;
	return 0x01;
}

bool CMapPath::HasStaticCollision() const
{
	// A radius that is no finite number (the key is the map file's text) gives no tube to collide with.
	const float radius = GetKeyValueFloat("radius", 0.0f);
	// NaN already fails the comparison with 0, but infinity passes it, so the finite test is
	// needed as well.
	return GetKeyValueInt("static_collision", 0) > 0 && radius > 0.0f && std::isfinite(radius);
}

bool CMapPath::AnyPathNodeSelected() const
{
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	for (const CMapPathNode* node : nodes)
	{
		if (node->IsSelected())
			return true;
	}
	return false;
}

bool CMapPath::AlwaysHitTest() const
{
	const CEditorOptions& options = GetEditorOptions();
	if (options.GetShowHelpers() && !options.GetShowGameObjectsOnly())
		return true;
	// The node search comes last because it walks all children; the cheaper answers often make it
	// unnecessary.
	return IsSelected() || GetClassMetadataBool("always_hit_test") || AnyPathNodeSelected();
}

// Node overrides ------------------------------------------------------------------------------------------------------

bool CMapPath::IsSelectedForHitTest()
{
	// A path counts as selected while any of its nodes is.
	return IsSelected() || AnyPathNodeSelected();
}

void CMapPath::OnChildAdded(CMapNode* child)
{
	CMapEntity::OnChildAdded(child);
	// One child more than the bound was taken at: the bound takes in the new node's key.
	if (m_nNodeKeyBoundChildCount >= 0 && m_nNodeKeyBoundChildCount + 1 == GetChildCount())
	{
		// A negative count means that no bound is held. A bound taken at 4 children is carried on
		// only if there are now exactly 5; any other difference means that changes were missed,
		// and it is forgotten.
		m_nNodeKeyBoundChildCount = GetChildCount();
		if (child && child->IsKindOfMapClass("CMapPathNode") &&
			m_NodeKeyBound.IsLessThan(static_cast<CMapPathNode*>(child)->GetOrderKey()))
			m_NodeKeyBound = static_cast<CMapPathNode*>(child)->GetOrderKey();
	}
	else
	{
		ForgetNodeKeyBound();
	}
	if (child && child->IsKindOfMapClass("CMapPathNode"))
		ApplyPathNodeClass(static_cast<CMapPathNode*>(child));
	InvalidatePath();
}

void CMapPath::OnChildRemoved(CMapNode* child)
{
	CMapEntity::OnChildRemoved(child);
	// A removed key leaves the bound above every remaining one.
	if (m_nNodeKeyBoundChildCount >= 0 && m_nNodeKeyBoundChildCount - 1 == GetChildCount())
		m_nNodeKeyBoundChildCount = GetChildCount();
	else
		ForgetNodeKeyBound();
	InvalidatePath();
}

void CMapPath::CopyFrom(CMapNode* other, int32 flags)
{
	CMapEntity::CopyFrom(other, flags);
	if (other && other->IsKindOfMapClass("CMapPath"))
	{
		const CMapPath* path = static_cast<const CMapPath*>(other);
		// Written without the setters, so these assignments queue no update. The queued flag is
		// not copied, as it tells of this path's own registration.
		m_InterpolationType = path->m_InterpolationType;
		m_bClosedLoop = path->m_bClosedLoop;
		m_flParticleSnapshotSpacing = path->m_flParticleSnapshotSpacing;
	}
}

void CMapPath::SetClassName(const char* name, bool skipHelpers)
{
	// A copy, because the base call below replaces the name that GetClassName returns.
	const CUtlString previous = GetClassName();
	CMapEntity::SetClassName(name, skipHelpers);
	if (Z_stricmp_fast(previous.Get(), GetClassName()) == 0)
		return;
	if (GetClass())
	{
		const char* interpolation = GetClassMetadataString("default_interpolation");
		// A missing or unknown text matches no row and leaves the current type as it is.
		for (const PathInterpolationName_t& row : s_PathInterpolationNames)
		{
			if (Z_stricmp_fast(interpolation, row.m_pszName) == 0)
			{
				SetInterpolationType(row.m_nType);
				break;
			}
		}
	}
	// The class wanted for the nodes comes from the path's class, so every node is checked again
	// after a change.
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	for (CMapPathNode* node : nodes)
		ApplyPathNodeClass(node);
}

const char* CMapPath::GetDescription() const
{
	const char* className = GetClassName();
	std::string text = *className ? std::string("Path: ") + className : std::string("Generic Path");
	char length[64];
	// The length is computed anew on every call. Even the largest float takes 39 digits before the
	// point, so the text fits the buffer.
	std::snprintf(length, sizeof(length), " Length: %.2f", CalcPathLength());
	text += length;
	const char* targetName = GetTargetName();
	if (targetName && *targetName)
		text += std::string(" <") + targetName + ">";
	// Kept in a member so that the returned pointer outlives this call; the next call replaces the
	// text.
	m_PathDescription = text.c_str();
	return m_PathDescription.Get();
}
