// Stored form of the detail-prop types: members in declaration order, floats as float32 doubles, rotations as
// three-element arrays, the model path as a resource name checked against the model extension.
#include <toolutils2/detailprops/detailproptype.h>

#include <toolutils2/toolrecordtransfer.h>
#include <toolutils2/toolschemaregistration.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>

#include <cmath>
#include <cstdio>

namespace
{
// LoadModelName and LoadModelNameValue both pass this code, so a model name is checked against the
// same extension whether it loads through the record functions or through the class description.
const uint64 kModelTypeCode = ResourceTypeCodeFromExtension("zmdl");

// These texts are the keys of the stored data. DescribeModel and DescribeType repeat them as
// literals, so a renamed key has to change in both places, and data already written under the old
// key would no longer match.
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
// The spelling is part of the stored form and also matches the struct field and the described
// field. Respelling it here alone would make the load look for a key that written data does not
// have.
const KV3MemberName_t kBlendWeightFullDenstity("m_flBlendWeightFullDenstity");
const KV3MemberName_t kCastStaticShadows("m_bCastStaticShadows");

// Members in declaration order; one list drives the load and the save so they cannot drift apart.
enum MemberKind_t
{
	// The kind decides which member pointer of a row is followed. The load and the save test for
	// MEMBER_FLOAT and treat anything else as angles, so a further kind needs its own branch in
	// both loops.
	MEMBER_FLOAT,
	MEMBER_ANGLES,
};
// One row ties a stored key to a field of CDetailPropModel. Exactly one of the two member pointers
// is set, the one that m_Kind selects; the other is null and must not be applied to a record.
struct ModelMember_t
{
	// Points at one of the constants above, which live as long as the program, so a row owns
	// nothing and can be copied freely.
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

void LoadModelName(CKV3TransferLoadContext* context, const KV3TransferScope* defaults, CResourceNameTyped& name)
{
	// BeginMember sets this flag and EndMember takes it back, so the two calls form a pair: an
	// early return between them would leave the member open.
	bool pushed;
	const KeyValues3* value = context->BeginMember(kModelName, defaults, &pushed);
	// Another extension is the name's own warning, not a transfer error: the entry still loads.
	name.SetNameChecked(value->GetString(""), kModelTypeCode);
	context->EndMember(pushed);
}

// A value that is no finite number would reach every instance placed with it (positions, rotations, fade sizes)
// and the world build: it is reported, with the member's path, so that the type file manager leaves the type out.
void ReportIfNotFinite(CKV3TransferLoadContext* context, const KeyValues3& value, const float* numbers, int count)
{
	// The scan stops at the first bad component, so one value gives at most one error: for (1,
	// inf, nan) only the inf is reported.
	for (int i = 0; i < count; ++i)
	{
		// Infinities and NaN both fail this test. It sees the converted float32, so a stored 1e39,
		// fine as a double but beyond the float32 limit of about 3.4e38, is caught as well.
		if (std::isfinite(numbers[i]))
			continue;
		// The stored double when there is one, so a value past the float range is shown as written.
		const KeyValues3* element = value.IsArray() ? const_cast<KeyValues3&>(value).GetArrayElement(i) : nullptr;
		// A scalar member has no elements, so the value itself is shown. The same fallback applies
		// when the array yields no element at this index.
		const KeyValues3* shown = element ? element : &value;
		// snprintf cuts longer text to 63 characters and still terminates it, so a long string in
		// the data cannot overrun the buffer.
		char text[64];
		// A string is quoted as it was written, because the number converted from it would hide
		// what the author of the data typed.
		if (shown->IsString())
			std::snprintf(text, sizeof(text), "%s", shown->GetString());
		else
			std::snprintf(text, sizeof(text), "%g",
				shown->GetType() == KV3_TYPE_DOUBLE ? shown->GetDouble() : double(numbers[i]));
		// Reporting is all that happens here: the numbers are const and the bad value stays in the
		// record. A caller that keeps the record has to look at the transfer's errors before using
		// it.
		ReportTransferError(context, "Value %s is not a finite number", text);
		return;
	}
}

// Converts the member to float32, stores it and only then checks it. Despite the name, a value
// that is not finite still reaches out, together with an error.
void LoadFiniteFloat(CKV3TransferLoadContext* context, const KV3MemberName_t& name, const KV3TransferScope* defaults,
	float* out)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(name, defaults, &pushed);
	context->ConvertToFloat32(out, *value);
	// Must come before EndMember: the member is still the current one here, which is what lets the
	// error carry its path.
	ReportIfNotFinite(context, *value, out, 1);
	context->EndMember(pushed);
}

// Reads three floats into a local array, builds the angle from them and checks the same array, so
// a bad component is stored and reported just as in LoadFiniteFloat.
void LoadFiniteAngles(CKV3TransferLoadContext* context, const KV3MemberName_t& name, const KV3TransferScope* defaults,
	QAngle* out)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(name, defaults, &pushed);
	float xyz[3] = {0.0f, 0.0f, 0.0f};
	// Whatever the member holds is read as far as it goes: two numbers give (x, y, 0), none gives zeros.
	const_cast<KeyValues3*>(value)->GetFloatArray(3, xyz);
	*out = QAngle(xyz[0], xyz[1], xyz[2]);
	// Index i in xyz is also index i in the stored array, so the message shows the right element:
	// for [0, 1e39, 0] the check fails at i = 1 and prints 1e+39.
	ReportIfNotFinite(context, *value, xyz, 3);
	context->EndMember(pushed);
}

