// Stored form of the detail-prop types: members in declaration order, floats as float32 doubles, rotations as
// three-element arrays, the model path as a resource name checked against the model extension.
#include <toolutils2/detailprops/detailproptype.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>

#include <new>
#include <utility>

namespace
{
const uint64 kModelTypeCode = ResourceTypeCodeFromExtension("zmdl");

const KV3MemberName_t kDensity("m_flDensity");
const KV3MemberName_t kModels("m_Models");

const KV3MemberName_t kModelName("m_ModelName");
const KV3MemberName_t kMaterialGroup("m_MaterialGroup");
const KV3MemberName_t kWeight("m_flWeight");
const KV3MemberName_t kStartFadeSize("m_flStartFadeSize");
const KV3MemberName_t kEndFadeSize("m_flEndFadeSize");
const KV3MemberName_t kOrientToSurface("m_flOrientToSurface");
const KV3MemberName_t kMinSurfaceSlope("m_flMinSurfaceSlope");
const KV3MemberName_t kMaxSurfaceSlope("m_flMaxSurfaceSlope");
const KV3MemberName_t kRandomVerticalOffsetMin("m_flRandomVerticalOffsetMin");
const KV3MemberName_t kRandomVerticalOffsetMax("m_flRandomVerticalOffsetMax");
const KV3MemberName_t kRandomRotationMin("m_vRandomRotationMin");
const KV3MemberName_t kRandomRotationMax("m_vRandomRotationMax");
const KV3MemberName_t kRandomScaleMin("m_flRandomScaleMin");
const KV3MemberName_t kRandomScaleMax("m_flRandomScaleMax");
const KV3MemberName_t kBlendWeightMinScale("m_flBlendWeightMinScale");
const KV3MemberName_t kBlendWeightMin("m_flBlendWeightMin");
const KV3MemberName_t kBlendWeightMax("m_flBlendWeightMax");
const KV3MemberName_t kBlendWeightFullDenstity("m_flBlendWeightFullDenstity");
const KV3MemberName_t kCastStaticShadows("m_bCastStaticShadows");

// Members in declaration order; one list drives the load and the save so they cannot drift apart.
enum MemberKind_t
{
	MEMBER_FLOAT,
	MEMBER_ANGLES,
};
struct ModelMember_t
{
	const KV3MemberName_t* m_pName;
	MemberKind_t m_Kind;
	float CDetailPropModel::* m_pFloat;
	QAngle CDetailPropModel::* m_pAngles;
};
// Between m_MaterialGroup and m_bCastStaticShadows.
const ModelMember_t kNumericMembers[] = {
	{&kWeight, MEMBER_FLOAT, &CDetailPropModel::m_flWeight, nullptr},
	{&kStartFadeSize, MEMBER_FLOAT, &CDetailPropModel::m_flStartFadeSize, nullptr},
	{&kEndFadeSize, MEMBER_FLOAT, &CDetailPropModel::m_flEndFadeSize, nullptr},
	{&kOrientToSurface, MEMBER_FLOAT, &CDetailPropModel::m_flOrientToSurface, nullptr},
	{&kMinSurfaceSlope, MEMBER_FLOAT, &CDetailPropModel::m_flMinSurfaceSlope, nullptr},
	{&kMaxSurfaceSlope, MEMBER_FLOAT, &CDetailPropModel::m_flMaxSurfaceSlope, nullptr},
	{&kRandomVerticalOffsetMin, MEMBER_FLOAT, &CDetailPropModel::m_flRandomVerticalOffsetMin, nullptr},
	{&kRandomVerticalOffsetMax, MEMBER_FLOAT, &CDetailPropModel::m_flRandomVerticalOffsetMax, nullptr},
	{&kRandomRotationMin, MEMBER_ANGLES, nullptr, &CDetailPropModel::m_vRandomRotationMin},
	{&kRandomRotationMax, MEMBER_ANGLES, nullptr, &CDetailPropModel::m_vRandomRotationMax},
	{&kRandomScaleMin, MEMBER_FLOAT, &CDetailPropModel::m_flRandomScaleMin, nullptr},
	{&kRandomScaleMax, MEMBER_FLOAT, &CDetailPropModel::m_flRandomScaleMax, nullptr},
	{&kBlendWeightMinScale, MEMBER_FLOAT, &CDetailPropModel::m_flBlendWeightMinScale, nullptr},
	{&kBlendWeightMin, MEMBER_FLOAT, &CDetailPropModel::m_flBlendWeightMin, nullptr},
	{&kBlendWeightMax, MEMBER_FLOAT, &CDetailPropModel::m_flBlendWeightMax, nullptr},
	{&kBlendWeightFullDenstity, MEMBER_FLOAT, &CDetailPropModel::m_flBlendWeightFullDenstity, nullptr},
};

// A class defaults table: the instance saved once into a root context that lives until exit.
template <class T, class SaveFn>
KV3TransferScope BuildClassDefaults(CKeyValues3Context& context, KeyValues3& shared, SaveFn save)
{
	T instance;
	KeyValues3* root = context.Root();
	CKV3TransferSaveContext saver;
	saver.PrepareClassTable(root, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	saver.PushValue(root);
	if (saver.CheckDepth())
		save(&instance, &saver);
	saver.PopValue();
	if (!saver.IsOk())
		root->SetToNull();
	return KV3TransferScope(root, &shared);
}

KeyValues3& SharedDefaultsNull()
{
	static KeyValues3 s_Null(KV3_TYPE_NULL, KV3_SUBTYPE_UNSPECIFIED);
	return s_Null;
}

CKeyValues3Context& DefaultsContext(int which)
{
	static CKeyValues3Context s_Contexts[2];
	return s_Contexts[which];
}

void LoadModelName(CKV3TransferLoadContext* context, const KV3TransferScope* defaults, CResourceNameTyped& name)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(kModelName, defaults, &pushed);
	// Another extension is the name's own warning, not a transfer error: the entry still loads.
	name.SetNameChecked(value->GetString(""), kModelTypeCode);
	context->EndMember(pushed);
}

void SaveAngles(CKV3TransferSaveContext* context, const KV3MemberName_t& name, const QAngle& angles)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	member->SetArrayElementCount(3, KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32);
	for (int i = 0; i < 3; ++i)
		member->GetArrayElement(i)->SetDouble(angles[i], KV3_SUBTYPE_FLOAT32);
}

