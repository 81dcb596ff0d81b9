// The pattern every movie element class follows: a class-wide type symbol given at factory installation, type tests
// that walk the class chain comparing interned symbols, and the element constructor the factories call.
//
//   class CDmeMesh : public CDmeShape
//   {
//       DECLARE_DME_ELEMENT(CDmeMesh, CDmeShape)
//   public:
//       void OnConstruction() override;   // BaseClass::OnConstruction() first, then this class's attributes
//   };
//
// and in the class's .cpp: IMPLEMENT_ELEMENT_FACTORY_LIST(DmeMesh, CDmeMesh, CDmeShape, 1).
#pragma once

#include <datamodel/dmelement.h>
#include <datamodel/dmvar.h>

#include <type_traits>

// Depth of typeSymbol in T's class chain: 0 for T's own type, 1 for its base and so on; the empty symbol and the
// "DmElement" symbol give the depth of CDmElement; -1 for any other type.
template <class T>
int DmeInheritanceDepth(CUtlSymbolLarge typeSymbol)
{
	if constexpr (std::is_same_v<T, CDmElement>)
		return !typeSymbol.IsValid() || typeSymbol == CDmElement::GetStaticTypeSymbol() ? 0 : -1;
	else
	{
		if (typeSymbol.IsValid() && typeSymbol == T::GetStaticTypeSymbol())
			return 0;
		const int depth = DmeInheritanceDepth<typename T::BaseClass>(typeSymbol);
		return depth < 0 ? -1 : depth + 1;
	}
}

#define DECLARE_DME_ELEMENT(className, baseClassName)                                                                  \
public:                                                                                                                \
	using BaseClass = baseClassName;                                                                                   \
	className(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,               \
		DmFileHandle_t file)                                                                                           \
		: baseClassName(handle, typeName, id, name, file)                                                              \
	{                                                                                                                  \
	}                                                                                                                  \
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }                                              \
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }                                       \
	bool IsA(CUtlSymbolLarge typeSymbol) const override { return DmeInheritanceDepth<className>(typeSymbol) >= 0; }   \
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override                                                 \
	{                                                                                                                  \
		return DmeInheritanceDepth<className>(typeSymbol);                                                             \
	}                                                                                                                  \
	int GetObjectSize() const override { return static_cast<int>(sizeof(className)); }                                 \
                                                                                                                       \
private:                                                                                                               \
	static inline CUtlSymbolLarge s_TypeSymbol;                                                                        \
                                                                                                                       \
public:

// The element of a handle when it IsA T, else null.
template <class T>
T* DmeElementAs(CDmElement* pElement)
{
	return pElement && pElement->IsA(T::GetStaticTypeSymbol()) ? static_cast<T*>(pElement) : nullptr;
}
