// Thinkable, aligned-box and sequence-list helpers.
#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/helperdrawing.h>
#include "modelhelperinternal.h"


#include <gamedata/gamedataclass.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/parsekeyhelper.h>
#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/plat_time.h>
#include <plinth0/strtools.h>
#include <toolrenderutils/toolrendercontext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// Thinkable helpers ----------------------------------------------------------------------------------------------------

namespace
{
// In order of construction. A destroyed helper leaves a null slot behind instead of moving every later one down (which
// made closing a document of many lights cost the square of their number); the slots are compacted once they are
// more than half empty and no think run walks them.
struct ThinkList_t
{
	CUtlVector<CThinkableHelper*> m_Slots;
	int m_nHoles = 0;
	int m_nRunning = 0;
};

ThinkList_t& ThinkList()
{
	static ThinkList_t s_List;
	return s_List;
}

// The time of the previous run; negative before the first.
double g_flPreviousThinkTime = -1.0;
} // namespace

CThinkableHelper::CThinkableHelper()
{
	ThinkList_t& list = ThinkList();
	m_nThinkSlot = list.m_Slots.AddToTail(this);
}

CThinkableHelper::~CThinkableHelper()
{
	ThinkList_t& list = ThinkList();
	if (m_nThinkSlot >= 0 && m_nThinkSlot < list.m_Slots.Count() && list.m_Slots[m_nThinkSlot] == this)
	{
		list.m_Slots[m_nThinkSlot] = nullptr;
		++list.m_nHoles;
		CompactThinkList();
	}
	m_nThinkSlot = -1;
}

void CThinkableHelper::CompactThinkList()
{
	ThinkList_t& list = ThinkList();
	if (list.m_nRunning > 0 || list.m_nHoles * 2 <= list.m_Slots.Count())
		return;
	int kept = 0;
	for (int i = 0; i < list.m_Slots.Count(); ++i)
	{
		if (CThinkableHelper* helper = list.m_Slots[i])
		{
			helper->m_nThinkSlot = kept;
			list.m_Slots[kept++] = helper;
		}
	}
	list.m_Slots.RemoveMultipleFromTail(list.m_Slots.Count() - kept);
	list.m_nHoles = 0;
}

void CThinkableHelper::GetThinkList(CUtlVector<CThinkableHelper*>* out)
{
	if (!out)
		return;
	out->RemoveAll();
	for (CThinkableHelper* helper : ThinkList().m_Slots)
	{
		if (helper)
			out->AddToTail(helper);
	}
}

void ThinkAllHelpers()
{
	const double now = Plat_FloatTime();
	const float elapsed = g_flPreviousThinkTime < 0.0 ? 0.1f : float(now - g_flPreviousThinkTime);
	ThinkList_t& list = ThinkList();
	// The length is read again after each call: a helper made while thinking joins this run, and one destroyed
	// leaves an empty slot that is passed over; no slot moves while the run goes on.
	++list.m_nRunning;
	for (int i = 0; i < list.m_Slots.Count(); ++i)
	{
		if (CThinkableHelper* helper = list.m_Slots[i])
			helper->Think(elapsed);
	}
	--list.m_nRunning;
	CThinkableHelper::CompactThinkList();
	g_flPreviousThinkTime = now;
}

void ResetThinkAllHelpersClock()
{
	g_flPreviousThinkTime = -1.0;
}

// Aligned boxes ----------------------------------------------------------------------------------------------------------

namespace
{
void CopyKeyName(char (&out)[32], const char* name)
{
	std::strncpy(out, name ? name : "", sizeof(out) - 1);
	out[sizeof(out) - 1] = '\0';
}

// A corner that does not parse is logged and kept; so is one with a "nan" component, which would spoil the
// owner's bounds.
void ParseBoxCorner(CParseKeyHelper& parse, const char* keyName, Vector* corner)
{
	Vector value = *corner;
	if (parse.ParseVector(keyName, &value) && !std::isnan(value.x) && !std::isnan(value.y) && !std::isnan(value.z))
		*corner = value;
}

void AddBox(BoundingBox_t& box, const Vector& mins, const Vector& maxs)
{
	box.AddMinsMaxs(mins, maxs);
}
} // namespace

CAlignedBoxHelper::CAlignedBoxHelper(const char* minKey, const char* maxKey, bool worldSpace)
	: m_bKeyed(true), m_bWorldSpace(worldSpace), m_nMode(MODE_KEYED)
{
	CopyKeyName(m_szMinKey, minKey);
	CopyKeyName(m_szMaxKey, maxKey);
}

