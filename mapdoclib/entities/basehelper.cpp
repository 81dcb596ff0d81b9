// The base of the entity helpers: owner by handle, render binding, visibility and the owner's answers.
#include <mapdoclib/entities/basehelper.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/entitylightexport.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/particlehelper.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <toolrenderutils/toolrenderitem.h>

namespace
{
// Has static storage because GetOwnerOrigin returns it by reference when there is no owner.
const Vector g_vZero(0.0f, 0.0f, 0.0f);

// Registered before main, so every document finds the helper kinds.
const bool g_bHelperKindsRegistered = (RegisterEntityHelperKinds(), InstallEntityLightExport(),
	CParticleHelper::RegisterHelperKind(), true);
} // namespace

namespace
{
// Counts helpers from constructor to destructor. It is atomic because helpers may be made on
// several threads.
std::atomic<int32> g_nLiveHelpers{0};

// The ticking helpers, oldest first. Helpers may be made on worker threads, so the list has a lock.
std::mutex g_TickingLock;
// The ends of a doubly linked list threaded through the helpers themselves. Both are null when it
// is empty, and g_TickingLock guards them and the link members.
CBaseHelper* g_pFirstTicking = nullptr;
CBaseHelper* g_pLastTicking = nullptr;
} // namespace

int32 CBaseHelper::GetLiveCount()
{
	// Relaxed order is enough for a bare count, as no other data is published through it.
	return g_nLiveHelpers.load(std::memory_order_relaxed);
}

bool CBaseHelper::AnyTickingHelper()
{
	std::lock_guard<std::mutex> lock(g_TickingLock);
	return g_pFirstTicking != nullptr;
}

// Appends to the list without clearing it. The caller gets plain pointers and works on them after
// the lock is released, so a helper may join or leave meanwhile, but must stay alive while the
// copy is in use.
void CBaseHelper::CollectTickingHelpers(CUtlVector<CBaseHelper*>& out)
{
	std::lock_guard<std::mutex> lock(g_TickingLock);
	for (CBaseHelper* helper = g_pFirstTicking; helper; helper = helper->m_pNextTicking)
		out.AddToTail(helper);
}

void CBaseHelper::JoinTicks()
{
	std::lock_guard<std::mutex> lock(g_TickingLock);
	// Joining twice would link the helper to itself, so a second call does nothing.
	if (m_bTicking)
		return;
	m_bTicking = true;
	m_pPrevTicking = g_pLastTicking;
	m_pNextTicking = nullptr;
	(g_pLastTicking ? g_pLastTicking->m_pNextTicking : g_pFirstTicking) = this;
	g_pLastTicking = this;
}

// A null previous link marks the head and a null next link the tail, so the list ends are updated
// in place of the missing neighbour. With A, B, C, removing B joins A to C; removing A makes B the
// first.
void CBaseHelper::LeaveTicks()
{
	std::lock_guard<std::mutex> lock(g_TickingLock);
	if (!m_bTicking)
		return;
	(m_pPrevTicking ? m_pPrevTicking->m_pNextTicking : g_pFirstTicking) = m_pNextTicking;
	(m_pNextTicking ? m_pNextTicking->m_pPrevTicking : g_pLastTicking) = m_pPrevTicking;
	m_pPrevTicking = m_pNextTicking = nullptr;
	m_bTicking = false;
}

CBaseHelper::CBaseHelper()
{
	g_nLiveHelpers.fetch_add(1, std::memory_order_relaxed);
	(void)g_bHelperKindsRegistered;
}

CBaseHelper::CBaseHelper(CMapNode* owner)
{
	g_nLiveHelpers.fetch_add(1, std::memory_order_relaxed);
	(void)g_bHelperKindsRegistered;
	SetOwner(owner);
}

CBaseHelper::~CBaseHelper()
{
	// A destroyed helper left in the list would leave its neighbours or the list ends pointing at
	// freed memory. The call does nothing for a helper that isn't ticking.
	LeaveTicks();
	g_nLiveHelpers.fetch_sub(1, std::memory_order_relaxed);
	// The data model may already be gone at shutdown, and then there is no reference left to drop.
	if (g_pDataModel)
		RemoveElementReference(m_hOwner, 0);
	m_hOwner = DMELEMENT_HANDLE_INVALID;
}

// Render callbacks -----------------------------------------------------------------------------------------------------

