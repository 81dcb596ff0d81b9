// CMapAtom and CMapPoint: the two element classes beneath every document node. An atom carries a process-wide serial
// number; a point adds a placement (origin, Euler angles, per-axis scales) and the matrices made from it.
#pragma once

#include <datamodel/dmelement.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>

#include <type_traits>

class VMatrix;

// The constructor and type identity of one element class of the document library, deriving from baseClass.
#define DECLARE_MAP_ELEMENT_CLASS(className, baseClass)                                                                \
public:                                                                                                                \
	using BaseClass = baseClass;                                                                                       \
	className(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,                \
		DmFileHandle_t file)                                                                                           \
		: baseClass(handle, typeName, id, name, file)                                                                  \
	{                                                                                                                  \
	}                                                                                                                  \
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }                                              \
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }                                       \
	bool IsA(CUtlSymbolLarge typeSymbol) const override                                                                \
	{                                                                                                                  \
		if (s_TypeSymbol.IsValid() && typeSymbol == s_TypeSymbol)                                                      \
			return true;                                                                                               \
		if constexpr (std::is_same_v<baseClass, CDmElement>)                                                           \
			return !typeSymbol.IsValid() || typeSymbol == CDmElement::GetStaticTypeSymbol();                           \
		else                                                                                                           \
			return baseClass::IsA(typeSymbol);                                                                         \
	}                                                                                                                  \
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override                                                 \
	{                                                                                                                  \
		if (s_TypeSymbol.IsValid() && typeSymbol == s_TypeSymbol)                                                      \
			return 0;                                                                                                  \
		if constexpr (std::is_same_v<baseClass, CDmElement>)                                                           \
			return !typeSymbol.IsValid() || typeSymbol == CDmElement::GetStaticTypeSymbol() ? 1 : -1;                  \
		else                                                                                                           \
		{                                                                                                              \
			const int depth = baseClass::GetInheritanceDepth(typeSymbol);                                              \
			return depth < 0 ? -1 : depth + 1;                                                                         \
		}                                                                                                              \
	}                                                                                                                  \
	int GetObjectSize() const override { return static_cast<int>(sizeof(className)); }                                 \
                                                                                                                       \
private:                                                                                                               \
	static inline CUtlSymbolLarge s_TypeSymbol;                                                                        \
                                                                                                                       \
public:

// Matches the transform request of the editor's transform tools: a leading word, the 3x4 matrix, the tools' own
// fields, and the flag word last.
struct MapTransformRequest_t
{
	int32 m_nKind = 0;
	matrix3x4_t m_Matrix{};
	int32 m_nToolData[4] = {};
	uint32 m_nFlags = 0;
};

class CMapAtom : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CMapAtom, CDmElement)

	void OnConstruction() override { ConstructAtom(); }

	// Stores the process-wide serial counter and advances it.
	void ConstructAtom();
	int32 GetAtomSerialNumber() const { return m_nAtomSerialNumber; }
	// The counter's next value (for tests of the construction order).
	static int32 PeekNextAtomSerialNumber();

	virtual const char* GetEntityClassName() const { return nullptr; }
	virtual void PostUpdate(int32 /*notifyType*/) {}

private:
	int32 m_nAtomSerialNumber = 0;
};

class CMapPoint : public CMapAtom
{
	DECLARE_MAP_ELEMENT_CLASS(CMapPoint, CMapAtom)

	void OnConstruction() override
	{
		ConstructAtom();
		ConstructPoint();
	}
	// Origin 0, angles 0, scales 1.
	void ConstructPoint();

	virtual void SetOrigin(const Vector& origin) { m_vOrigin = origin; }
	// Pitch, yaw and roll below 0.001 in magnitude become 0; a negative yaw is brought up by whole turns (no upper
	// wrap).
	virtual void SetAngles(const QAngle& angles);
	virtual void SetScales(const Vector& scales) { m_vScales = scales; }
	virtual void GetLocalMatrix(matrix3x4_t& out) const;
	virtual void GetInverseLocalMatrix(matrix3x4_t& out) const;
	virtual void GetLocalMatrixScaled(matrix3x4_t& out) const;
	virtual void GetInverseLocalMatrixScaled(matrix3x4_t& out) const;
	virtual void PointHookUnused() {}
	// Moves the origin through m as a point, with projective division.
	virtual void DoTransform(const VMatrix& m, int32 flags);
	virtual void DoTransformOperation(const MapTransformRequest_t& request);
	virtual bool AppliesScaleToMatrix() const { return true; }

	const Vector& GetOrigin() const { return m_vOrigin; }
	const QAngle& GetAngles() const { return m_Angles; }
	const Vector& GetScales() const { return m_vScales; }

	// The angles the point would have after the rotation of m: applied after its own rotation when applyAfter.
	void ComputeTransformedAngles(QAngle& out, const matrix3x4_t& m, bool applyAfter) const;

protected:
	// The plain stores of CMapPoint, without any override (used where a node must not notify).
	void StorePointOrigin(const Vector& v) { m_vOrigin = v; }
	void StorePointAngles(const QAngle& a) { CMapPoint::SetAngles(a); }
	void StorePointScales(const Vector& v) { m_vScales = v; }

	Vector m_vOrigin{};
	QAngle m_Angles{};
	Vector m_vScales{1.0f, 1.0f, 1.0f};
};