CAlignedBoxHelper* CAlignedBoxHelper::CreateFixed(const Vector& mins, const Vector& maxs)
{
	auto* box = new CAlignedBoxHelper;
	box->m_nMode = MODE_FIXED;
	box->m_vMins = mins;
	box->m_vMaxs = maxs;
	return box;
}

CAlignedBoxHelper* CAlignedBoxHelper::CreateDisplayBounds()
{
	auto* box = new CAlignedBoxHelper;
	box->m_nMode = MODE_DISPLAY_BOUNDS;
	return box;
}

void CAlignedBoxHelper::GetWorldCorners(Vector* mins, Vector* maxs) const
{
	if (m_nMode == MODE_DISPLAY_BOUNDS)
	{
		GetOwnerDisplayBounds(mins, maxs);
		return;
	}
	const Vector offset = m_bWorldSpace ? Vector(0.0f, 0.0f, 0.0f) : GetOwnerOrigin();
	*mins = m_vMins + offset;
	*maxs = m_vMaxs + offset;
}

void CAlignedBoxHelper::OnAddedToDocument(CMapDoc* doc)
{
	CBaseHelper::OnAddedToDocument(doc);
	AddPassMask(0x40);
}

void CAlignedBoxHelper::OnKeyValueChanged(const char* key, const char* value)
{
	if (!m_bKeyed || !key)
		return;
	CParseKeyHelper parse(GetOwnerNode(), key, value);
	ParseBoxCorner(parse, m_szMinKey, &m_vMins);
	ParseBoxCorner(parse, m_szMaxKey, &m_vMaxs);
	if (CMapNode* owner = GetOwnerNode())
		owner->PostUpdate(MAPNODE_NOTIFY_CHANGED);
	m_Renderable.MarkDirty(1);
}

void CAlignedBoxHelper::AddToBounds(BoundingBox_t& fullExtent, BoundingBox_t& worldBounds, BoundingBox_t& localBounds,
	BoundingBox_t& displayBounds)
{
	if (m_nMode == MODE_DISPLAY_BOUNDS)
		return;
	const Vector origin = GetOwnerOrigin();
	Vector worldMins, worldMaxs, localMins, localMaxs;
	if (m_bWorldSpace)
	{
		worldMins = m_vMins;
		worldMaxs = m_vMaxs;
		localMins = m_vMins - origin;
		localMaxs = m_vMaxs - origin;
	}
	else
	{
		localMins = m_vMins;
		localMaxs = m_vMaxs;
		worldMins = m_vMins + origin;
		worldMaxs = m_vMaxs + origin;
	}
	AddBox(fullExtent, worldMins, worldMaxs);
	AddBox(localBounds, localMins, localMaxs);
	if (!m_bKeyed)
	{
		AddBox(displayBounds, worldMins, worldMaxs);
		AddBox(worldBounds, worldMins, worldMaxs);
	}
}

void CAlignedBoxHelper::UpdateRenderData(CToolRenderContext* context)
{
	if (!context || GetHelperRenderPass(context) != 5)
		return;
	Vector mins, maxs;
	GetWorldCorners(&mins, &maxs);
	CMapNode* owner = GetOwnerNode();
	context->PushRenderMode(31);
	if (owner)
		context->BeginPicking(static_cast<IHitTestable*>(owner), 0, nullptr);
	DrawBox(context, mins, maxs, Color(255, 255, 255, 255), GetOwnerSelectionState(), 31);
	if (owner)
		context->EndPicking();
	context->PopRenderMode();
}

void CAlignedBoxHelper::Render(CToolRenderContext* context)
{
	CMapNode* owner = GetOwnerNode();
	const int pass = GetHelperRenderPass(context);
	if (!context || !owner || pass == 4)
		return;
	Vector mins, maxs;
	GetWorldCorners(&mins, &maxs);
	Color color;
	CMapNode::GetDrawColor(owner, &color, context->GetRenderOverride());
	color.SetColor(color.r(), color.g(), color.b(), 255);
	if (IsHelperSelectionPass(context))
	{
		RenderSelection(context, owner, mins, maxs, color, pass);
		return;
	}
	if (pass != 5)
		return;
	if (m_bKeyed)
	{
		context->PushRenderMode(3);
		context->SetLineThickness(0.0f);
		context->SetColor(color.GetRawColor());
		context->DrawBox(mins, maxs);
		context->SetLineThickness(0.0f);
		context->PopRenderMode();
		return;
	}
	// The faces carry the owner's highlight and visibility state to the renderer.
	context->SetRenderFlags(owner->ComputeRenderFlags(context, false));
	DrawBox(context, mins, maxs, color, owner->GetSelectionState());
	context->SetRenderFlags(0);
}

