// The attribute tables of the acoustic value records: every member read-only (a getter, no setter) and always at its
// default, so the property editor shows the baked values without offering to change or reset them.
#include <mapdoclib/bake/calderaudiorecords.h>

#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

namespace
{
// Fills in the texts the editor shows and sets the flag that takes the attribute out of default
// handling. Attr is a template parameter because the attributes differ in value and owner type,
// while these three members are common to them.
template <typename Attr>
void DescribeRecordAttribute(Attr& attribute, const char* displayName, const char* description)
{
	attribute.m_DisplayName = displayName;
	attribute.m_Description = description;
	attribute.m_bIgnoreDefault = true;
}

// Adds the pointers in array order, which becomes the order in the list. The count is passed by
// hand and has to equal the array's length. The list receives bare pointers to static attributes,
// so whoever holds it must not delete them.
void AppendAll(CUtlVector<IBaseToolAttr*>* out, IBaseToolAttr* const* attributes, int count)
{
	for (int i = 0; i < count; ++i)
		out->AddToTail(attributes[i]);
}

template <typename T, typename Owner>
using RecordAttr_t = CConcreteToolAttrGetSet<T, Owner>;

// Turns the null pointer an unset string may return into an empty text, so the material getters
// never hand out null.
const char* TextOf(const CUtlString& text)
{
	return text.Get() ? text.Get() : "";
}
} // namespace

// Band values ---------------------------------------------------------------------------------------------------------

IToolAttr_Table* CCalderAudioBandValues::GetClassToolAttrTable() const
{
	// The table belongs to the struct type, not to one record; nothing of this object is read.
	return CDefaultToolAttrTableForStruct<CCalderAudioBandValues>::Get();
}

void CCalderAudioBandValues::GetAttributeTable_CCalderAudioBandValues(CUtlVector<IBaseToolAttr*>* out)
{
	using Attr_t = RecordAttr_t<float, CCalderAudioBandValues>;
	// One static attribute serves every record: the getter is a lambda without captures and
	// receives the record to read as its argument. The null third argument is the absent setter.
	// The attribute names speak of reverb time while the members are plain band values, so a
	// search for one will not find the other.
	static Attr_t s_Low("m_flReverbTimeLow", [](CCalderAudioBandValues* r) { return r->m_flValueLowBand; }, nullptr);
	static Attr_t s_Mid("m_flReverbTimeMid", [](CCalderAudioBandValues* r) { return r->m_flValueMidBand; }, nullptr);
	static Attr_t s_High(
		"m_flReverbTimeHigh", [](CCalderAudioBandValues* r) { return r->m_flValueHighBand; }, nullptr);
	// The static initializer limits the texts to the first call. The lambda needs no capture, as
	// the attributes it names are static.
	static const bool s_bSetUp = [] {
		DescribeRecordAttribute(s_Low, "Band (Low)", "Property for low frequency band.");
		DescribeRecordAttribute(s_Mid, "Band (Mid)", "Property for mid frequency band.");
		DescribeRecordAttribute(s_High, "Band (High)", "Property for high frequency band.");
		return true;
	}();
	(void)s_bSetUp;
	// This array is rebuilt on each call and ends with it, but the attributes it points to are
	// static, so the pointers in the list stay valid.
	IBaseToolAttr* const all[] = {&s_Low, &s_Mid, &s_High};
	AppendAll(out, all, 3);
}

// Ambisonic values ----------------------------------------------------------------------------------------------------

IToolAttr_Table* CCalderAudioAmbisonicValues::GetClassToolAttrTable() const
{
	return CDefaultToolAttrTableForStruct<CCalderAudioAmbisonicValues>::Get();
}

void CCalderAudioAmbisonicValues::GetAttributeTable_CCalderAudioAmbisonicValues(CUtlVector<IBaseToolAttr*>* out)
{
	using Attr_t = RecordAttr_t<float, CCalderAudioAmbisonicValues>;
	// First-order ambisonics has (1 + 1) * (1 + 1) = 4 channels: one of order 0 and three of order
	// 1. The second digit in the order 1 names tells those three apart.
	static Attr_t s_Order0("m_flOrder0", [](CCalderAudioAmbisonicValues* r) { return r->m_flOrder0; }, nullptr);
	static Attr_t s_Order10("m_flOrder10", [](CCalderAudioAmbisonicValues* r) { return r->m_flOrder10; }, nullptr);
	static Attr_t s_Order11("m_flOrder11", [](CCalderAudioAmbisonicValues* r) { return r->m_flOrder11; }, nullptr);
	static Attr_t s_Order12("m_flOrder12", [](CCalderAudioAmbisonicValues* r) { return r->m_flOrder12; }, nullptr);
	static const bool s_bSetUp = [] {
		DescribeRecordAttribute(s_Order0, "Channel 0", "Property for Ambisonic Order 0.");
		// The display name counts channels straight through, so Order10, Order11 and Order12
		// appear as channels 1, 2 and 3.
		DescribeRecordAttribute(s_Order10, "Channel 1", "Property for Ambisonic Order 1.");
		DescribeRecordAttribute(s_Order11, "Channel 2", "Property for Ambisonic Order 1.");
		DescribeRecordAttribute(s_Order12, "Channel 3", "Property for Ambisonic Order 1.");
		return true;
	}();
	(void)s_bSetUp;
	IBaseToolAttr* const all[] = {&s_Order0, &s_Order10, &s_Order11, &s_Order12};
	AppendAll(out, all, 4);
}