// Moves the list onto a block of the context's scratch memory when it has one; the vector then borrows it.
void MoveListToScratch(CKV3TransferLoadContext* context, CUtlVector<CDetailPropModel>& list, int count)
{
	if (count <= 0 || count < list.Count())
		return;
	void* block = context->AllocScratch(count, int(sizeof(CDetailPropModel)));
	if (!block)
		return;
	CDetailPropModel* elements = static_cast<CDetailPropModel*>(block);
	const int live = list.Count();
	for (int i = 0; i < live; ++i)
		::new (static_cast<void*>(elements + i)) CDetailPropModel(std::move(list[i]));
	list.~CUtlVector<CDetailPropModel>();
	::new (static_cast<void*>(&list)) CUtlVector<CDetailPropModel>(elements, count, live);
}
} // namespace

const KV3TransferScope* DetailPropModelOwnClassDefaults()
{
	static const KV3TransferScope s_Marker(nullptr, nullptr);
	return &s_Marker;
}

const KV3TransferScope* GetDetailPropModelClassDefaults()
{
	static const KV3TransferScope s_Scope = BuildClassDefaults<CDetailPropModel>(DefaultsContext(0),
		SharedDefaultsNull(), [](const CDetailPropModel* model, CKV3TransferSaveContext* context) {
			SaveDetailPropModel(model, context);
		});
	return &s_Scope;
}

const KV3TransferScope* GetDetailPropTypeClassDefaults()
{
	static const KV3TransferScope s_Scope = BuildClassDefaults<CDetailPropType>(DefaultsContext(1),
		SharedDefaultsNull(),
		[](const CDetailPropType* type, CKV3TransferSaveContext* context) { SaveDetailPropType(type, context); });
	return &s_Scope;
}

void LoadDetailPropModel(CDetailPropModel* record, CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	if (defaults == DetailPropModelOwnClassDefaults())
		defaults = GetDetailPropModelClassDefaults();
	LoadModelName(context, defaults, record->m_ModelName);
	context->LoadMemberStringWithDefault(kMaterialGroup, defaults, &record->m_MaterialGroup);
	for (const ModelMember_t& member : kNumericMembers)
	{
		if (member.m_Kind == MEMBER_FLOAT)
			context->LoadMemberFloat32WithDefault(*member.m_pName, defaults, &(record->*member.m_pFloat));
		else
			context->LoadMemberVectorWithDefault(*member.m_pName, defaults, &(record->*member.m_pAngles).x);
	}
	context->LoadMemberBoolWithDefault(kCastStaticShadows, defaults, &record->m_bCastStaticShadows);
}

