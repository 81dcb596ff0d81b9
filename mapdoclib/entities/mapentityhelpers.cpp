// The helper set of an entity (what its class declares, what its key types imply, the error marker, the icon, the
// class box and the fallback box) and the named key conditions of the property editor.
#include <mapdoclib/entities/mapentity.h>

#include "mapentityclass.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/extravertexdata.h>
#include <mapdoclib/entities/mapentitybuild.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/toolmodel.h>

#include <cstring>

namespace
{
// A declaration the entity makes itself: a name and at most one parameter.
CGameDataHelper MakeDeclaration(const char* name, const char* parameter)
{
	CGameDataHelper declaration;
	declaration.m_Name = name;
	// A null or empty parameter leaves the list empty rather than holding one empty string.
	if (parameter && *parameter)
		declaration.m_Parameters.AddToTail(CUtlString(parameter));
	return declaration;
}

// Collects the helpers of one rebuild so they are handed over in a single AddHelpers call;
// m_bShown records that something already stands in for the fallback box.
struct HelperList_t
{
	CUtlVectorFixedGrowable<CBaseHelper*, 16> m_Helpers;
	bool m_bShown = false;
};

void CreateInto(HelperList_t& list, const CGameDataHelper& declaration, CMapNode* node, int32 level, int32 flags,
	bool counts)
{
	CBaseHelper* helper = CMapNodeFactory::CreateHelper(&declaration, node, level, uint32(flags));
	if (!helper)
		return;
	list.m_Helpers.AddToTail(helper);
	// With counts false a helper is added without suppressing the fallback box, whatever it
	// answers itself.
	if (counts && helper->ReplacesDefaultBox())
		list.m_bShown = true;
}
} // namespace

void CMapEntity::RebuildHelpers(bool flags)
{
	// The bool becomes flag value 1 or 0, which reaches every factory call of the rebuild
	// unchanged.
	RebuildHelpersForClass(EntityClassOf(this), flags ? 1 : 0);
}

void CMapEntity::RebuildHelpersForClass(CGameDataClass* gameClass, int32 flags)
{
	CMapDoc* doc = GetMapDoc();
	const int32 level = doc ? doc->GetHelperMode() : 0;
	// Without a document or at helper mode 0 the rebuild ends before touching helpers, bounds or
	// m_bFallbackBoxShown, and posts no update.
	if (!doc || level == 0)
		return;

	HelperList_t list;
	if (gameClass && gameClass->m_bBoundsSet)
	{
		// The class box is handed over at once, not through the list. Setting m_bShown then keeps
		// the fallback branch from adding the same box a second time.
		AddBoundingBoxHelper(gameClass, doc);
		list.m_bShown = true;
	}
	if (gameClass)
	{
		for (int i = 0; i < gameClass->GetHelperCount(); ++i)
			CreateInto(list, *gameClass->GetHelper(i), this, level, flags, true);
		for (int i = 0; i < gameClass->GetVariableCount(); ++i)
		{
			const CGameDataVariable* variable = gameClass->GetVariable(i);
			const char* kind = nullptr;
			switch (variable->GetType())
			{
			case GDVT_VECLINE: kind = "vecline"; break;
			case GDVT_AXIS: kind = "axis"; break;
			case GDVT_LOCALAXIS: kind = "localaxis"; break;
			default: break;
			}
			// The variable's name goes along as the parameter, telling the helper which key it
			// belongs to. Other variable types leave kind null and make no helper.
			if (kind)
				CreateInto(list, MakeDeclaration(kind, variable->GetName()), this, level, flags, true);
		}
		// The marker depends only on the class naming a required parent; the entity's actual
		// parent is not looked at here. It does not count as shown, so an entity with nothing but
		// this marker can still get the fallback box.
		KeyValues3* parent = const_cast<KeyValues3&>(gameClass->GetMetaData()).FindMemberNoHint("required_parent_class");
		if (parent && parent->IsString() && *parent->GetString())
			CreateInto(list, MakeDeclaration("error_indicator", nullptr), this, level, flags, false);
	}

	// Solid classes and path nodes get neither the icon for a missing class nor the fallback box.
	const bool brushOrPathNode = (gameClass && gameClass->GetClassType() == GDCT_SOLIDCLASS) || IsPathNode();
	if (!brushOrPathNode)
	{
		if (!gameClass)
			CreateInto(list, MakeDeclaration("iconsprite", "materials/editor/obsolete.zmat"), this, level, flags, true);
		AddHelpers(list.m_Helpers.Base(), list.m_Helpers.Count(), doc);
		if (!list.m_bShown && level == 3 && WantsFallbackBox())
		{
			// A class with bounds has set m_bShown above, so the box added here has the default
			// size.
			AddBoundingBoxHelper(gameClass, doc);
			m_bFallbackBoxShown = true;
		}
		else
			m_bFallbackBoxShown = false;
	}
	else
	{
		AddHelpers(list.m_Helpers.Base(), list.m_Helpers.Count(), doc);
		m_bFallbackBoxShown = false;
	}
	// Comes after the last helper is added, so that bounds computed from now on take in the new
	// set.
	MarkBoundsDirty(false);
	if (!IsInManagedWorld())
		PostUpdate(MAPNODE_NOTIFY_CHANGED);
}