// Counterpart of LoadFiniteAngles: component i goes to array element i, the order in which the
// load reads them back.
void SaveAngles(CKV3TransferSaveContext* context, const KV3MemberName_t& name, const QAngle& angles)
{
	KeyValues3* member = context->CreateMember(name);
	// Without a member to fill, the angle is skipped and the save goes on with the next one.
	if (!member)
		return;
	// The count has to be set before the loop, since the loop writes into elements that must
	// already exist.
	member->SetArrayElementCount(3, KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32);
	for (int i = 0; i < 3; ++i)
		member->GetArrayElement(i)->SetDouble(angles[i], KV3_SUBTYPE_FLOAT32);
}

} // namespace

// The defaults come from running the ordinary save function on a record, so they have the same
// keys and value forms as stored data. The names record and context are supplied by the macro.
const KV3TransferScope* CDetailPropModel::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(CDetailPropModel, nullptr, SaveDetailPropModel(&record, context));
}

// Built the same way as the model's defaults, from SaveDetailPropType. These defaults cover the
// density and the list as a whole; entries inside a list use the model's own defaults.
const KV3TransferScope* CDetailPropType::GetKV3ClassDefaults()
{
	TOOL_CLASS_DEFAULTS(CDetailPropType, nullptr, SaveDetailPropType(&record, context));
}

void LoadDetailPropModel(CDetailPropModel* record, CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	// The argument may be a marker instead of a real scope, as LoadModelRecord passes
	// KV3OwnClassDefaultsMarker. It is resolved before the first member load, because all the
	// loads below share the result.
	defaults = ResolveToolClassDefaults(defaults, &CDetailPropModel::GetKV3ClassDefaults);
	LoadModelName(context, defaults, record->m_ModelName);
	context->LoadMemberStringWithDefault(kMaterialGroup, defaults, &record->m_MaterialGroup);
	for (const ModelMember_t& member : kNumericMembers)
	{
		// Applying the row's member pointer to this record gives the address of the field, so the
		// static table serves any record without holding a pointer into one.
		if (member.m_Kind == MEMBER_FLOAT)
			LoadFiniteFloat(context, *member.m_pName, defaults, &(record->*member.m_pFloat));
		else
			LoadFiniteAngles(context, *member.m_pName, defaults, &(record->*member.m_pAngles));
	}
	context->LoadMemberBoolWithDefault(kCastStaticShadows, defaults, &record->m_bCastStaticShadows);
}

// The member name is a parameter, so the function is not tied to m_Models. The caller's defaults
// describe the record that holds the list, not the models in it.
void LoadDetailPropModelList(CKV3TransferLoadContext* context, const char* memberName,
	const KV3TransferScope* defaults, CUtlVector<CDetailPropModel>& list)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(KV3MemberName_t(memberName), defaults, &pushed);
	// Too deep: an element keeps its defaults.
	LoadToolRecordList(context, *value, list, [](CKV3TransferLoadContext* c, CDetailPropModel& model) {
		// Each element is given the model's defaults and not the list owner's, whose keys are
		// those of CDetailPropType. An entry that omits m_flWeight thus falls back to the weight
		// in the model defaults.
		LoadDetailPropModel(&model, c, CDetailPropModel::GetKV3ClassDefaults());
	});
	context->EndMember(pushed);
}