void CBaseHelper::GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind)
{
	// Cleared before the owner is looked up, so a helper without an owner reports no items instead
	// of the previous ones.
	items.RemoveAll();
	if (CMapNode* owner = GetOwnerNode())
		owner->GatherRenderItems(items, view, updateKind);
}

void CBaseHelper::RenderFrame(CToolRenderContext* context)
{
	// The test asks the renderable and not m_bVisible, so a helper that is wanted visible but not
	// yet bound is still skipped.
	if (!m_Renderable.IsBound() || !m_Renderable.IsVisible())
	{
		OnRenderSkipped();
		return;
	}
	// The data is brought up to date before drawing, and PostRender follows the drawing. A skipped
	// frame runs none of the three.
	UpdateRenderData(context);
	Render(context);
	PostRender(context);
}

// Document membership -------------------------------------------------------------------------------------------------

void CBaseHelper::OnAddedToDocument(CMapDoc* doc)
{
	// Keeps bit 0x8 of the document's flags for ComputeVisible: flags 0x0A set it, 0x07 or a null
	// document clear it.
	m_bSuppressEditorOnly = doc && (doc->GetFlags() & 0x8) != 0;
	if (CToolRenderableWorld* world = doc ? doc->GetRenderableWorld() : nullptr)
	{
		m_Renderable.Bind(this, world);
		// Visibility may have been chosen before there was a renderable world, so the stored state
		// is applied after binding.
		m_Renderable.SetVisible(m_bVisible);
	}
	MarkRenderDirty(1);
}

void CBaseHelper::OnRemovedFromDocument(CMapDoc* doc)
{
	// The event carries a plain pointer to this helper and is posted before the renderable is
	// unbound. Unbinding happens even without a document or when it can't dispatch.
	if (doc && doc->CanDispatchEvents())
	{
		EventHelperRemovedFromDocument_t event;
		event.m_pHelper = this;
		doc->PostEvent(event);
	}
	m_Renderable.Unbind();
}

// Owner ------------------------------------------------------------------------------------------------------------------

void CBaseHelper::SetOwner(CMapNode* node)
{
	DmElementHandle_t handle = node ? node->GetHandle() : DMELEMENT_HANDLE_INVALID;
	// Setting the same owner again leaves the reference as it is.
	if (handle == m_hOwner)
		return;
	// The old reference is dropped before the handle is overwritten, since the handle is what
	// identifies it.
	RemoveElementReference(m_hOwner, 0);
	m_hOwner = handle;
	if (m_hOwner != DMELEMENT_HANDLE_INVALID && g_pDataModel)
	{
		CDmElement* element = g_pDataModel->GetElement(m_hOwner);
		// A handle to an existing element that isn't a map node is turned into the invalid handle.
		// A handle that resolves to nothing yet is kept.
		if (element && !element->IsA(CMapNode::GetStaticTypeSymbol()))
			m_hOwner = DMELEMENT_HANDLE_INVALID;
	}
	AddElementReference(m_hOwner, 0);
}

// The handle is resolved on each call instead of keeping a node pointer, so callers must expect
// null. A missing element and one of another type both give null through the cast.
CMapNode* CBaseHelper::GetOwnerNode() const
{
	if (m_hOwner == DMELEMENT_HANDLE_INVALID || !g_pDataModel)
		return nullptr;
	return dynamic_cast<CMapNode*>(g_pDataModel->GetElement(m_hOwner));
}

const Vector& CBaseHelper::GetOwnerOrigin() const
{
	const CMapNode* owner = GetOwnerNode();
	return owner ? owner->GetOrigin() : g_vZero;
}

void CBaseHelper::GetOwnerDisplayBounds(Vector* mins, Vector* maxs) const
{
	// Starts from a zero box, which is the answer without an owner. Either output pointer may be
	// null.
	Vector lo = g_vZero, hi = g_vZero;
	if (const CMapNode* owner = GetOwnerNode())
		owner->GetDisplayBoundsMinsMaxs(lo, hi);
	if (mins)
		*mins = lo;
	if (maxs)
		*maxs = hi;
}

int32 CBaseHelper::GetOwnerSelectionState() const
{
	const CMapNode* owner = GetOwnerNode();
	// ComputeVisible and DrawBox read 0 as not selected, so a helper without an owner counts as
	// unselected.
	return owner ? owner->GetSelectionState() : 0;
}