// Material values -----------------------------------------------------------------------------------------------------

IToolAttr_Table* CCalderAudioMaterialValues::GetClassToolAttrTable() const
{
	return CDefaultToolAttrTableForStruct<CCalderAudioMaterialValues>::Get();
}

void CCalderAudioMaterialValues::GetAttributeTable_CCalderAudioMaterialValues(CUtlVector<IBaseToolAttr*>* out)
{
	using Name_t = RecordAttr_t<CUtlString, CCalderAudioMaterialValues>;
	using Weight_t = RecordAttr_t<float, CCalderAudioMaterialValues>;
	// Names go through TextOf, so a slot without a material shows an empty text.
	static Name_t s_Value0("m_sValue0", [](CCalderAudioMaterialValues* r) { return TextOf(r->m_sValue0); }, nullptr);
	static Weight_t s_Weight0("m_flWeight0", [](CCalderAudioMaterialValues* r) { return r->m_flWeight0; }, nullptr);
	// The attribute names of the second and third material differ from their members.
	static Name_t s_Index1("m_nIndex1", [](CCalderAudioMaterialValues* r) { return TextOf(r->m_sValue1); }, nullptr);
	// Names and weights are paired by number alone; each getter must read the member with its own
	// digit, or a weight would appear beside the wrong material.
	static Weight_t s_Weight1("m_flWeight1", [](CCalderAudioMaterialValues* r) { return r->m_flWeight1; }, nullptr);
	static Name_t s_Index2("m_nIndex2", [](CCalderAudioMaterialValues* r) { return TextOf(r->m_sValue2); }, nullptr);
	static Weight_t s_Weight2("m_flWeight2", [](CCalderAudioMaterialValues* r) { return r->m_flWeight2; }, nullptr);
	static const bool s_bSetUp = [] {
		DescribeRecordAttribute(s_Value0, "Material 0", "Most active material around a probe.");
		DescribeRecordAttribute(s_Weight0, "Material 0 Weight", "Weight for the most active material around a probe.");
		DescribeRecordAttribute(s_Index1, "Material 1", "2nd most active material around a probe.");
		DescribeRecordAttribute(
			s_Weight1, "Material 1 Weight", "Weight for the 2nd most active material around a probe.");
		DescribeRecordAttribute(s_Index2, "Material 2", "3rd most active material around a probe.");
		DescribeRecordAttribute(
			s_Weight2, "Material 2 Weight", "Weight for the 3rd most active material around a probe.");
		return true;
	}();
	(void)s_bSetUp;
	// Each material's name is followed by its weight, and the list keeps that order.
	IBaseToolAttr* const all[] = {&s_Value0, &s_Weight0, &s_Index1, &s_Weight1, &s_Index2, &s_Weight2};
	AppendAll(out, all, 6);
}

// Signal --------------------------------------------------------------------------------------------------------------

IToolAttr_Table* CCalderAudioSignal::GetClassToolAttrTable() const
{
	return CDefaultToolAttrTableForStruct<CCalderAudioSignal>::Get();
}

void CCalderAudioSignal::GetAttributeTable_CCalderAudioSignal(CUtlVector<IBaseToolAttr*>* out)
{
	// No getter and no setter: the impulse response is shown by its editor widget and stored nowhere.
	static RecordAttr_t<uint64, CCalderAudioSignal> s_IR("m_IR", nullptr, nullptr);
	// Running once matters more here than for the other records: the metadata is appended, so
	// repeating this on every call would keep adding "editor" entries.
	static const bool s_bSetUp = [] {
		DescribeRecordAttribute(s_IR, "Channel 0", "Impulse Response for Ambisonic Channel 0.");
		s_IR.AppendMetadataValue("editor", "ImpulseResponse()");
		return true;
	}();
	(void)s_bSetUp;
	// A single attribute, so it is added directly without AppendAll.
	out->AddToTail(&s_IR);
}