// Takes no defaults argument, unlike LoadDetailPropModel, and fetches those of its own class.
// Errors are left in the context; there is no return value to test.
void LoadDetailPropType(CKV3TransferLoadContext* context, CDetailPropType* record)
{
	const KV3TransferScope* defaults = CDetailPropType::GetKV3ClassDefaults();
	LoadFiniteFloat(context, kDensity, defaults, &record->m_flDensity);
	// The load and the save both take the text from kModels, so the list cannot be written under
	// one key and read under another.
	LoadDetailPropModelList(context, kModels.m_pszText, defaults, record->m_Models);
}

// Besides writing files, this function produces the class defaults in GetKV3ClassDefaults. A
// member added to the load but not here would be missing from the defaults too.
void SaveDetailPropModel(const CDetailPropModel* record, CKV3TransferSaveContext* context)
{
	// The subtype marks the text as a resource name and not a plain string. If no member can be
	// created, only the name is left out and the other members are still written.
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

// Creates an array of list.Count() elements under the given key, then fills element i from
// list[i], so the order of the models survives a save and a load.
void SaveDetailPropModelList(const char* memberName, const CUtlVector<CDetailPropModel>& list,
	CKV3TransferSaveContext* context)
{
	// The count is widened before the multiplication, so the byte size is computed in 64 bits: 50
	// million entries of, say, 100 bytes make 5,000,000,000, which would not fit in 32.
	KeyValues3* array = BeginToolListMember(context, memberName, list.Count(),
		uint64(list.Count()) * uint64(sizeof(CDetailPropModel)));
	// No array means nothing to fill, so the list is dropped from the output while the members
	// saved earlier stay.
	if (!array)
		return;
	for (int i = 0; i < list.Count(); ++i)
		SaveToolRecordElement(context, array->GetArrayElement(i), list[i],
			[](CKV3TransferSaveContext* c, const CDetailPropModel& model) { SaveDetailPropModel(&model, c); });
}

// Also the source of the class defaults for CDetailPropType, so a change here alters what the
// loads fall back to as well as what is written.
void SaveDetailPropType(const CDetailPropType* record, CKV3TransferSaveContext* context)
{
	context->SaveMemberFloat32(kDensity, record->m_flDensity);
	SaveDetailPropModelList(kModels.m_pszText, record->m_Models, context);
}

// Forwards untyped list operations to the shared template with the element type fixed. The list
// must really be a CUtlVector of CDetailPropModel, since a void pointer cannot be checked; a null
// list gives -1.
int64 DetailPropModelListOps(int32 operation, void* list, int32 a, int32 b)
{
	return list ? ToolRecordListOps<CDetailPropModel>(operation, list, a, b) : -1;
}

// ---- the classes of the schema module ----

// Referred to by whatever must link the two classes into the module without using them.
extern const int g_nToolUtils2DetailPropTypesFile;
// A const at namespace scope is private to its file by default. The extern declaration just above
// gives it external linkage, and without it no other file could refer to it; the value is not read
// here.
const int g_nToolUtils2DetailPropTypesFile = 0;

namespace
{
// This exact text names the type both in DescribeModel and in the load link below. Sharing one
// constant keeps the description and its reader matched.
constexpr const char* kModelNameType = "CResourceNameTyped< CWeakHandle< InfoForResourceTypeCModel > >";
constexpr const char* kMaterialGroupType = "CModelMaterialGroupName";
// The metadata entries take the address of these two constants, so they need static storage; a
// local variable would leave the descriptions with a dangling pointer.
const int32 kMetaZero = 0;
const int32 kMetaOne = 1;

// How loads through the descriptions read the two atomic member types.
void LoadModelNameValue(CKV3TransferLoadContext*, const KeyValues3& value, void* destination)
{
	// Uses the same check and type code as LoadModelName. The cast trusts the caller to pass the
	// address of a CResourceNameTyped, which holds for fields declared with kModelNameType.
	static_cast<CResourceNameTyped*>(destination)->SetNameChecked(value.GetString(""), kModelTypeCode);
}
void LoadMaterialGroupValue(CKV3TransferLoadContext*, const KeyValues3& value, void* destination)
{
	value.ToUtlString(*static_cast<CModelMaterialGroupName*>(destination));
}
const CToolAtomicLoadLink s_ModelNameLoad(kModelNameType, &LoadModelNameValue);
const CToolAtomicLoadLink s_MaterialGroupLoad(kMaterialGroupType, &LoadMaterialGroupValue);

// Shared range texts for the property metadata. They do not limit loading: LoadFiniteFloat tests
// only for finite numbers, so a stored 0 or 2 is kept as it is.
const char* const kRange0001To1 = "0.001 1.0";
const char* const kRange001To1 = "0.01 1.0";

// Describes the model class field by field: key, offset, type and editor metadata. The fields
// follow the order of the load and the save, with the numeric ones matching kNumericMembers, so a
// new member has to be added to the table and here.
const SchemaClassBinding* DescribeModel(const ToolUtils2TypeTable_t& types)
{
	using T = CDetailPropModel;
	CToolClassBuilder<T, true> b("CDetailPropModel", 0);
	// Size and alignment are taken from the compiler, so the description follows the real C++ type
	// if its layout changes.
	const CSchemaType* modelName =
		DeclareToolAtomicType(kModelNameType, int32(sizeof(CResourceNameTyped)), int32(alignof(CResourceNameTyped)));
	const CSchemaType* materialGroup = DeclareToolAtomicType(kMaterialGroupType,
		int32(sizeof(CModelMaterialGroupName)), int32(alignof(CModelMaterialGroupName)));
	const CSchemaType* f = types.m_pFloat32;
	b.AddField("m_ModelName", TOOL_SCHEMA_OFFSET(T, m_ModelName), modelName,
		{SCHEMA_META("MPropertyDescription", "Model to be displayed."),
			SCHEMA_META("MPropertyProvidesEditContextString", "ToolEditContext_ID_ZMDL")});
	b.AddField("m_MaterialGroup", TOOL_SCHEMA_OFFSET(T, m_MaterialGroup), materialGroup,
		{SCHEMA_META("MPropertyDescription", "Material group (skin) to assign to use with the model.")});
	b.AddField("m_flWeight", TOOL_SCHEMA_OFFSET(T, m_flWeight), f,
		{SCHEMA_META("MPropertyDescription",
			"A weight determining the frequency at which this model is placed relative to other models within the "
			"detail type. The weights of all models are summed and the probability of selecting this model is its "
			"weight divided by the sum weight.")});
	b.AddField("m_flStartFadeSize", TOOL_SCHEMA_OFFSET(T, m_flStartFadeSize), f,
		{SCHEMA_META("MPropertyAttributeRange", kRange0001To1),
			SCHEMA_META("MPropertyFriendlyName", "Start fade out size"),
			SCHEMA_META("MPropertyDescription",
				"Screen space size [ 0, 1 ] (where 1 is the whole screen) at which the model will begin to to fade out. "
				"Anything larger will be fully visible, anything smaller will start to fade out.")});
	b.AddField("m_flEndFadeSize", TOOL_SCHEMA_OFFSET(T, m_flEndFadeSize), f,
		{SCHEMA_META("MPropertyAttributeRange", kRange0001To1),
			SCHEMA_META("MPropertyFriendlyName", "Complete fade out size"),
			SCHEMA_META("MPropertyDescription",
				"Screen space size [ 0, 1 ] (where 1 is the whole screen) at which the model will be completely faded "
				"out. Anything smaller than this size will not be visible, anything larger will start fading in.")});
	b.AddField("m_flOrientToSurface", TOOL_SCHEMA_OFFSET(T, m_flOrientToSurface), f,
		{SCHEMA_META("MPropertyAttributeRange", "0.0 1.0"),
			SCHEMA_META("MPropertyDescription",
				"Value indicating if the model's up direction should be matched to the surface. Value should be in the "
				"[ 0, 1 ] range, where 0 means that the model up will be model (or object space) up and will ignore "
				"the surface direction, and 1 indicates that the model up will exactly match the surface normal.")});
	b.AddField("m_flMinSurfaceSlope", TOOL_SCHEMA_OFFSET(T, m_flMinSurfaceSlope), f,
		{SCHEMA_META("MPropertyAttributeRange", "0.0 180.0"),
			SCHEMA_META("MPropertyDescription",
				"Minimum slope on which the target will be placed. Slope is a [ 0, 180 ] value based on the surface "
				"normal where horizontal surface (floor) is 0, vertical surface (wall) is 90, and a horizontal upside "
				"down surface (ceiling) is 180.")});
	b.AddField("m_flMaxSurfaceSlope", TOOL_SCHEMA_OFFSET(T, m_flMaxSurfaceSlope), f,
		{SCHEMA_META("MPropertyAttributeRange", "0.0 180.0"),
			SCHEMA_META("MPropertyDescription", "Maximum slope on which the target will be placed.")});
	b.AddField("m_flRandomVerticalOffsetMin", TOOL_SCHEMA_OFFSET(T, m_flRandomVerticalOffsetMin), f,
		{SCHEMA_META("MPropertyDescription",
			"Minimum range of random offset to apply along the model's local up direction")});
	b.AddField("m_flRandomVerticalOffsetMax", TOOL_SCHEMA_OFFSET(T, m_flRandomVerticalOffsetMax), f,
		{SCHEMA_META("MPropertyDescription",
			"Maximum range of random offset to apply along the model's local up direction")});
	// Described as a QAngle and stored as a three-element array by SaveAngles; hence the
	// MEMBER_ANGLES rows in the table.
	b.AddField("m_vRandomRotationMin", TOOL_SCHEMA_OFFSET(T, m_vRandomRotationMin), types.m_pQAngle,
		{SCHEMA_META("MPropertyDescription",
			"Minimum range of the random rotation to apply the model. Random rotation is applied in the local space "
			"of the model. Rotation values are ordered pitch, yaw, roll.")});
	b.AddField("m_vRandomRotationMax", TOOL_SCHEMA_OFFSET(T, m_vRandomRotationMax), types.m_pQAngle,
		{SCHEMA_META("MPropertyDescription", "Maximum range of the random rotation to apply the model.")});
	b.AddField("m_flRandomScaleMin", TOOL_SCHEMA_OFFSET(T, m_flRandomScaleMin), f,
		{SCHEMA_META("MPropertyDescription", "Minimum random scale value to apply to the model.")});
	b.AddField("m_flRandomScaleMax", TOOL_SCHEMA_OFFSET(T, m_flRandomScaleMax), f,
		{SCHEMA_META("MPropertyDescription", "Maximum random scale value to apply to the model.")});
	b.AddField("m_flBlendWeightMinScale", TOOL_SCHEMA_OFFSET(T, m_flBlendWeightMinScale), f,
		{SCHEMA_META("MPropertyFriendlyName", "Blend Weight Scale"), SCHEMA_META("MPropertyAttributeRange", kRange001To1),
			SCHEMA_META("MPropertyDescription",
				"Minimum scale to apply to the model based on the blend weight. Set this if you want the model to scale "
				"up as the material blend fades in. The smaller the value, the smaller the model will start as the "
				"material begins to fade in.")});
	b.AddField("m_flBlendWeightMin", TOOL_SCHEMA_OFFSET(T, m_flBlendWeightMin), f,
		{SCHEMA_META("MPropertyFriendlyName", "Min Blend Weight"), SCHEMA_META("MPropertyAttributeRange", kRange001To1),
			SCHEMA_META("MPropertyDescription",
				"Minimum blend weight value for which the model will be placed. If the blend weight value is less than "
				"this value, the model will not be placed.")});
	b.AddField("m_flBlendWeightMax", TOOL_SCHEMA_OFFSET(T, m_flBlendWeightMax), f,
		{SCHEMA_META("MPropertyFriendlyName", "Max Blend Weight"), SCHEMA_META("MPropertyAttributeRange", kRange001To1),
			SCHEMA_META("MPropertyDescription",
				"Maximum blend weight value for which the model will be placed. If the blend weight value is more than "
				"this value, the model will not be placed.")});
	// The friendly name is only a label. The first argument is the key, which has to stay equal to
	// kBlendWeightFullDenstity.
	b.AddField("m_flBlendWeightFullDenstity", TOOL_SCHEMA_OFFSET(T, m_flBlendWeightFullDenstity), f,
		{SCHEMA_META("MPropertyFriendlyName", "Full Density Blend Weight"),
			SCHEMA_META("MPropertyAttributeRange", kRange001To1),
			SCHEMA_META("MPropertyDescription",
				"Blend weight at which the model will be at full density. Must be between the minimum and maximum blend "
				"weight values. The density of this model placement will increase with the blend weight value up to "
				"this value at which point it will be at full density.")});
	b.AddField("m_bCastStaticShadows", TOOL_SCHEMA_OFFSET(T, m_bCastStaticShadows), types.m_pBool,
		{SCHEMA_META("MPropertyDescription",
			"Should instances of this model generate shadows in the lightmap. Note that shadows in the light map will "
			"persist even after the model fades out.")});
	// The last entry refers to m_ModelName by text, so the compiler will not notice if that field
	// is renamed.
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CDetailPropModel::GetKV3ClassDefaults"),
		SCHEMA_META("MPropertyFriendlyName", "Model"), SCHEMA_META("MZDataAnonymousNode", nullptr),
		SCHEMA_META("MZDataOutlinerAssetNameExpr", "m_ModelName")});
	return b.Finish();
}