CMapWorld* CBaseHelper::GetOwnerWorld() const
{
	const CMapNode* owner = GetOwnerNode();
	return owner ? owner->GetWorldIncludingSelf() : nullptr;
}

CMapDoc* CBaseHelper::GetMapDoc() const
{
	const CMapNode* owner = GetOwnerNode();
	return owner ? owner->GetMapDoc() : nullptr;
}

// Visibility -------------------------------------------------------------------------------------------------------------

void CBaseHelper::SetVisible(bool visible)
{
	// Remembered here as well as in the renderable, because OnAddedToDocument and UpdateVisibility
	// read it.
	m_bVisible = visible;
	m_Renderable.SetVisible(visible);
}

// Runs the tests as a chain of vetoes: one refusal hides the helper, and the owner's edit scope
// has the last word.
bool CBaseHelper::ComputeVisible() const
{
	CMapNode* owner = GetOwnerNode();
	if (!owner)
		return false;
	const CEditorOptions& options = GetEditorOptions();
	if (RequiresShowHelpers() && (!options.GetShowHelpers() || m_bSuppressEditorOnly))
		return false;
	if (HiddenByGameObjectsOnly())
	{
		// Selection lifts the game-objects-only filter, but not the document's suppression tested
		// next: a selected helper stays hidden while m_bSuppressEditorOnly is set.
		if (options.GetShowGameObjectsOnly() && owner->GetSelectionState() == 0)
			return false;
		if (m_bSuppressEditorOnly)
			return false;
	}
	if (!owner->IsVisible())
		return false;
	if (RequiresOwnerSelected() && owner->GetSelectionState() == 0)
		return false;
	// The cast is needed because this method is const while AllowsEditScope takes a helper that
	// isn't.
	return owner->AllowsEditScope(const_cast<CBaseHelper*>(this));
}

void CBaseHelper::UpdateVisibility()
{
	const bool visible = ComputeVisible();
	// Returning on no change keeps OnVisibilityChanged from firing repeatedly. When it does fire,
	// SetVisible has already stored the new state.
	if (visible == m_bVisible)
		return;
	SetVisible(visible);
	OnVisibilityChanged(visible);
}

void CBaseHelper::OnSelectionStateChanged(int32 /*state*/)
{
	UpdateVisibility();
	// Marked even when visibility stays the same, because the look can depend on selection, as the
	// colors in DrawBox do.
	MarkRenderDirty(1);
}

void CBaseHelper::MarkRenderDirty(uint32 flags)
{
	// Keeps the low eight bits: 0x101 is passed on as 1, and 0x100 as 0.
	m_Renderable.MarkDirty(flags & 255u);
}

// Hit testing and ray tracing ----------------------------------------------------------------------------------------

bool CBaseHelper::IsSelectedForHitTest()
{
	CMapNode* owner = GetOwnerNode();
	return owner && owner->IsSelectedForHitTest();
}

void CBaseHelper::GetRaytraceTransform(matrix3x4_t& out)
{
	if (CMapNode* owner = GetOwnerNode())
		owner->GetRaytraceTransform(out);
	else
		SetIdentityMatrix3x4(out);
}

void CBaseHelper::GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out)
{
	// Without an owner the list is left as the caller passed it, unlike the transform and color
	// queries, which write a default.
	if (CMapNode* owner = GetOwnerNode())
		owner->GetRaytraceInstancePaths(out);
}

void CBaseHelper::GetRaytraceColor(Color& out)
{
	if (CMapNode* owner = GetOwnerNode())
		owner->GetRaytraceColor(out);
	else
		out = Color(255, 255, 255, 255);
}

uint32 CBaseHelper::GetRaytraceEnvironmentFlags()
{
	CMapNode* owner = GetOwnerNode();
	return owner ? owner->GetRaytraceEnvironmentFlags() : 0u;
}

// Documents --------------------------------------------------------------------------------------------------------------

int GetMapDocHelperLevel(const CMapDoc* doc)
{
	return doc ? doc->GetConstructionValue() : 0;
}

// Render passes --------------------------------------------------------------------------------------------------------

int GetHelperRenderPass(const CToolRenderContext* context)
{
	return context ? context->GetSceneViewKind() : 0;
}

bool IsHelperSelectionPass(const CToolRenderContext* context)
{
	// The answer rests on the view being orthographic, and a null context gives false.
	return context && context->IsOrthographicView();
}

