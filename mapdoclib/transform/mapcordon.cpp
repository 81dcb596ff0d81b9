// The cordon node: a box registered with the document's cordon registry, drawn as an outline with a helper model.
#include <mapdoclib/transform/mapcordon.h>

#include "helpermodelinstance.h"

#include <datamodel/dmelementfactory.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/render/dravikmodelinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/color.h>
#include <toolrenderutils/toolrendercontext.h>

// Keeps a box in step with the document's cordon registry and a helper model, draws both, and
// tests nodes against the box. RegisterRenderables enters the cordon in the registry and creates
// the model, and UnregisterRenderables undoes both. In between, transforms, new parents and
// visibility changes are reported to the registry, which is looked up through the document each
// time, so a cordon without a document reports nothing. The outline and the node test share the
// same local corners and local matrix.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapCordon, CMapCordon, CMapBox, 0)

const CMapClassInfo& CMapCordon::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapCordon", "CMapBox", &CMapCordon::CreateNode);
	// The comma expression lets a static initialiser set the display name, so it happens once and
	// not on every call.
	static const bool s_bNamed = (s_Info.SetDisplayName("Cordon"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapCordonRegistration(&CMapCordon::GetClassInfo);

CMapNode* CMapCordon::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeOfType<CMapCordon>(file, name, fileName, line);
}

CMapCordon::~CMapCordon()
{
	ReleaseHelperModel();
}

void CMapCordon::OnConstruction()
{
	CMapBox::OnConstruction();
	// Since a box's size is its scales, a new cordon starts as a cube with edges of DEFAULT_SIZE,
	// reaching half of that to each side of its origin.
	StorePointScales(Vector(DEFAULT_SIZE, DEFAULT_SIZE, DEFAULT_SIZE));
}

void CMapCordon::ReleaseHelperModel()
{
	// The cordon owns the model. Clearing the pointer makes a second call harmless, as when the
	// destructor runs after UnregisterRenderables.
	delete m_pHelperModel;
	m_pHelperModel = nullptr;
}

CCordonMgr* CMapCordon::GetCordonRegistry() const
{
	CMapDoc* doc = GetMapDoc();
	return doc ? &doc->GetCordonMgr() : nullptr;
}

// Reports to the registry ---------------------------------------------------------------------------------------------

void CMapCordon::DoTransform(const VMatrix& m, int32 flags)
{
	// The base runs first so that the model and the registry see the new origin and scales.
	CMapBox::DoTransform(m, flags);
	if (m_pHelperModel)
	{
		m_pHelperModel->SetOrigin(GetOrigin());
		// The model keeps its own size however large the box becomes.
		m_pHelperModel->SetScale(Vector(1.0f, 1.0f, 1.0f));
	}
	if (CCordonMgr* registry = GetCordonRegistry())
		registry->NotifyCordonChanged(this, MAP_CORDON_TRANSFORMED);
}

void CMapCordon::SetParent(CMapNode* newParent)
{
	// The parent is changed before the registry lookup, so the document and the detached state are
	// those of the new place in the tree.
	CMapBox::SetParent(newParent);
	if (CCordonMgr* registry = GetCordonRegistry(); registry && !IsDetachedFromDocument())
		registry->NotifyCordonChanged(this, MAP_CORDON_ADDED);
}

void CMapCordon::SetVisible(bool visible)
{
	CMapBox::SetVisible(visible);
	if (CCordonMgr* registry = GetCordonRegistry())
		registry->NotifyCordonChanged(this, MAP_CORDON_VISIBILITY);
}

void CMapCordon::RegisterRenderables(CMapDoc* doc)
{
	CMapBox::RegisterRenderables(doc);
	// The registry adds a cordon once and reports it when it is in a world and not detached.
	if (doc)
		doc->GetCordonMgr().AddCordon(this, this);
	// Registering twice would otherwise leak the first model.
	ReleaseHelperModel();
	CResourceNameTyped name;
	name.SetName(HELPER_MODEL);
	m_pHelperModel = CreateHelperModelInstance(this, name, "MergedModelHelper", GetOrigin());
}

void CMapCordon::UnregisterRenderables(CMapDoc* doc)
{
	// The registry was handed a pointer to this cordon, so the entry has to go before the node
	// does.
	if (doc)
		doc->GetCordonMgr().RemoveCordon(this);
	CMapBox::UnregisterRenderables(doc);
	ReleaseHelperModel();
}

// The property panel ---------------------------------------------------------------------------------------------------

namespace
{
// The pointer is cast unchecked: the caller must pass a CUtlString.
bool GetCordonName(CMapNode* node, void* out)
{
	*static_cast<CUtlString*>(out) = node->GetName();
	return true;
}

bool SetCordonName(CMapNode* node, const void* value)
{
	const CUtlString* name = static_cast<const CUtlString*>(value);
	// A null value or a null string becomes an empty name.
	node->SetName(name && name->Get() ? name->Get() : "");
	return true;
}

MapNodePropertyDescriptor_t MakeCordonNameField()
{
	MapNodePropertyDescriptor_t field;
	field.m_pszName = "Cordon Name";
	field.m_EditorInfo.m_nVariableType = 5;
	field.m_EditorInfo.m_DisplayName = "Cordon Name";
	field.m_pfnGet = &GetCordonName;
	field.m_pfnSet = &SetCordonName;
	return field;
}
} // namespace

const MapNodeExtraAttributeList_t* CMapCordon::GetExtraAttributeList() const
{
	// Both objects are static because the caller receives a pointer to the list, which in turn
	// points at the fields. The count of 1 is written by hand and must follow the array.
	static const MapNodePropertyDescriptor_t s_Fields[] = {MakeCordonNameField()};
	static const MapNodeExtraAttributeList_t s_List{s_Fields, 1, nullptr};
	return &s_List;
}

// Drawing ------------------------------------------------------------------------------------------------------------------

void CMapCordon::Render(CToolRenderContext* context)
{
	if (!context)
		return;
	CMapDoc* doc = GetMapDoc();
	CMapRootElement* root = doc ? doc->GetRootElement() : nullptr;
	// With a document, an unselected cordon is drawn only while cordoning is on. Without a
	// document this test never hides it.
	const bool cordoning = root && root->m_bIsCordoning;
	if (doc && !cordoning && !IsSelected())
		return;

	if (m_pHelperModel)
	{
		// Set at each draw too, so a move that did not pass through DoTransform still shows. The
		// model is drawn before the local matrix is pushed, because this origin already places it.
		m_pHelperModel->SetOrigin(GetOrigin());
		m_pHelperModel->SetRenderParameters(nullptr);
		m_pHelperModel->Render(context);
	}

	const Vector mins = GetLocalMins();
	const Vector maxs = GetLocalMaxs();
	matrix3x4_t local;
	GetLocalMatrix(local);
	context->PushTransformConcat(local);
	context->PushRenderMode(11);
	context->SetLineThickness(3.0f);
	context->SetColor(IsSelected() ? Color(255, 255, 0, 255).GetRawColor() : Color(255, 0, 0, 255).GetRawColor());
	context->DrawBox(mins, maxs);
	context->PopRenderMode();
	context->PopTransform();

	// The pick shapes: the helper's box about the origin and the outline, wider.
	context->BeginPicking(static_cast<IHitTestable*>(this), 0, nullptr);
	context->PushRenderMode(31);
	if (m_pHelperModel)
	{
		Vector helperMins, helperMaxs;
		m_pHelperModel->GetBounds(helperMins, helperMaxs);
		// The helper's bounds are offset by hand and drawn before the local matrix is pushed, so
		// this pick box stays aligned to the outer axes and does not turn with the cordon.
		context->DrawBox(GetOrigin() + helperMins, GetOrigin() + helperMaxs);
	}
	context->PushTransformConcat(local);
	context->SetLineThickness(8.0f);
	context->DrawBox(mins, maxs);
	context->PopTransform();
	context->PopRenderMode();
	context->EndPicking();
}

// The cordon test --------------------------------------------------------------------------------------------------------------

bool CMapCordon::IntersectsNode(const CMapNode* node) const
{
	if (!node)
		return false;
	CMapNode* tested = const_cast<CMapNode*>(node);
	const Vector mins = GetLocalMins();
	const Vector maxs = GetLocalMaxs();
	matrix3x4_t cordon;
	GetLocalMatrix(cordon);
	// Outside an instance target the node and the cordon share a space, so the cordon's own matrix
	// will do.
	if (!CMapNode::IsInsideInstanceTarget(node, 0))
		return tested->IntersectsOrientedBox(cordon, mins, maxs);

	// Seen through instances: the cordon carried into each instance's space (origin and angles only).
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(node, &paths, 0);
	for (const CMapInstancePath& path : paths)
	{
		matrix3x4_t toDocument, fromDocument, carried, rigid;
		path.GetTransform(toDocument);
		// A matrix that cannot be inverted, such as one scaled to zero on an axis, offers no way
		// back into the instance's space, so that path is skipped.
		if (!InvertMatrix3x4General(toDocument, fromDocument))
			continue;
		// If an instance shifts its content by 100 along X, a cordon at 150 is carried to 50,
		// where the node itself is stored. One hit among the paths is enough.
		ConcatMatrices3x4(fromDocument, cordon, carried);
		SplitMatrixScale(carried, rigid);
		if (tested->IntersectsOrientedBox(rigid, mins, maxs))
			return true;
	}
	return false;
}

bool CMapCordon::ContainsNode(const CMapNode* node) const
{
	// A node that cordons do not cull counts as contained wherever it lies. The box test runs only
	// for the others.
	return node && (!node->IsCulledByCordons() || IntersectsNode(node));
}