const SchemaClassBinding* DescribeType(const ToolUtils2TypeTable_t& types)
{
	using T = CDetailPropType;
	CToolClassBuilder<T, true> b("CDetailPropType", 0);
	b.AddField("m_flDensity", TOOL_SCHEMA_OFFSET(T, m_flDensity), types.m_pFloat32,
		{SCHEMA_META("MPropertyDescription", "Specifies the number of props placed per square foot.")});
	// The element type is looked up by class name, which must be the one that DescribeModel and
	// k_ModelClass use.
	b.AddField("m_Models", TOOL_SCHEMA_OFFSET(T, m_Models), ToolRecordListType<CDetailPropModel>("CDetailPropModel"),
		{SCHEMA_META("MZDataPromoteField", &kMetaOne)});
	b.AddMetadata({SCHEMA_META("MGetKV3ClassDefaults", "CDetailPropType::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataRoot", nullptr), SCHEMA_META("MPropertyFriendlyName", "Detail Prop Type"),
		SCHEMA_META("MZDataAssociatedFile", "scripts/detail_prop_types.zdata"),
		SCHEMA_META("MZDataOutlinerDefaultExpanded", &kMetaZero)});
	return b.Finish();
}

// Adapts the typed load to the void pointer signature of the class descriptor. The marker stands
// for the class's own defaults and is resolved inside LoadDetailPropModel.
void LoadModelRecord(CKV3TransferLoadContext* context, void* record)
{
	LoadDetailPropModel(static_cast<CDetailPropModel*>(record), context, KV3OwnClassDefaultsMarker());
}
void SaveModelRecord(CKV3TransferSaveContext* context, const void* record)
{
	SaveDetailPropModel(static_cast<const CDetailPropModel*>(record), context);
}
// No marker is needed here, because LoadDetailPropType fetches its defaults itself.
void LoadTypeRecord(CKV3TransferLoadContext* context, void* record)
{
	LoadDetailPropType(context, static_cast<CDetailPropType*>(record));
}
void SaveTypeRecord(CKV3TransferSaveContext* context, const void* record)
{
	SaveDetailPropType(static_cast<const CDetailPropType*>(record), context);
}

// Brings together the name, description, defaults, load and save of one class. The void pointer
// adapters are only correct for this class, so the entries of the two descriptors must not be
// mixed.
const ToolUtils2ClassDesc_t k_ModelClass = {"CDetailPropModel", &DescribeModel, &CDetailPropModel::GetKV3ClassDefaults,
	&LoadModelRecord, &SaveModelRecord};
const ToolUtils2ClassDesc_t k_TypeClass = {"CDetailPropType", &DescribeType, &CDetailPropType::GetKV3ClassDefaults,
	&LoadTypeRecord, &SaveTypeRecord};
// In the file of the loads: every program that reads detail-prop types links their classes into the module.
const CToolUtils2ClassLink s_ModelLink(k_ModelClass);
// Objects in one file are initialised in the order of their definitions, so both descriptors are
// ready before the links that refer to them are constructed.
const CToolUtils2ClassLink s_TypeLink(k_TypeClass);
} // namespace