void CAlignedBoxHelper::RenderSelection(CToolRenderContext* context, CMapNode* owner, const Vector& mins,
	const Vector& maxs, Color color, int pass)
{
	if (pass == 5)
	{
		// The box as the user sees it, and a solid body that picking hits.
		DrawBox(context, mins, maxs, color, owner->GetSelectionState());
		context->BeginPicking(static_cast<IHitTestable*>(owner), 0, nullptr);
		context->PushRenderMode(19);
		DrawHelperSolidBox(context, mins, maxs, Color(0x00, 0xff, 0x00, 0x00));
		context->PopRenderMode();
		context->EndPicking();
		return;
	}
	if (pass != 6 || !owner->IsOverlayDisplayed())
		return;
	Color overlay = color;
	if (owner->GetSelectionState() != 0)
		overlay = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
	// The overlay box is a handle of style (4, 3) at the centre, its half size as direction, 8 as w.
	context->SetHandleStyle(4, 3);
	context->SetHandleColor(uint8(overlay.r()), uint8(overlay.g()), uint8(overlay.b()));
	context->DrawHandle((mins + maxs) * 0.5f, (maxs - mins) * 0.5f, 8.0f, 1, 1, 0);
}

CBaseHelper* CreateWireBoxHelper(const CGameDataHelper* declaration, CMapNode* /*owner*/)
{
	if (!declaration || declaration->m_Parameters.Count() < 2)
		return nullptr;
	const bool worldSpace = Z_stricmp_fast(declaration->m_Name.Get() ? declaration->m_Name.Get() : "", "wirebox") == 0;
	return new CAlignedBoxHelper(declaration->m_Parameters[0].Get(), declaration->m_Parameters[1].Get(), worldSpace);
}

// Sequence lists -----------------------------------------------------------------------------------------------------------

namespace
{
ISequenceModelResolver* g_pSequenceModelResolver = nullptr;

// FNV-1a of the text, mixed so that the low bits of the table index depend on every byte.
uint32 HashSequenceName(const char* text)
{
	uint32 h = 0x811c9dc5u;
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
		h = (h ^ *p) * 16777619u;
	return (h ^ (h << 17)) + (h >> 21);
}

// A set of texts over open addressing: repeats are ignored; the slot order is the iteration order. An empty slot
// holds the empty text (empty names are never taken).
class CSequenceNameSet
{
public:
	CSequenceNameSet() : m_Slots(256) {}

	void Insert(const char* name)
	{
		if (!*name || Find(name) >= 0)
			return;
		if (int(m_Slots.size()) * 3 < (m_nCount + 1) * 4 + 4)
			Grow();
		Place(name);
		++m_nCount;
	}
	void AppendTo(CUtlVector<CUtlString>* out) const
	{
		for (const std::string& slot : m_Slots)
		{
			if (!slot.empty())
				out->AddToTail(CUtlString(slot.c_str()));
		}
	}

private:
	int Find(const char* name) const
	{
		const size_t mask = m_Slots.size() - 1;
		for (size_t i = HashSequenceName(name) & mask;; i = (i + 1) & mask)
		{
			if (m_Slots[i].empty())
				return -1;
			if (m_Slots[i] == name)
				return int(i);
		}
	}
	void Place(const char* name)
	{
		const size_t mask = m_Slots.size() - 1;
		size_t i = HashSequenceName(name) & mask;
		while (!m_Slots[i].empty())
			i = (i + 1) & mask;
		m_Slots[i] = name;
	}
	void Grow()
	{
		const size_t wanted = size_t((m_nCount + 1) * 4 + 4) / 3 + 1;
		size_t size = 1;
		while (size < wanted)
			size <<= 1;
		std::vector<std::string> old(size);
		old.swap(m_Slots);
		for (const std::string& slot : old)
		{
			if (!slot.empty())
				Place(slot.c_str());
		}
	}

	std::vector<std::string> m_Slots;
	int m_nCount = 0;
};

void AddChoice(CUtlVector<SequenceChoice_t>* list, const char* name)
{
	SequenceChoice_t& choice = list->Element(list->AddToTail());
	choice.m_Value.Set(name);
	choice.m_Display.Set(name);
}
} // namespace

void SetSequenceModelResolver(ISequenceModelResolver* resolver)
{
	g_pSequenceModelResolver = resolver;
}

