// The post-processing data: its layer stack, its stored form, and the entry points that make a ".zpost" tree of it
// and read one back.
#include <zmftozmap/postprocessdata.h>

#include "postprocesstransfer.h"

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlstring.h>

// Holds an owning list of layer pointers and moves it through a KeyValues3 array stored under
// "m_layers", where array order is layer order in both directions. The two free functions at the
// end drive the member Save and Load: each pushes the root on a transfer context, runs the member
// only if the depth check passes, pops, and turns the context's state into a bool and an optional
// error text. Loading replaces the stack instead of adding to it.
SCHEMA_BEGIN_CLASS(CPostProcessData)
	SCHEMA_CLASS_MODULE("zmf_to_zmap")
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CPostProcessData::GetSchemaClassDefaults"))
	SCHEMA_FIELD(m_layers)
SCHEMA_END_CLASS()

CPostProcessData::~CPostProcessData()
{
	PurgeLayers();
}

// Emptying the vector after the deletes drops the dangling pointers, so a second call, such as the
// destructor's after a Load, finds nothing to free.
void CPostProcessData::PurgeLayers()
{
	for (CColorCorrectionLayer* layer : m_layers)
		delete layer;
	m_layers.Purge();
}

// The first match in stack order wins and null slots are skipped. The result stays owned by this
// object and dangles after the next PurgeLayers or Load.
CColorCorrectionLayer* CPostProcessData::FindLayerOfType(LayerType_t type) const
{
	for (CColorCorrectionLayer* layer : m_layers)
		if (layer && layer->m_nLayerType == type)
			return layer;
	return nullptr;
}

const SchemaClassBinding* CPostProcessData::GetSchemaBinding() const
{
	return Schema_StaticBinding();
}

const KV3TransferScope* CPostProcessData::GetSchemaClassDefaults()
{
	// Built on the first call and shared by every later one.
	static const KV3TransferScope* s_pScope = BuildPostProcessDefaults<CPostProcessData>("CPostProcessData");
	return s_pScope;
}

void CPostProcessData::Save(CKV3TransferSaveContext* context) const
{
	KeyValues3* layers = context->CreateMember(KV3MemberName_t("m_layers"));
	if (!layers)
		return;
	layers->SetArrayElementCount(m_layers.Count());
	// Eight bytes an entry, rounded up to a multiple of 16: three layers give 24, counted as 32.
	context->m_nSavedBytes += uint64((int64(m_layers.Count()) * 8 + 15) & ~int64(15));
	for (int i = 0; i < m_layers.Count(); ++i)
		SavePostProcessPointer(context, layers->GetArrayElement(i), m_layers[i]);
}

void CPostProcessData::Load(CKV3TransferLoadContext* context)
{
	PurgeLayers();
	bool pushed;
	KeyValues3* layers =
		const_cast<KeyValues3*>(context->BeginMember(KV3MemberName_t("m_layers"), GetSchemaClassDefaults(), &pushed));
	// A value that is no array counts as zero elements, which leaves the stack empty.
	const int n = layers->IsArray() ? layers->GetArrayElementCount() : 0;
	m_layers.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		context->PushArrayIndex(i);
		m_layers[i] = LoadPostProcessPointerAs<CColorCorrectionLayer>(context, *layers->GetArrayElement(i));
		context->PopMemberName();
	}
	context->EndMember(pushed);
}

int32 InstallPostProcessSchemaClasses()
{
	const SchemaClassBinding* (*const getters[])() = {
		&PostProcessingTonemapParameters_t::Schema_StaticBinding,
		&PostProcessingBloomParameters_t::Schema_StaticBinding,
		&PostProcessingVignetteParameters_t::Schema_StaticBinding,
		&PostProcessingLocalContrastParameters_t::Schema_StaticBinding,
		&PostProcessingFogScatteringParameters_t::Schema_StaticBinding,
		&PostProcessingResource_t::Schema_StaticBinding,
		&CLayerMask::Schema_StaticBinding,
		&CColorCorrectionLayer::Schema_StaticBinding,
		&CLevelsColorCorrectionLayer::Schema_StaticBinding,
		&CVibranceColorCorrectionLayer::Schema_StaticBinding,
		&CBrightnessContrastColorCorrectionLayer::Schema_StaticBinding,
		&CColorLookupColorCorrectionLayer::Schema_StaticBinding,
		&CColorBalanceColorCorrectionLayer::Schema_StaticBinding,
		&CColorTintColorCorrectionLayer::Schema_StaticBinding,
		&CHueSaturationColorCorrectionLayer::Schema_StaticBinding,
		&CCurvesColorCorrectionLayer::Schema_StaticBinding,
		&CToneMappingLayer::Schema_StaticBinding,
		&CBloomLayer::Schema_StaticBinding,
		&CVignetteLayer::Schema_StaticBinding,
		&CLocalContrastLayer::Schema_StaticBinding,
		&CFogScatteringLayer::Schema_StaticBinding,
		&CPostProcessData::Schema_StaticBinding,
	};
	int32 installed = 0;
	// Only the class bindings that come back non-null are counted; the enum calls below add
	// nothing to the result.
	for (auto getter : getters)
		installed += getter() ? 1 : 0;
	Schema_EnumBinding(static_cast<BloomBlendMode_t*>(nullptr));
	Schema_EnumBinding(static_cast<ViewFadeMode_t*>(nullptr));
	Schema_EnumBinding(static_cast<LayerType_t*>(nullptr));
	return installed;
}

bool SavePostProcessDataToKV3(const CPostProcessData& data, KeyValues3* root, CUtlString* error)
{
	CKV3TransferSaveContext save;
	save.PrepareClassTable(root, CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC, data.GetClassNameText());
	save.PushValue(root);
	if (save.CheckDepth())
		data.Save(&save);
	save.PopValue();
	if (save.IsOk())
		return true;
	// A failed save leaves a null root, not a half-written tree.
	root->SetToNull();
	if (error)
		*error = save.GetErrorText().Get();
	return false;
}

// A failure does not roll back: once Load has run, the earlier layers are gone.
bool LoadPostProcessDataFromKV3(const KeyValues3& root, CPostProcessData* data, CUtlString* error)
{
	CKV3TransferLoadContext load;
	load.PushValue(const_cast<KeyValues3*>(&root));
	if (load.CheckDepth())
		data->Load(&load);
	load.PopValue();
	if (load.IsOk())
		return true;
	if (error)
		*error = load.GetErrorText().Get();
	return false;
}