void CMapEntity::AddBoundingBoxHelper(CGameDataClass* gameClass, CMapDoc* doc)
{
	// The default is a cube 16 units on a side, centred on zero; class bounds replace both corners
	// together.
	Vector mins(-8.0f, -8.0f, -8.0f), maxs(8.0f, 8.0f, 8.0f);
	if (gameClass && gameClass->m_bBoundsSet)
	{
		mins = gameClass->m_bmins;
		maxs = gameClass->m_bmaxs;
	}
	CBaseHelper* box = CAlignedBoxHelper::CreateFixed(mins, maxs);
	AddHelpers(&box, 1, doc);
}

// A rebuild may call this several times (class box, list, fallback box); each call sends the keys
// only to the helpers passed in, not to those added before.
void CMapEntity::AddHelpers(CBaseHelper** helpers, int32 count, CMapDoc* doc)
{
	if (!helpers || count < 1)
		return;
	// The node part hands over the attributes; the new helpers then learn every key, in key order.
	CMapGameDataNode::AddHelpers(helpers, count, doc);
	// Names and texts are copied out first, so the callbacks below run on the copies and not in
	// the middle of a walk over the live attributes.
	CUtlVector<CUtlString> names, texts;
	for (CDmAttribute* key = FirstKey(); key; key = NextKey(key))
	{
		names.AddToTail(CUtlString(GetKeyName(key)));
		const char* text = GetKeyString(key);
		texts.AddToTail(CUtlString(text ? text : ""));
	}
	// One helper gets all keys before the next gets its first: 2 helpers and 10 keys make 20
	// calls. A key without text arrives as an empty string.
	for (int32 h = 0; h < count; ++h)
	{
		for (int32 k = 0; k < names.Count(); ++k)
			helpers[h]->OnKeyValueChanged(names[k].Get(), texts[k].Get() ? texts[k].Get() : "");
	}
}

CUtlString CMapEntity::GetPreviewAnimation()
{
	return GetEntityPreviewAnimation(this);
}

CModelHelper* CMapEntity::FindModelHelper() const
{
	for (CBaseHelper* helper : GetHelpers())
	{
		// The cast also accepts classes derived from CModelHelper; with several model helpers the
		// first in the node's order wins.
		if (auto* model = dynamic_cast<CModelHelper*>(helper))
			return model;
	}
	return nullptr;
}

void ValidateModelHelperStreams(CMapEntity* entity)
{
	if (CModelHelper* helper = entity->FindModelHelper())
		helper->ValidateExtraVertexStreams();
}

bool ModelHelperHasAnimGraph(const CModelHelper* helper)
{
	return helper && helper->ModelHasAnimGraph();
}

bool ModelHelperAnimGraphEnabled(const CModelHelper* helper)
{
	return helper && helper->AnimGraphEnabled();
}

bool HelpersIntersectBox(CMapNode* node, const Vector& origin, const QAngle& angles, const Vector& mins,
	const Vector& maxs)
{
	for (CBaseHelper* helper : node->GetHelpers())
	{
		if (helper->IntersectsBox(origin, angles, mins, maxs))
			return true;
	}
	return false;
}

void NotifyHelpersRenderAttributesChanged(CMapNode* node)
{
	for (CBaseHelper* helper : node->GetHelpers())
		helper->OnRenderAttributesChanged();
}


void ExportModelHelperData(CMapEntity* entity, CMapEntityBuildRecord* record)
{
	CModelHelper* helper = entity->FindModelHelper();
	if (!helper)
		return;
	// Streams and remaps are exported even when the helper has no model; the name and state below
	// need one.
	helper->ExportExtraVertexData(&record->m_ExtraVertexStreams);
	helper->ExportMaterialRemaps(&record->m_MaterialRemaps);
	const CModelAccess* model = helper->GetModel();
	// The "model" key takes precedence: CollectModelKeyValues has already copied it into the
	// record, so the helper's model gives the name only when that key is absent.
	if (!entity->GetKeyValue("model") && model)
	{
		ReportCutText(entity, "model name", model->GetName(), int(sizeof(record->m_szModelName)) - 1);
		_Z_strncpy(record->m_szModelName, model->GetName(), int(sizeof(record->m_szModelName)));
	}
	const char* state = entity->GetKeyValue("model_state");
	// The index is looked up only for a non-empty state on an existing model; otherwise the record
	// keeps the value it was created with.
	if (model && state && *state)
		record->m_nModelState = model->FindModelStateIndex(state);
}