void CollectModelSequenceNames(const ISequenceNameSource* model, CUtlVector<CUtlString>* names)
{
	if (!model || !names)
		return;
	CSequenceNameSet set;
	for (int i = 0; i < model->GetSequenceCount(); ++i)
	{
		if (model->IsSequenceExcluded(i))
			continue;
		const char* name = model->GetSequenceName(i);
		if (name && name[0] != '@')
			set.Insert(name);
		for (int extra = 0; extra < model->GetSequenceExtraNameCount(i); ++extra)
		{
			if (const char* other = model->GetSequenceExtraName(i, extra))
				set.Insert(other);
		}
	}
	set.AppendTo(names);
}

void ListModelSequences(const ISequenceNameSource* model, CUtlVector<SequenceChoice_t>* list)
{
	if (!list)
		return;
	CUtlVector<CUtlString> names;
	CollectModelSequenceNames(model, &names);
	for (const CUtlString& name : names)
		AddChoice(list, name.Get());
}

CSequenceListHelper::CSequenceListHelper(int32 kind, const char* keyName) : m_nListKind(kind), m_KeyName(keyName)
{
}

void CSequenceListHelper::GetSequenceNames(CUtlVector<SequenceChoice_t>* list)
{
	auto* owner = dynamic_cast<CMapGameDataNode*>(GetOwnerNode());
	if (!owner || !list)
		return;
	const char* value = owner->GetKeyValue(GetKeyName());
	if (!value || !*value)
		return;
	ISequenceModelResolver& resolver = g_pSequenceModelResolver ? *g_pSequenceModelResolver : GetModelSequenceResolver();
	if (m_nListKind == LIST_MODEL)
	{
		const size_t length = std::strlen(value);
		const bool isModel = length > 5 && Z_stricmp_fast(value + length - 5, ".zmdl") == 0;
		if (!isModel)
		{
			ListModelSequences(nullptr, list);
			return;
		}
		const ISequenceNameSource* model = resolver.AcquireModel(value);
		ListModelSequences(model, list);
		if (model)
			resolver.ReleaseModel(model);
		return;
	}

	CMapWorld* world = owner->GetWorld();
	if (!world)
		return;
	CUtlVector<CMapNode*> entities;
	FindEntities(world, &entities, value, MAP_SEARCH_TARGET_NAME, 0);
	const int self = entities.Find(static_cast<CMapNode*>(owner));
	if (self >= 0)
	{
		entities[self] = entities.Tail();
		entities.RemoveMultiple(entities.Count() - 1, 1);
	}
	if (!entities.Count())
		return;
	CUtlVector<SequenceChoice_t> result;
	const ISequenceNameSource* first = resolver.GetEntityModel(entities[0]);
	ListModelSequences(first, &result);
	// Each further entity's names go into a set, and the records it lacks leave in one pass that keeps the order: the
	// cost per entity grows with the model's sequences, not with their square.
	std::unordered_set<std::string_view> names;
	for (int i = 1; i < entities.Count() && result.Count(); ++i)
	{
		CUtlVector<CUtlString> entityNames;
		CollectModelSequenceNames(resolver.GetEntityModel(entities[i]), &entityNames);
		names.clear();
		names.reserve(size_t(entityNames.Count()));
		for (const CUtlString& name : entityNames)
			names.insert(std::string_view(name.Get() ? name.Get() : ""));
		int kept = 0;
		for (int r = 0; r < result.Count(); ++r)
		{
			const char* value = result[r].m_Value.Get();
			if (!names.count(std::string_view(value ? value : "")))
				continue;
			if (kept != r)
				result[kept] = std::move(result[r]);
			++kept;
		}
		result.RemoveMultipleFromTail(result.Count() - kept);
	}
	for (const SequenceChoice_t& choice : result)
		AddChoice(list, choice.m_Value.Get());
}

CBaseHelper* CreateSequenceListHelper(const CGameDataHelper* declaration, CMapNode* /*owner*/)
{
	int32 kind = CSequenceListHelper::LIST_MODEL;
	const char* key = "";
	if (declaration && declaration->m_Parameters.Count() >= 1 &&
		Z_stricmp_fast(declaration->m_Parameters[0].Get() ? declaration->m_Parameters[0].Get() : "", "entity") == 0)
		kind = CSequenceListHelper::LIST_ENTITIES;
	if (declaration && declaration->m_Parameters.Count() >= 2 && declaration->m_Parameters[1].Get())
		key = declaration->m_Parameters[1].Get();
	return new CSequenceListHelper(kind, key);
}

IAttrCustomCommandProvider* FindAttrCustomCommandProvider(const char* /*name*/)
{
	// No provider is registered in this system.
	return nullptr;
}