// Box drawing ---------------------------------------------------------------------------------------------------------

void CBaseHelper::DrawBox(CToolRenderContext* context, const Vector& mins, const Vector& maxs, Color color,
	int32 selectionState, int32 currentMode)
{
	if (!context)
		return;
	// Corner i takes z from maxs for bit 0, y for bit 1 and x for bit 2; faces wind outwards.
	static const int kFaces[6][4] = {{0, 2, 3, 1}, {0, 1, 5, 4}, {4, 5, 7, 6}, {2, 6, 7, 3}, {1, 3, 7, 5},
		{0, 4, 6, 2}};
	// Corner 5 is binary 101, so it takes x and z from maxs and y from mins.
	Vector corners[8];
	for (int i = 0; i < 8; ++i)
		corners[i] = Vector((i & 4) ? maxs.x : mins.x, (i & 2) ? maxs.y : mins.y, (i & 1) ? maxs.z : mins.z);

	// A negative mode means the one on top of the context's stack; any other value is used as
	// given.
	const int top = currentMode < 0 ? context->GetTopRenderMode() : currentMode;
	// Two passes are drawn just for a selected box whose mode is neither 3 nor 31: the faces
	// first, then their outlines in mode 3.
	const bool onePass = selectionState == 0 || top == 3 || top == 31;
	const CEditorOptions& options = GetEditorOptions();
	Color faceColor;
	if (selectionState != 0)
	{
		// A selected box takes the scheme's selection color at full alpha and ignores the color
		// passed in.
		const Color selection = options.GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
		faceColor = Color(selection.r(), selection.g(), selection.b(), 255);
	}
	else
		faceColor = Color(color.r(), color.g(), color.b(),
			uint8(std::lround(std::clamp(options.m_flSelectionOverlayAlpha, 0.0f, 1.0f) * 255.0f)));
	// Mode 27 is drawn as mode 11, which brings in the shading by normal below; other modes stay
	// as they are.
	const int firstMode = top == 31 ? 31 : (top == 27 ? 11 : top);
	const int modes[2] = {firstMode, 3};
	for (int pass = 0; pass < (onePass ? 1 : 2); ++pass)
	{
		const int mode = modes[pass];
		// Paired with the pop after the face loop. The continue in mode 3 moves on to the next
		// face, so the pop is still reached.
		context->PushRenderMode(mode);
		for (const int(&face)[4] : kFaces)
		{
			const Vector quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
			Color shaded = faceColor;
			if (mode == 11)
			{
				// The cross product of the edges to the last and second corner points out of the
				// box. For face 4, 5, 7, 6 these run along y and z, giving plus x.
				Vector normal = (quad[3] - quad[0]).Cross(quad[1] - quad[0]);
				NormalizeVectorInPlace(normal);
				const float light = GetRenderContextLightingFactor(context, normal);
				shaded = Color(CToolRenderContext::ShadeByte(faceColor.r(), light),
					CToolRenderContext::ShadeByte(faceColor.g(), light),
					CToolRenderContext::ShadeByte(faceColor.b(), light), faceColor.a());
			}
			if (mode == 3)
			{
				DrawHelperPolyline(context, mode, quad, 4, shaded, true);
				continue;
			}
			// The quad is split along the diagonal from corner 0 to 2, and both triangles list
			// their corners in the reverse of the face order. Swapping just one would make the two
			// halves face opposite ways.
			const Vector first[3] = {quad[0], quad[2], quad[1]};
			const Vector second[3] = {quad[0], quad[3], quad[2]};
			DrawHelperSolidTriangle(context, mode, first, shaded);
			DrawHelperSolidTriangle(context, mode, second, shaded);
		}
		context->PopRenderMode();
	}
}

HToolAttrTableInstance CBaseHelper::GetSubTableInstance(const HToolAttrTableInstance& parent)
{
	HToolAttrTableInstance instance;
	// Taken from the parent so the nested table shares its notify root, while object and table
	// below are this helper.
	instance.m_pNotifyRoot = parent.m_pNotifyRoot;
	instance.m_pszTypeName = GetToolAttrTypeName();
	// Hashed from the type name, so the name has to be set first.
	instance.m_nTypeToken = CUtlStringToken(instance.m_pszTypeName).GetHashCode();
	instance.m_pObject = this;
	instance.m_pTable = this;
	return instance;
}