void LoadDetailPropModelList(CKV3TransferLoadContext* context, const char* memberName,
	const KV3TransferScope* defaults, CUtlVector<CDetailPropModel>& list)
{
	bool pushed;
	const KV3MemberName_t name(memberName);
	KeyValues3* value = const_cast<KeyValues3*>(context->BeginMember(name, defaults, &pushed));
	const int count = value->IsArray() ? value->GetArrayElementCount() : 0;
	MoveListToScratch(context, list, count);
	list.SetCount(count);
	const KV3TransferScope* modelDefaults = GetDetailPropModelClassDefaults();
	for (int i = 0; i < count && i < value->GetArrayElementCount(); ++i)
	{
		context->PushArrayIndex(i);
		context->PushValue(value->GetArrayElement(i));
		// Too deep: the element keeps its defaults.
		if (context->CheckDepth())
			LoadDetailPropModel(&list[i], context, modelDefaults);
		context->PopValue();
		context->PopMemberName();
	}
	context->EndMember(pushed);
}

void LoadDetailPropType(CKV3TransferLoadContext* context, CDetailPropType* record)
{
	const KV3TransferScope* defaults = GetDetailPropTypeClassDefaults();
	context->LoadMemberFloat32WithDefault(kDensity, defaults, &record->m_flDensity);
	LoadDetailPropModelList(context, kModels.m_pszText, defaults, record->m_Models);
}

void SaveDetailPropModel(const CDetailPropModel* record, CKV3TransferSaveContext* context)
{
	if (KeyValues3* member = context->CreateMember(kModelName))
		member->SetString(record->m_ModelName.GetName(), KV3_SUBTYPE_RESOURCE_NAME);
	context->SaveMemberString(kMaterialGroup, record->m_MaterialGroup.Get());
	for (const ModelMember_t& member : kNumericMembers)
	{
		if (member.m_Kind == MEMBER_FLOAT)
			context->SaveMemberFloat32(*member.m_pName, record->*member.m_pFloat);
		else
			SaveAngles(context, *member.m_pName, record->*member.m_pAngles);
	}
	context->SaveMemberBool(kCastStaticShadows, record->m_bCastStaticShadows);
}

void SaveDetailPropModelList(const char* memberName, const CUtlVector<CDetailPropModel>& list,
	CKV3TransferSaveContext* context)
{
	KeyValues3* member = context->CreateMember(KV3MemberName_t(memberName));
	if (!member)
		return;
	context->m_nSavedBytes += uint64(list.Count()) * uint64(sizeof(CDetailPropModel));
	member->SetArrayElementCount(list.Count(), KV3_TYPE_NULL, KV3_SUBTYPE_UNSPECIFIED);
	for (int i = 0; i < list.Count(); ++i)
	{
		KeyValues3* element = member->GetArrayElement(i);
		if (!context->PrepareClassTable(element, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr))
			continue;
		context->PushValue(element);
		if (context->CheckDepth())
			SaveDetailPropModel(&list[i], context);
		context->PopValue();
		if (!context->IsOk())
			element->SetToNull();
	}
}

void SaveDetailPropType(const CDetailPropType* record, CKV3TransferSaveContext* context)
{
	context->SaveMemberFloat32(kDensity, record->m_flDensity);
	SaveDetailPropModelList(kModels.m_pszText, record->m_Models, context);
}

int64 DetailPropModelListOps(int32 operation, CUtlVector<CDetailPropModel>* list, int32 a, int32 b)
{
	if (!list)
		return -1;
	CUtlVector<CDetailPropModel>& v = *list;
	const int32 count = v.Count();
	switch (operation)
	{
	case 0:
		return count;
	case 1:
	case 2:
		if (a < 0 || a >= count)
			return -1;
		return int64(reinterpret_cast<intptr_t>(&v[a]));
	case 3:
	{
		if (a < 0 || a >= count || b < 0 || b >= count)
			return -1;
		if (a != b)
		{
			CDetailPropModel temporary;
			temporary = std::move(v[a]);
			v[a] = std::move(v[b]);
			v[b] = std::move(temporary);
		}
		return 0;
	}
	case 4:
		if (a < 0 || a > count || b < 0)
			return -1;
		v.InsertMultipleBefore(a, b);
		return 0;
	case 5:
		if (a < 0 || b < 0 || a > count || b > count - a)
			return -1;
		v.RemoveMultiple(a, b);
		return 0;
	case 6:
		if (a < 0)
			return -1;
		v.SetCount(a);
		return 0;
	default:
		return -1;
	}
}
