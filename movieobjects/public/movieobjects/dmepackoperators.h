// Pack and unpack operators: a compound value (colour, vector, angle, quaternion, 4x4 matrix) split into one float
// attribute per component, or assembled from them, so that float channels can drive single components.
#pragma once

#include <movieobjects/dmeoperator.h>

// What one pair of operators works on: the compound attribute and its components.
struct DmeCompoundLayout_t
{
	const char* m_pCompoundName;
	// Says which value type the operator's raw 64-byte buffer holds, since one class body serves
	// every compound.
	int m_nCompoundType;
	// Must lie between 0 and 16: the operator keeps its component attributes and floats in arrays
	// of 16, and the 4x4 matrix uses them all.
	int m_nComponentCount;
	// Needs at least m_nComponentCount entries, in component order. The layout only points at the
	// names and owns none of them, so they must live as long as it does.
	const char* const* m_ppComponentNames;
};

// Shared by all fourteen classes: the compound attribute, the float attributes, the dirty test and both copies.
class CDmeCompoundOperator : public CDmeOperator
{
public:
	// Keeps a reference to the layout instead of a copy, so a temporary must not be passed; the
	// macro below hands in namespace-scope objects.
	CDmeCompoundOperator(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,
		DmFileHandle_t file, const DmeCompoundLayout_t& layout, bool bPack);

	// The macro's classes add no override, so a single body has to set up the attributes of every
	// compound type from m_Layout.
	void OnConstruction() override;
	// True when the base is dirty or some component differs from its float attribute.
	bool IsDirty() override;
	// m_bPack picks the direction: floats into the compound when true, compound into the floats
	// when false.
	void Operate() override;
	// Depends on the direction too: packing reads the component floats, unpacking reads the
	// compound. GetOutputAttributes must report the opposite side, or the operator would be
	// ordered wrongly against the channels that feed it.
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

	bool IsPack() const { return m_bPack; }
	CDmAttribute* GetCompoundAttribute() const { return m_pCompound; }
	// Valid k runs from 0 to m_nComponentCount - 1, e.g. 0 to 2 for a three-component vector.
	CDmAttribute* GetComponentAttribute(int k) const;

private:
	// A colour stores bytes where the other compounds store floats, so its components need
	// converting. No scaling to 0-1 takes place: a byte of 128 becomes 128.0.
	bool IsColor() const;
	// Component k of the compound as a float (a colour's byte as 0-255).
	float Component(int k) const;

	const DmeCompoundLayout_t& m_Layout;
	bool m_bPack;
	// Null until assigned, so GetCompoundAttribute can return null before then.
	CDmAttribute* m_pCompound = nullptr;
	CDmAttribute* m_pComponents[16] = {};
	// Raw storage because the type is known only at run time. The largest case sets the size: 16
	// floats of 4 bytes make 64. The 16-byte alignment suits a matrix or quaternion accessed in
	// place.
	alignas(16) unsigned char m_CompoundValue[64] = {};
	float m_Components[16] = {};
};

// Stamps out one concrete class with its own type symbol. BaseClass and the type queries go
// straight to CDmeOperator, since CDmeCompoundOperator has no symbol: a class is at depth 0 from
// itself, one more than CDmeOperator's answer for its ancestors, and -1 from unrelated types. The
// IsValid test stops an unset symbol from matching an invalid query. Each class also needs one
// out-of-class definition of s_TypeSymbol.
#define DME_COMPOUND_OPERATOR_CLASS(className, layout, bPack)                                                          \
	class className : public CDmeCompoundOperator                                                                      \
	{                                                                                                                  \
	public:                                                                                                            \
		using BaseClass = CDmeOperator;                                                                                \
		className(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,          \
			DmFileHandle_t file)                                                                                       \
			: CDmeCompoundOperator(handle, typeName, id, name, file, layout, bPack)                                    \
		{                                                                                                              \
		}                                                                                                              \
		static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }                                          \
		static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }                                  \
		bool IsA(CUtlSymbolLarge type) const override                                                                  \
		{                                                                                                              \
			return (type.IsValid() && type == s_TypeSymbol) || CDmeOperator::IsA(type);                                \
		}                                                                                                              \
		int GetInheritanceDepth(CUtlSymbolLarge type) const override                                                   \
		{                                                                                                              \
			if (type.IsValid() && type == s_TypeSymbol)                                                                \
				return 0;                                                                                              \
			const int depth = CDmeOperator::GetInheritanceDepth(type);                                                 \
			return depth < 0 ? -1 : depth + 1;                                                                         \
		}                                                                                                              \
		int GetObjectSize() const override { return static_cast<int>(sizeof(className)); }                           \
                                                                                                                       \
	private:                                                                                                           \
		static CUtlSymbolLarge s_TypeSymbol;                                                                           \
	};

extern const DmeCompoundLayout_t g_DmeColorLayout;
extern const DmeCompoundLayout_t g_DmeVector2Layout;
extern const DmeCompoundLayout_t g_DmeVector3Layout;
extern const DmeCompoundLayout_t g_DmeVector4Layout;
extern const DmeCompoundLayout_t g_DmeQAngleLayout;
extern const DmeCompoundLayout_t g_DmeQuaternionLayout;
extern const DmeCompoundLayout_t g_DmeVMatrixLayout;

// Both classes of a pair take the same layout and differ only in the flag, which keeps their
// attribute names and component order in step.
DME_COMPOUND_OPERATOR_CLASS(CDmePackColorOperator, g_DmeColorLayout, true)
DME_COMPOUND_OPERATOR_CLASS(CDmeUnpackColorOperator, g_DmeColorLayout, false)
DME_COMPOUND_OPERATOR_CLASS(CDmePackVector2Operator, g_DmeVector2Layout, true)
DME_COMPOUND_OPERATOR_CLASS(CDmeUnpackVector2Operator, g_DmeVector2Layout, false)
DME_COMPOUND_OPERATOR_CLASS(CDmePackVector3Operator, g_DmeVector3Layout, true)
DME_COMPOUND_OPERATOR_CLASS(CDmeUnpackVector3Operator, g_DmeVector3Layout, false)
DME_COMPOUND_OPERATOR_CLASS(CDmePackVector4Operator, g_DmeVector4Layout, true)
DME_COMPOUND_OPERATOR_CLASS(CDmeUnpackVector4Operator, g_DmeVector4Layout, false)
DME_COMPOUND_OPERATOR_CLASS(CDmePackQAngleOperator, g_DmeQAngleLayout, true)
DME_COMPOUND_OPERATOR_CLASS(CDmeUnpackQAngleOperator, g_DmeQAngleLayout, false)
DME_COMPOUND_OPERATOR_CLASS(CDmePackQuaternionOperator, g_DmeQuaternionLayout, true)
DME_COMPOUND_OPERATOR_CLASS(CDmeUnpackQuaternionOperator, g_DmeQuaternionLayout, false)
DME_COMPOUND_OPERATOR_CLASS(CDmePackVMatrixOperator, g_DmeVMatrixLayout, true)
DME_COMPOUND_OPERATOR_CLASS(CDmeUnpackVMatrixOperator, g_DmeVMatrixLayout, false)
